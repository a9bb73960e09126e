#pragma once
// The inline HTML that the news editor puts into an item's body: formats wrapped around a selection and
// external links. Display-free; the window only hands it the selected text. Offsets count characters
// (code points), as the text field does.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace actualites {

// A bad selection or link address; the message is French and shown as it stands.
class MarkupError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

enum class FormatKind { em, strong, small_caps };

struct FormatTags {
  std::string_view open, close;
};

// FORMAT_TAGS: <em>, <strong> and the site's small-caps span.
FormatTags format_tags(FormatKind kind);

struct Wrapped {
  std::string text;
  std::size_t content_start = 0;  // where the wrapped characters now begin...
  std::size_t content_end = 0;    // ...and end; both between the tags for an empty selection
};

// text[0:start] + open_tag + text[start:end] + close_tag + text[end:]. Throws MarkupError
// "Bornes de sélection invalides." unless 0 <= start <= end <= length of text.
Wrapped wrap_selection(std::string_view text, std::size_t start, std::size_t end, std::string_view open_tag,
                       std::string_view close_tag);

// The trimmed address (nullopt counts as empty); throws MarkupError unless it starts with http:// or
// https:// (any case) and holds no white space.
std::string validate_link_url(const std::optional<std::string>& url);
// The address escaped for an attribute value (& < > " ').
std::string escape_href(std::string_view url);
// <a href="..."> for a valid address.
std::string link_open_tag(std::string_view url);
// A whole link; the visible text is the label escaped (quotes kept), or the address when the label is empty.
std::string link_markup(std::string_view url, std::string_view label);

}  // namespace actualites
