#pragma once
// Byte-wise text edits that do not depend on the C locale (a window toolkit may switch it).
#include <string>
#include <string_view>

namespace core {

// Every `from` replaced by `to`, left to right; what `to` brings in is not searched again.
std::string replace_all(std::string s, std::string_view from, std::string_view to);
// A-Z lowered, every other byte (UTF-8 included) kept.
std::string ascii_lower(std::string_view s);

}  // namespace core
