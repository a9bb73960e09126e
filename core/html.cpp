/*
 * Escapes text for HTML and turns character references back into UTF-8. html_unescape finds
 * references with one pattern and picks the decoding by the group that matched: decimal,
 * hexadecimal or named, the last looked up in libxml2's entity table.
 */
#include "core/html.h"

#include <libxml/HTMLparser.h>

#include <charconv>

#include "core/regex.h"
#include "core/unicode.h"

namespace core {

namespace {

// The final semicolon is optional after a number but required after a name, so "&#65" is decoded
// while "&amp" stays as it is.
const Regex REFERENCE("&(?:#([0-9]+);?|#[xX]([0-9a-fA-F]+);?|([A-Za-z][A-Za-z0-9]*);)");

std::string numeric_reference(std::string_view digits, int base) {
  unsigned long long code = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, base);
  // Zero, surrogates, values past 0x10FFFF and numbers too large to parse become U+FFFD; "&#65;"
  // gives 65 and so "A".
  bool valid = ec == std::errc() && ptr == digits.data() + digits.size() && code != 0 && code <= 0x10FFFF &&
               !(code >= 0xD800 && code <= 0xDFFF);
  return unicode::encode(valid ? static_cast<char32_t>(code) : U'\uFFFD');
}

}  // namespace

std::string html_escape(std::string_view s, bool quote) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += quote ? "&quot;" : "\""; break;
      case '\'': out += quote ? "&#x27;" : "'"; break;
      default: out += c;
    }
  }
  return out;
}

std::string html_unescape(std::string_view s) {
  if (s.find('&') == std::string_view::npos) return std::string(s);
  return REFERENCE.replace(s, [](const RegexMatch& m) -> std::string {
    if (m.matched(1)) return numeric_reference(m.group(1), 10);
    if (m.matched(2)) return numeric_reference(m.group(2), 16);
    std::string name(m.group(3));
    const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()));
    // An unknown name is put back whole, ampersand and semicolon included.
    if (entity == nullptr) return std::string(m.group(0));
    return unicode::encode(static_cast<char32_t>(entity->value));
  });
}

}  // namespace core
