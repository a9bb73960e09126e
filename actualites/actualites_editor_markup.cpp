/*
 * Builds HTML fragments by plain string work, keeps no state and reports bad input as MarkupError.
 * A link goes through layers: the address is trimmed and checked, escaped into the opening tag,
 * then joined to the escaped label. Wrapping works on decoded code points, so an offset cannot
 * fall inside a UTF-8 sequence.
 */
#include "actualites/actualites_editor_markup.h"

#include "core/html.h"
#include "core/strings.h"
#include "core/unicode.h"

namespace actualites {
namespace {

constexpr std::string_view LINK_ERROR =
    "L'adresse du lien doit commencer par http:// ou https://\n(ex. https://www.exemple.fr/page) et ne pas "
    "contenir d'espace.";

bool starts_with_web_scheme(std::string_view url) {
  std::string lower = core::ascii_lower(url.substr(0, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

}  // namespace

FormatTags format_tags(FormatKind kind) {
  switch (kind) {
    case FormatKind::em: return {"<em>", "</em>"};
    case FormatKind::strong: return {"<strong>", "</strong>"};
    case FormatKind::small_caps: return {"<span class=\"small-caps\">", "</span>"};
  }
  // Reached only for a value outside the enumerators; with empty tags, wrapping leaves the text as
  // it was.
  return {"", ""};
}

Wrapped wrap_selection(std::string_view text, std::size_t start, std::size_t end, std::string_view open_tag,
                       std::string_view close_tag) {
  std::u32string chars = core::unicode::decode(text);
  // Must come before the slicing: it keeps end - start from wrapping around and both substr
  // positions within the text.
  if (start > end || end > chars.size()) throw MarkupError("Bornes de sélection invalides.");
  std::u32string_view all(chars);
  Wrapped out;
  out.text = core::unicode::encode(all.substr(0, start));
  out.text += open_tag;
  out.text += core::unicode::encode(all.substr(start, end - start));
  out.text += close_tag;
  out.text += core::unicode::encode(all.substr(end));
  // The tag is measured in code points, the unit of start: for 3..6 and "<em>", the content runs
  // from 3 + 4 = 7 to 7 + 3 = 10.
  out.content_start = start + core::unicode::length(open_tag);
  out.content_end = out.content_start + (end - start);
  return out;
}

std::string validate_link_url(const std::optional<std::string>& url) {
  std::string trimmed = core::unicode::trim(url.value_or(""));
  if (!starts_with_web_scheme(trimmed) || core::unicode::has_space(trimmed)) throw MarkupError(std::string(LINK_ERROR));
  return trimmed;
}

std::string escape_href(std::string_view url) { return core::html_escape(url, true); }

std::string link_open_tag(std::string_view url) {
  return "<a href=\"" + escape_href(validate_link_url(std::string(url))) + "\">";
}

std::string link_markup(std::string_view url, std::string_view label) {
  // Checked here so that an empty label falls back on the trimmed address; link_open_tag checks
  // again and gets the same string back.
  std::string target = validate_link_url(std::string(url));
  std::string visible = core::html_escape(label.empty() ? std::string_view(target) : label, false);
  return link_open_tag(target) + visible + "</a>";
}

}  // namespace actualites
