#pragma once
// Keeps the markup of an HTML fragment written by people (Markdown output, raw HTML from a workbook)
// while removing everything that could run in the reader's browser.
#include <string>
#include <string_view>

namespace core {

// Drops script-like elements (script, style, iframe, object, embed, ...) with their content,
// comments, event-handler attributes (on...), and any link or source whose scheme is not http,
// https, mailto or tel; relative links and anchors stay. Everything else is kept as written.
std::string sanitize_html(std::string_view fragment);

}  // namespace core
