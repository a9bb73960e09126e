// The markup of a cover image: thumbnails at 1x and 2x, WebP first, with the size reserved.
#include <cmath>

#include "fendril/site/cover_thumbnails.h"
#include "fendril/workbook/utils.h"

namespace fendril {

namespace {

std::string url(const std::string& rel, const std::string& path) { return rel + "/" + e(path); }

std::string srcset(const CoverImage& image, int width, const char* format) {
  return url(image.rel, cover_thumbnail_path(image.name, width, format)) + " 1x, " +
         url(image.rel, cover_thumbnail_path(image.name, 2 * width, format)) + " 2x";
}

std::string loading(bool eager) {
  return eager ? " fetchpriority=\"high\" decoding=\"async\"" : " loading=\"lazy\" decoding=\"async\"";
}

}  // namespace

std::string cover_picture_html(const CoverImage& image) {
  const std::string alt = " alt=\"" + e(image.alt) + "\"";
  const auto found = COVER_SIZES.find(image.name);
  if (found == COVER_SIZES.end()) {
    return "<img src=\"" + url(image.rel, "covers/" + image.name) + "\"" + alt + loading(image.eager) + image.extra_attributes +
           ">";
  }
  const int width = cover_display_width(image.use);
  const CoverSize& size = found->second;
  // The thumbnails keep the cover's proportions; a cover narrower than the box is never enlarged.
  const int shown = std::min(width, size.width);
  const int height = static_cast<int>(std::lround(static_cast<double>(shown) * size.height / size.width));
  return "<picture><source type=\"image/webp\" srcset=\"" + srcset(image, width, "webp") + "\"><img src=\"" +
         url(image.rel, cover_thumbnail_path(image.name, width, "jpg")) + "\" srcset=\"" + srcset(image, width, "jpg") +
         "\" width=\"" + std::to_string(shown) + "\" height=\"" + std::to_string(std::max(1, height)) + "\"" + alt +
         loading(image.eager) + image.extra_attributes + "></picture>";
}

}  // namespace fendril
