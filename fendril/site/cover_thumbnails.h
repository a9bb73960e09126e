#pragma once
// Cover thumbnails at the sizes the pages show them, made with libvips beside the originals in
// covers/vignettes/ of the output: the card width and the book page width, each at 1x and 2x, in
// WebP and in JPEG. A thumbnail carries its source's modification time, so it is remade only when
// the source changed; each file is written under a temporary name and renamed, never rewritten in
// place (files of the previous site may be hard links to these).
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fendril {

struct CoverSize {
  int width = 0;
  int height = 0;
  bool operator==(const CoverSize&) const = default;
};

// Where a cover is shown: cards (76 px wide, fixed box) and book pages (180 px wide).
enum class CoverUse { Card, BookPage };
int cover_display_width(CoverUse use);
// The widths made for each cover, 1x then 2x of each use.
const std::vector<int>& COVER_THUMBNAIL_WIDTHS();
// Folder of the thumbnails inside covers/.
inline constexpr std::string_view COVER_THUMBNAIL_FOLDER = "vignettes";
// Path of one thumbnail from the site root ("covers/vignettes/x.jpg-76.webp").
std::string cover_thumbnail_path(std::string_view cover_name, int width, std::string_view format);

struct CoverThumbnailResult {
  // Original size of every cover whose thumbnails are all there.
  std::map<std::string, CoverSize> sizes;
  std::size_t made = 0;  // covers whose thumbnails were (re)made in this run
  std::size_t kept = 0;  // covers whose thumbnails were already up to date
  std::vector<std::string> unreadable;  // covers libvips could not read: pages show the original
};

// Makes the missing or outdated thumbnails of the named covers of out_dir/covers. progress(done,
// total) is called after each cover, one call at a time.
CoverThumbnailResult make_cover_thumbnails(const std::filesystem::path& out_dir, const std::set<std::string>& covers,
                                           const std::function<void(std::size_t, std::size_t)>& progress = {});

// Process-wide, like AVAILABLE_COVERS: the covers that have thumbnails and their original size,
// written by the orchestrator before pages are written and only read afterwards. A cover missing
// here is shown as its original file.
extern std::map<std::string, CoverSize> COVER_SIZES;

// The image of a cover, as a picture element with WebP and JPEG thumbnails when it has them, else
// the original. `rel` leads to the site root; the first screen loads eagerly and first.
struct CoverImage {
  std::string name;
  std::string rel = ".";
  CoverUse use = CoverUse::Card;
  std::string alt;
  bool eager = false;
  std::string extra_attributes;  // appended to the img element as written (class, style, handlers)
};
std::string cover_picture_html(const CoverImage& image);

}  // namespace fendril
