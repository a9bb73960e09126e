#pragma once
// Markdown as the editors write it: CommonMark with the GitHub tables, strikethrough and autolinks,
// footnotes and raw HTML, plus the "extra" set that cmark-gfm lacks, done over cmark's document tree:
// definition lists ("Terme" then ": définition"), abbreviations ("*[ISBN]: International Standard
// Book Number"), attribute lists on headings and paragraphs ("{: #id .classe clé=valeur}") and
// Markdown inside an HTML block marked markdown="1". CommonMark's lists are already "sane": a change
// of list type starts a new list and an ordered list starts at its first number.
#include <optional>
#include <string>

namespace fendril {

// none when the converter fails.
std::optional<std::string> markdown_extra_to_html(const std::string& text);

}  // namespace fendril
