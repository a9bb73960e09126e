#pragma once
// Percent-encoding of one URL path segment, and percent-decoding.
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Every byte except the unreserved ones (letters, digits, "-", ".", "_", "~") becomes "%XX",
// so "/", "?", "#", "%" and spaces inside a name cannot change what the URL designates.
std::string percent_encode(std::string_view segment);
// "%XX" escapes decoded to bytes; "+" and malformed escapes stay as written.
std::string percent_decode_bytes(std::string_view s);
// "%XX" escapes decoded as UTF-8; "+" and malformed escapes stay as written. none when the decoded
// bytes are not valid UTF-8.
std::optional<std::string> percent_decode(std::string_view s);

}  // namespace core
