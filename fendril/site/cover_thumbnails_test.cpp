// Cover thumbnails made with libvips, and the picture markup that uses them.
#include "fendril/site/cover_thumbnails.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vips/vips.h>

#include "tests/support/test_support.h"

namespace fendril {
namespace {

namespace fs = std::filesystem;

bool has(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

// A cover as publishers have them: a large photo-like JPEG, or a PNG with transparency.
void write_cover(const fs::path& path, int width, int height, bool alpha) {
  // The ASSERT macros need a function returning void, and a failure leaves only this helper, not
  // the test that called it.
  ASSERT_EQ(VIPS_INIT("test"), 0);
  VipsImage* noise = nullptr;
  ASSERT_EQ(vips_gaussnoise(&noise, width, height, "mean", 128.0, "sigma", 40.0, nullptr), 0);
  VipsImage* bands = nullptr;
  // The same noise serves as every band: three give a grey-looking RGB image, and the fourth, when
  // asked for, becomes the transparency.
  VipsImage* parts[4] = {noise, noise, noise, noise};
  ASSERT_EQ(vips_bandjoin(parts, &bands, alpha ? 4 : 3, nullptr), 0);
  VipsImage* image = nullptr;
  // The noise is floating point; the cast brings it to the 8 bits per band of an ordinary cover.
  ASSERT_EQ(vips_cast(bands, &image, VIPS_FORMAT_UCHAR, nullptr), 0);
  // libvips picks the file format from the suffix of the path.
  ASSERT_EQ(vips_image_write_to_file(image, path.c_str(), nullptr), 0) << vips_error_buffer();
  for (VipsImage* i : {noise, bands, image}) g_object_unref(i);
}

// An unreadable file gives 0 by 0, which matches none of the expected sizes.
CoverSize size_of(const fs::path& path) {
  VipsImage* image = vips_image_new_from_file(path.c_str(), nullptr);
  if (!image) return {};
  CoverSize s{vips_image_get_width(image), vips_image_get_height(image)};
  g_object_unref(image);
  return s;
}

// Tells the format from the leading bytes, so a JPEG saved under a .webp name would be noticed.
std::string magic(const fs::path& path) {
  const std::string bytes = test_support::read_file(path);
  if (bytes.rfind("\xFF\xD8\xFF", 0) == 0) return "jpeg";
  if (bytes.size() > 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WEBP") == 0) return "webp";
  return "other";
}

// The inode tells a replaced file from one that was kept or rewritten in place. A failed stat
// gives 0.
ino_t inode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Three runs over one output directory: everything is made, then everything is kept, then one
// changed cover is remade.
TEST(CoverThumbnails, EachWidthInWebpAndJpegMadeOnceAndRemadeWhenTheSourceChanges) {
  test_support::TempDir out;
  fs::create_directories(out / "covers");
  write_cover(out / "covers/grand.jpg", 1400, 2100, false);
  write_cover(out / "covers/transparent.png", 300, 450, true);
  test_support::write_file(out / "covers/casse.jpg", "pas une image");

  const auto first = make_cover_thumbnails(out.path(), {"grand.jpg", "transparent.png", "casse.jpg"});
  EXPECT_EQ(first.made, 2u);
  EXPECT_EQ(first.unreadable, std::vector<std::string>{"casse.jpg"});
  EXPECT_EQ(first.sizes.at("grand.jpg"), (CoverSize{1400, 2100}));
  EXPECT_EQ(first.sizes.count("casse.jpg"), 0u);
  // Width, then the height that keeps 2:3; a cover smaller than a width is never enlarged.
  const std::vector<std::tuple<std::string, int, CoverSize>> expected = {
      {"grand.jpg", 76, {76, 114}},         {"grand.jpg", 152, {152, 228}},       {"grand.jpg", 180, {180, 270}},
      {"grand.jpg", 360, {360, 540}},       {"transparent.png", 76, {76, 114}},   {"transparent.png", 360, {300, 450}},
  };
  // The heights follow from the source: 152 * 2100 / 1400 = 228. The transparent cover is only 300
  // wide, so its file named 360 really measures 300 by 450.
  for (const auto& [name, width, size] : expected) {
    for (const char* format : {"webp", "jpg"}) {
      const fs::path thumb = out.path() / cover_thumbnail_path(name, width, format);
      EXPECT_EQ(size_of(thumb), size) << thumb;
      EXPECT_EQ(magic(thumb), std::string(format) == "jpg" ? "jpeg" : "webp") << thumb;
    }
  }
  EXPECT_FALSE(fs::exists(out.path() / cover_thumbnail_path("casse.jpg", 76, "jpg")));
  EXPECT_TRUE(fs::exists(out / "covers/casse.jpg")) << "an unreadable cover stays as it is";

  // Nothing changed: nothing is remade.
  const fs::path thumb = out.path() / cover_thumbnail_path("grand.jpg", 76, "jpg");
  const ino_t before = inode(thumb);
  // The thumbnails carry the modification time of their source, so equal times mean they are kept;
  // the sizes are then read from the cover's header alone.
  const auto second = make_cover_thumbnails(out.path(), {"grand.jpg", "transparent.png"});
  EXPECT_EQ(second.made, 0u);
  EXPECT_EQ(second.kept, 2u);
  EXPECT_EQ(inode(thumb), before);
  EXPECT_EQ(second.sizes, (std::map<std::string, CoverSize>{{"grand.jpg", {1400, 2100}}, {"transparent.png", {300, 450}}}));

  // A new cover under the same name: remade as a new file, so a hard link held by the previous site keeps
  // the old thumbnail.
  fs::create_hard_link(thumb, out / "ancien-site.jpg");
  fs::remove(out / "covers/grand.jpg");
  write_cover(out / "covers/grand.jpg", 1000, 1000, false);
  // The thumbnail still has the old cover's time, so adding five seconds guarantees a difference,
  // however quickly the test runs or however coarse the file times are.
  fs::last_write_time(out / "covers/grand.jpg", fs::last_write_time(thumb) + std::chrono::seconds(5));
  const auto third = make_cover_thumbnails(out.path(), {"grand.jpg"});
  EXPECT_EQ(third.made, 1u);
  EXPECT_EQ(size_of(thumb), (CoverSize{76, 76}));
  EXPECT_NE(inode(thumb), before);
  // The rename gave the thumbnail's name to a new file, while this link still points to the old
  // one, made from the 2:3 cover.
  EXPECT_EQ(size_of(out / "ancien-site.jpg"), (CoverSize{76, 114}));
  // Thumbnails are first written under a name starting with a dot, so such a name here would be a
  // leftover.
  for (const auto& entry : fs::directory_iterator(out / "covers/vignettes")) {
    EXPECT_NE(entry.path().filename().string().front(), '.') << "temporary file left: " << entry.path();
  }
}

TEST(CoverPicture, ThumbnailsAtOneAndTwoTimesWithTheSizeReserved) {
  // The markup depends only on this process-wide map, so no image file is needed. The reserved
  // height is 76 * 2100 / 1400 = 114.
  COVER_SIZES = {{"a b.jpg", {1400, 2100}}};
  const std::string card = cover_picture_html({"a b.jpg", "..", CoverUse::Card, "", false, " class=\"cover\""});
  EXPECT_EQ(card,
            "<picture><source type=\"image/webp\" srcset=\"../covers/vignettes/a b.jpg-76.webp 1x, "
            "../covers/vignettes/a b.jpg-152.webp 2x\"><img src=\"../covers/vignettes/a b.jpg-76.jpg\" "
            "srcset=\"../covers/vignettes/a b.jpg-76.jpg 1x, ../covers/vignettes/a b.jpg-152.jpg 2x\" width=\"76\" "
            "height=\"114\" alt=\"\" loading=\"lazy\" decoding=\"async\" class=\"cover\"></picture>");
  const std::string book = cover_picture_html({"a b.jpg", "..", CoverUse::BookPage, "Couverture de « L'été »", true, ""});
  // The book page uses 180 and its double, 360, and reserves 180 * 1.5 = 270 in height. An eager
  // image gets a high fetch priority and no loading attribute.
  EXPECT_TRUE(has(book, "a b.jpg-180.webp 1x, ../covers/vignettes/a b.jpg-360.webp 2x")) << book;
  EXPECT_TRUE(has(book, "width=\"180\" height=\"270\" alt=\"Couverture de « L&#x27;été »\" fetchpriority=\"high\"")) << book;
  EXPECT_FALSE(has(book, "loading=")) << book;
  // A cover without thumbnails (unreadable, or built outside a build) is its original file.
  COVER_SIZES.clear();
  EXPECT_EQ(cover_picture_html({"a b.jpg", ".", CoverUse::Card, "", false, ""}),
            "<img src=\"./covers/a b.jpg\" alt=\"\" loading=\"lazy\" decoding=\"async\">");
}

}  // namespace
}  // namespace fendril
