/*
 * Encodes a string byte by byte for use as a URL path segment, and decodes such escapes in two
 * layers. percent_decode_bytes yields raw bytes; percent_decode builds on it and refuses a result
 * that is not UTF-8.
 */
#include "core/url.h"

#include "core/unicode.h"

namespace core {

std::string percent_encode(std::string_view segment) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (unsigned char c : segment) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
    }
  }
  return out;
}

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string percent_decode_bytes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Two characters must follow the "%", so a trailing "%2" is copied as is.
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::optional<std::string> percent_decode(std::string_view s) {
  std::string out = percent_decode_bytes(s);
  // Decoding replaces bad bytes with U+FFFD, so "%FF" comes back as EF BF BD, which differs from
  // FF.
  if (unicode::encode(unicode::decode(out)) != out) return std::nullopt;
  return out;
}

}  // namespace core
