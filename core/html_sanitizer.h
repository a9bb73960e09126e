#pragma once
// Keeps the markup of an HTML fragment written by people (Markdown output, raw HTML from a workbook)
// while removing everything that could run in the reader's browser.
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Drops script-like elements (script, style, object, embed, ...) with their content, comments,
// event-handler attributes (on...), and any link or source whose scheme is not http, https, mailto
// or tel; relative links and anchors stay. An iframe of an https page is kept, sandboxed and lazy
// (video, map); any other iframe goes. Everything else is kept as written. When `removed` is given,
// each removal that changes what a reader sees (not comments) is described there in French.
std::string sanitize_html(std::string_view fragment, std::vector<std::string>* removed = nullptr);

}  // namespace core
