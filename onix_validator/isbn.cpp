#include "onix_validator/isbn.h"

#include <string>

namespace kalvet {

namespace {

// Digits and X only, a lower-case x read as X; empty when the result cannot be an ISBN at all.
std::string isbn_characters(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      kept += c;
    else if (c == 'X' || c == 'x')
      kept += 'X';
  }
  if (kept.size() != 10 && kept.size() != 13) return {};
  if (kept.find_first_not_of('0') == std::string::npos || kept == "000000000X") return {};
  auto x = kept.find('X');
  if (x != std::string::npos && (x != 9 || kept.size() != 10)) return {};
  return kept;
}

}  // namespace

bool is_valid_isbn13(std::string_view text) {
  std::string isbn = isbn_characters(text);
  if (isbn.size() != 13 || (isbn.compare(0, 3, "978") != 0 && isbn.compare(0, 3, "979") != 0)) return false;
  int sum = 0;
  for (int i = 0; i < 12; ++i) sum += (isbn[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return (10 - sum % 10) % 10 == isbn[12] - '0';
}

bool is_valid_isbn10(std::string_view text) {
  std::string isbn = isbn_characters(text);
  if (isbn.size() != 10) return false;
  int sum = 0;
  for (int i = 0; i < 10; ++i) sum += (isbn[i] == 'X' ? 10 : isbn[i] - '0') * (10 - i);
  return sum % 11 == 0;
}

}  // namespace kalvet
