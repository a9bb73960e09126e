#pragma once
// Unicode text operations over utf8proc. Invalid UTF-8 never throws: bad bytes become U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace core::unicode {

std::u32string decode(std::string_view utf8);
std::string encode(std::u32string_view text);
std::string encode(char32_t cp);

std::string nfkd(std::string_view s);
std::string nfd(std::string_view s);
std::string nfc(std::string_view s);
// Drops every character with a non-zero combining class.
std::string strip_combining_marks(std::string_view s);
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);
std::string casefold(std::string_view s);

// White space as Python's str.isspace understands it (Unicode White_Space and the separators 0x1C-0x1F).
bool is_space(char32_t cp);
bool has_space(std::string_view s);
std::string trim(std::string_view s);
std::string trim_left(std::string_view s);
std::string trim_right(std::string_view s);

// Trimmed, lower-cased, accents dropped (NFKD without combining marks), every run of characters other
// than a-z and 0-9 turned into one "-", none at either end: "  Date publication " -> "date-publication".
std::string ascii_slug(std::string_view s);

// Length and slicing in code points.
std::size_t length(std::string_view s);
std::string substr(std::string_view s, std::size_t start, std::size_t count = std::string::npos);

}  // namespace core::unicode
