/*
 * Edits a copy of the text and returns it, looking at bytes alone.
 */
#include "core/strings.h"

namespace core {

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // Resuming after the inserted text is what lets "a" become "aa" without looping.
  for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
  return s;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace core
