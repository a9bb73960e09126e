#pragma once
// Percent-encoding of one URL path segment.
#include <string>
#include <string_view>

namespace core {

// Every byte except the unreserved ones (letters, digits, "-", ".", "_", "~") becomes "%XX",
// so "/", "?", "#", "%" and spaces inside a name cannot change what the URL designates.
std::string percent_encode(std::string_view segment);

}  // namespace core
