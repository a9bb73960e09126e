#pragma once
// The payload and the application entry speak UTF-16; the system speaks UTF-8. Bad sequences on
// either side become U+FFFD.
#include <string>
#include <string_view>

namespace launcher {

std::u16string to_utf16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);

}  // namespace launcher
