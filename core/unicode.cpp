/*
 * Handles UTF-8 text by code point, using utf8proc for decoding, normalisation, case and
 * categories. Most functions decode to UTF-32, work there and encode again, which turns invalid
 * bytes into U+FFFD on the way. Trimming and counting avoid that round trip where they can by
 * stepping through the bytes with code_point_at. The normal forms and case folding share map_with,
 * and ascii_slug chains several of these steps.
 */
#include "core/unicode.h"

#include <utf8proc.h>

#include <cstdlib>

namespace core::unicode {

std::u32string decode(std::string_view s) {
  std::u32string out;
  // A code point takes at least one byte, so this is always enough.
  out.reserve(s.size());
  auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // One bad byte gives one U+FFFD and decoding resumes at the next byte, so the valid text after
    // it is kept.
    if (n <= 0) {
      out.push_back(0xFFFD);
      n = 1;
    } else {
      out.push_back(static_cast<char32_t>(cp));
    }
    p += n;
    left -= n;
  }
  return out;
}

std::string encode(char32_t cp) {
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
  // A value above U+10FFFF has no encoding; the three bytes returned are U+FFFD in UTF-8.
  if (n <= 0) return "\xEF\xBF\xBD";
  return std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
}

std::string encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  utf8proc_uint8_t buf[4];
  for (char32_t cp : text) {
    const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
    if (n <= 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    }
  }
  return out;
}

namespace {

// Length in bytes of the valid code point starting at s[i], 0 when the bytes there are not valid UTF-8.
std::size_t code_point_at(std::string_view s, std::size_t i, char32_t& cp) {
  const auto byte = static_cast<unsigned char>(s[i]);
  // ASCII is answered without calling utf8proc.
  if (byte < 0x80) {
    cp = byte;
    return 1;
  }
  utf8proc_int32_t c = 0;
  const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                              static_cast<utf8proc_ssize_t>(s.size() - i), &c);
  // cp keeps its previous value here, so callers must look at the length first.
  if (n <= 0) return 0;
  cp = static_cast<char32_t>(c);
  return static_cast<std::size_t>(n);
}

bool is_valid_utf8(std::string_view s) {
  char32_t cp = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = code_point_at(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Byte range of s without the white space at the chosen ends; s must be valid UTF-8.
std::string_view strip_valid(std::string_view s, bool left, bool right) {
  // Both ends move inward and never cross; text made of white space alone ends with b == e and
  // gives an empty view.
  std::size_t b = 0, e = s.size();
  char32_t cp = 0;
  while (left && b < e) {
    const std::size_t n = code_point_at(s, b, cp);
    if (!is_space(cp)) break;
    b += n;
  }
  while (right && e > b) {
    // Steps back over continuation bytes to the lead byte. For "é" followed by U+00A0, e is 4 and
    // k goes from 3 to 2; that space is dropped, e becomes 2, and "é" then stops the loop.
    std::size_t k = e - 1;
    while (k > b && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    code_point_at(s, k, cp);
    if (!is_space(cp)) break;
    e = k;
  }
  return s.substr(b, e - b);
}

}  // namespace

namespace {
// Runs one utf8proc mapping chosen by the option flags; the length is passed explicitly, so
// embedded zero bytes do not end the text.
std::string map_with(std::string_view s, int options) {
  std::string valid = encode(decode(s));  // utf8proc rejects invalid input; repair first
  utf8proc_uint8_t* result = nullptr;
  utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                                    static_cast<utf8proc_ssize_t>(valid.size()), &result,
                                    static_cast<utf8proc_option_t>(options));
  // If the mapping fails the caller gets the repaired text without the mapping, not an error.
  if (n < 0) return valid;
  std::string out(reinterpret_cast<char*>(result), static_cast<std::size_t>(n));
  // utf8proc allocates the result with malloc, so it must be released with free.
  std::free(result);
  return out;
}
}  // namespace

// COMPAT also replaces compatibility characters by their plain equivalents, such as the "ﬁ"
// ligature by "fi"; nfd leaves them whole.
std::string nfkd(std::string_view s) { return map_with(s, UTF8PROC_STABLE | UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT); }
std::string nfd(std::string_view s) { return map_with(s, UTF8PROC_STABLE | UTF8PROC_DECOMPOSE); }
std::string nfc(std::string_view s) { return map_with(s, UTF8PROC_STABLE | UTF8PROC_COMPOSE); }
// Meant for comparing, not display: folding can lengthen the text, as "ß" becomes "ss".
std::string casefold(std::string_view s) { return map_with(s, UTF8PROC_STABLE | UTF8PROC_CASEFOLD); }

// Removes marks that stand as code points of their own. A precomposed "é" has class 0 and is kept,
// so decompose with nfd or nfkd first.
std::string strip_combining_marks(std::string_view s) {
  std::u32string out;
  for (char32_t cp : decode(s))
    if (utf8proc_get_property(static_cast<utf8proc_int32_t>(cp))->combining_class == 0) out.push_back(cp);
  return encode(out);
}

// Maps one code point to one code point, so the number of characters stays the same.
std::string to_lower(std::string_view s) {
  std::u32string out;
  for (char32_t cp : decode(s)) out.push_back(static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
  return encode(out);
}

std::string to_upper(std::string_view s) {
  std::u32string out;
  for (char32_t cp : decode(s)) out.push_back(static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp))));
  return encode(out);
}

bool is_space(char32_t cp) {
  // The control characters 0x1C to 0x1F and 0x85 count as white space besides the usual tab, line
  // ends and space.
  if ((cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0) return true;
  if (cp < 0x80) return false;
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  // Space, line and paragraph separators count; U+200B is a format character and does not.
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

bool has_space(std::string_view s) {
  for (char32_t cp : decode(s))
    if (is_space(cp)) return true;
  return false;
}

std::string trim_left(std::string_view s) {
  // strip_valid returns a view into s, so it is copied before returning.
  if (is_valid_utf8(s)) return std::string(strip_valid(s, true, false));
  auto cps = decode(s);
  std::size_t b = 0;
  while (b < cps.size() && is_space(cps[b])) ++b;
  return encode(std::u32string_view(cps).substr(b));
}

std::string trim_right(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(strip_valid(s, false, true));
  auto cps = decode(s);
  std::size_t e = cps.size();
  while (e > 0 && is_space(cps[e - 1])) --e;
  return encode(std::u32string_view(cps).substr(0, e));
}

std::string trim(std::string_view s) {
  // Valid text is cut in place; invalid bytes take the decoding path, which repairs them.
  if (is_valid_utf8(s)) return std::string(strip_valid(s, true, true));
  auto cps = decode(s);
  std::size_t b = 0, e = cps.size();
  while (b < e && is_space(cps[b])) ++b;
  while (e > b && is_space(cps[e - 1])) --e;
  return encode(std::u32string_view(cps).substr(b, e - b));
}

// Gives the same number as decode(s).size() without building the decoded string.
std::size_t length(std::string_view s) {
  std::size_t count = 0;
  char32_t cp = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    const std::size_t n = code_point_at(s, i, cp);
    i += n == 0 ? 1 : n;  // an invalid byte counts as one replacement character, as decode gives
  }
  return count;
}

std::string substr(std::string_view s, std::size_t start, std::size_t count) {
  auto cps = decode(s);
  // Needed because the view's substr throws when start is past the end. A count that runs past the
  // end is cut: "été" from 1 for 9 gives "té".
  if (start >= cps.size()) return {};
  return encode(std::u32string_view(cps).substr(start, count));
}

// Lowers, decomposes and drops marks, then keeps a-z and 0-9: "Été à Paris!" becomes "ete a
// paris!" and then "ete-a-paris". A letter that does not decompose to ASCII acts as a separator,
// so "cœur" gives "c-ur". Text without a usable character gives an empty slug.
std::string ascii_slug(std::string_view s) {
  std::string folded = strip_combining_marks(nfkd(to_lower(trim(s))));
  std::string slug;
  bool pending_dash = false;
  for (char c : folded) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // The dash is written only when another kept character follows, so a run of separators gives
      // one dash and none appears at either end.
      if (pending_dash && !slug.empty()) slug += '-';
      pending_dash = false;
      slug += c;
    } else {
      pending_dash = true;
    }
  }
  return slug;
}

}  // namespace core::unicode
