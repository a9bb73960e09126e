#pragma once
// ISBN check characters (ISO 2108). Separators and spaces are ignored.
#include <string_view>

namespace kalvet {

bool is_valid_isbn13(std::string_view text);
bool is_valid_isbn10(std::string_view text);
inline bool is_valid_isbn(std::string_view text) { return is_valid_isbn13(text) || is_valid_isbn10(text); }

}  // namespace kalvet
