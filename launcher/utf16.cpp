/*
 * Converts between UTF-8 and UTF-16 by way of code points, leaving UTF-8 to core::unicode and
 * handling surrogate pairs here.
 */
#include "launcher/utf16.h"

#include "core/unicode.h"

namespace launcher {

std::u16string to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (char32_t cp : core::unicode::decode(utf8)) {
    // U+1F600 leaves 0xF600 after the subtraction and becomes D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string to_utf8(std::u16string_view utf16) {
  std::u32string code_points;
  code_points.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t unit = utf16[i];
    // A high surrogate at the very end fails the bound on i + 1 and becomes U+FFFD below.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      code_points.push_back(0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      code_points.push_back(0xFFFD);
    } else {
      code_points.push_back(unit);
    }
  }
  return core::unicode::encode(code_points);
}

}  // namespace launcher
