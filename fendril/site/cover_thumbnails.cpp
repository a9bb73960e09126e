// Thumbnails of the covers with libvips: one shrink-on-load decode per cover, then each width
// from that first, largest thumbnail.
#include "fendril/site/cover_thumbnails.h"

#include <vips/vips.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "fendril/site/build_internal.h"

namespace fendril {

namespace fs = std::filesystem;

std::map<std::string, CoverSize> COVER_SIZES;

int cover_display_width(CoverUse use) { return use == CoverUse::Card ? 76 : 180; }

const std::vector<int>& COVER_THUMBNAIL_WIDTHS() {
  static const std::vector<int> widths = {76, 152, 180, 360};
  return widths;
}

std::string cover_thumbnail_path(std::string_view cover_name, int width, std::string_view format) {
  return "covers/" + std::string(COVER_THUMBNAIL_FOLDER) + "/" + std::string(cover_name) + "-" + std::to_string(width) + "." +
         std::string(format);
}

namespace {

constexpr const char* THUMBNAIL_FORMATS[] = {"webp", "jpg"};

struct ImageFree {
  void operator()(VipsImage* image) const { g_object_unref(image); }
};
using Image = std::unique_ptr<VipsImage, ImageFree>;

void start_vips() {
  static const bool started = [] {
    if (VIPS_INIT("fendril")) return false;
    // Covers are processed on our own threads, one cover per thread; libvips' own pool would multiply them.
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    return true;
  }();
  if (!started) throw std::runtime_error("libvips n'a pas pu démarrer.");
}

std::string vips_message() {
  std::string m = vips_error_buffer();
  vips_error_clear();
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return m;
}

bool up_to_date(const fs::path& out_dir, const std::string& name, fs::file_time_type source_time) {
  std::error_code ec;
  for (int width : COVER_THUMBNAIL_WIDTHS()) {
    for (const char* format : THUMBNAIL_FORMATS) {
      const auto t = fs::last_write_time(out_dir / cover_thumbnail_path(name, width, format), ec);
      if (ec || t != source_time) return false;
    }
  }
  return true;
}

// Written beside its final name, stamped with the source's time, then renamed over it.
bool save(VipsImage* image, const fs::path& dest, const char* format, fs::file_time_type source_time) {
  const fs::path tmp = dest.parent_path() / ("." + dest.filename().string() + ".tmp");
  int rc;
  if (std::string_view(format) == "webp") {
    rc = vips_webpsave(image, tmp.c_str(), "Q", 78, "strip", TRUE, nullptr);
  } else {
    VipsImage* flat = nullptr;
    if (vips_image_hasalpha(image)) {
      VipsArrayDouble* white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
      rc = vips_flatten(image, &flat, "background", white, nullptr);
      vips_area_unref(VIPS_AREA(white));
      if (rc) return false;
    }
    Image owned(flat);
    rc = vips_jpegsave(flat ? flat : image, tmp.c_str(), "Q", 82, "strip", TRUE, "interlace", TRUE, "optimize_coding", TRUE,
                       nullptr);
  }
  std::error_code ec;
  if (rc) {
    fs::remove(tmp, ec);
    return false;
  }
  fs::last_write_time(tmp, source_time, ec);
  if (!ec) fs::rename(tmp, dest, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw fs::filesystem_error("Écriture de la vignette impossible", dest, ec);
  }
  return true;
}

// The size of the original, or none when libvips cannot read it.
std::optional<CoverSize> header_size(const fs::path& source) {
  Image header(vips_image_new_from_file(source.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
  if (!header) return std::nullopt;
  return CoverSize{vips_image_get_width(header.get()), vips_image_get_height(header.get())};
}

// Makes every thumbnail of one cover; none when the cover cannot be read or written as an image.
std::optional<CoverSize> make_one(const fs::path& out_dir, const std::string& name, fs::file_time_type source_time) {
  const fs::path source = out_dir / "covers" / name;
  const auto size = header_size(source);
  if (!size || size->width <= 0 || size->height <= 0) return std::nullopt;
  const int largest = COVER_THUMBNAIL_WIDTHS().back();
  VipsImage* first = nullptr;
  // Never enlarged: a small cover gives thumbnails of its own size.
  if (vips_thumbnail(source.c_str(), &first, largest, "height", VIPS_MAX_COORD, "size", VIPS_SIZE_DOWN, nullptr)) {
    return std::nullopt;
  }
  Image base(first);
  // Decoded once into memory, so each smaller width does not decode the file again.
  VipsImage* copied = vips_image_copy_memory(base.get());
  if (!copied) return std::nullopt;
  base.reset(copied);
  // Made only once a cover could be read, so a site of unreadable covers gets no empty folder.
  fs::create_directories(out_dir / "covers" / COVER_THUMBNAIL_FOLDER);
  for (auto width = COVER_THUMBNAIL_WIDTHS().rbegin(); width != COVER_THUMBNAIL_WIDTHS().rend(); ++width) {
    VipsImage* sized = nullptr;
    if (vips_thumbnail_image(base.get(), &sized, *width, "height", VIPS_MAX_COORD, "size", VIPS_SIZE_DOWN, nullptr)) {
      return std::nullopt;
    }
    Image owned(sized);
    for (const char* format : THUMBNAIL_FORMATS) {
      if (!save(owned.get(), out_dir / cover_thumbnail_path(name, *width, format), format, source_time)) return std::nullopt;
    }
  }
  return size;
}

}  // namespace

CoverThumbnailResult make_cover_thumbnails(const fs::path& out_dir, const std::set<std::string>& covers,
                                           const std::function<void(std::size_t, std::size_t)>& progress) {
  CoverThumbnailResult result;
  if (covers.empty()) return result;
  start_vips();
  const std::vector<std::string> names(covers.begin(), covers.end());
  std::mutex mutex;
  std::size_t done = 0;
  _parallel_for(names.size(), [&](std::size_t i) {
    const std::string& name = names[i];
    std::error_code ec;
    const auto source_time = fs::last_write_time(out_dir / "covers" / name, ec);
    std::optional<CoverSize> size;
    bool made = false;
    if (!ec && up_to_date(out_dir, name, source_time)) {
      size = header_size(out_dir / "covers" / name);
    }
    if (!ec && !size) {
      size = make_one(out_dir, name, source_time);
      made = true;
      if (!size) vips_message();
    }
    std::lock_guard lock(mutex);
    if (size) {
      result.sizes[name] = *size;
      ++(made ? result.made : result.kept);
    } else {
      result.unreadable.push_back(name);
    }
    if (progress) progress(++done, names.size());
  });
  std::sort(result.unreadable.begin(), result.unreadable.end());
  return result;
}

}  // namespace fendril
