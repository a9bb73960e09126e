#pragma once
// HTML escaping and character-reference decoding (libxml2's entity table plus numeric references).
#include <string>
#include <string_view>

namespace core {

// "&", "<", ">" always; with quote, also the double quote ("&quot;") and the apostrophe ("&#x27;").
std::string html_escape(std::string_view s, bool quote = true);
// Decodes named references ("&eacute;", semicolon required) and numeric ones ("&#233;", "&#xE9;",
// semicolon optional); an unknown name stays as written, an invalid code point becomes U+FFFD.
std::string html_unescape(std::string_view s);

}  // namespace core
