/*
 * Changes XML text by byte ranges while pugixml serves to navigate it. The constructor turns the
 * text into UTF-8 and parses exactly those bytes, so a node's parser offset is also an index into
 * text_. The lookup methods start from that offset and rescan the raw text to return ranges.
 * Callers hand ranges to replace and insert, which just queue edits; result() then splices the
 * queue into a copy. Neither text_ nor doc_ changes after construction, so ranges stay valid while
 * edits pile up, and lookups do not see queued edits.
 */
#include "xlsx/xml_patch.h"

#include <algorithm>
#include <stdexcept>

namespace xlsx {

namespace {

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

namespace {

// A UTF-16 part (some writers use it) is patched as UTF-8: the whole part is converted and its
// declaration says so. Text that is not UTF-16 is returned as it is.
std::string as_utf8(std::string text) {
  // Only a byte-order mark identifies UTF-16: FF FE is little-endian, FE FF big-endian.
  bool le = text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF && static_cast<unsigned char>(text[1]) == 0xFE;
  bool be = text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFE && static_cast<unsigned char>(text[1]) == 0xFF;
  if (!le && !be) return text;
  auto unit = [&](std::size_t i) -> char32_t {
    auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
    return le ? (b << 8 | a) : (a << 8 | b);
  };
  std::string out;
  // Starting at 2 drops the byte-order mark, and the i + 1 bound ignores a lone last byte, which
  // unit() could not read as a pair.
  for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
    char32_t cp = unit(i);
    if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < text.size()) {
      char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        // A surrogate pair holds ten bits in each half. D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600, and the extra step of i skips the low half already used.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      // Three bytes carry 4 + 6 + 6 bits: U+20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  if (out.starts_with("<?xml")) {
    std::size_t end = out.find("?>");
    // The bytes are now UTF-8, so a declaration still naming UTF-16 would mislead whoever reads
    // the result. These four spellings are replaced, and only before the "?>" of the declaration;
    // later text that looks the same is kept.
    for (const char* form : {"encoding=\"utf-16\"", "encoding=\"UTF-16\"", "encoding='utf-16'", "encoding='UTF-16'"})
      if (auto at = out.find(form); at != std::string::npos && at < end) out.replace(at, std::string_view(form).size(), "encoding=\"UTF-8\"");
  }
  return out;
}

}  // namespace

XmlPatch::XmlPatch(std::string text) : text_(as_utf8(std::move(text))) {
  // No end-of-line or entity rewriting matters here: offsets are taken from the original bytes.
  auto options = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_pi |
                 pugi::parse_comments | pugi::parse_ws_pcdata;
  // The encoding is forced so that pugixml neither guesses nor converts: its offsets must count
  // bytes of text_.
  pugi::xml_parse_result parsed = doc_.load_buffer(text_.data(), text_.size(), options, pugi::encoding_utf8);
  if (!parsed) throw std::runtime_error(parsed.description());
}

std::size_t XmlPatch::name_offset(pugi::xml_node node) const {
  std::ptrdiff_t offset = node.offset_debug();
  // pugixml places an element at its name, so the byte before must be "<". A null node has a
  // negative offset, and a processing instruction has "?" there; both throw instead of giving a
  // wrong range.
  if (offset <= 0 || static_cast<std::size_t>(offset) > text_.size() || text_[offset - 1] != '<')
    throw std::runtime_error("position XML introuvable");
  return static_cast<std::size_t>(offset);
}

TextRange XmlPatch::start_tag(pugi::xml_node node) const {
  std::size_t begin = name_offset(node) - 1;
  char quote = 0;
  // A ">" may stand unescaped inside an attribute value, so quotes are tracked: in <c r="a>b"> the
  // tag ends at the second ">". The returned end is one past it.
  for (std::size_t i = begin + 1; i < text_.size(); ++i) {
    char c = text_[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return {begin, i + 1};
    }
  }
  throw std::runtime_error("balise XML non terminée");
}

bool XmlPatch::self_closing(pugi::xml_node node) const {
  TextRange tag = start_tag(node);
  // The byte at end - 1 is ">", so a self-closing tag has its slash at end - 2: <c/> spans 0 to 4
  // with the slash at 2. A slash inside a value cannot be there, since the closing quote follows
  // it.
  return text_[tag.end - 2] == '/';
}

std::size_t XmlPatch::content_end(pugi::xml_node node) const {
  TextRange tag = start_tag(node);
  // Search after the last descendant so that a nested element of the same name cannot match.
  std::size_t from = tag.end;
  for (pugi::xml_node last = node.last_child(); last; last = last.last_child()) {
    std::ptrdiff_t offset = last.offset_debug();
    if (offset > 0) from = std::max(from, static_cast<std::size_t>(offset));
    if (last.type() != pugi::node_element) break;
  }
  std::string closing = std::string("</") + node.name();
  for (std::size_t at = text_.find(closing, from); at != std::string::npos; at = text_.find(closing, at + 1)) {
    std::size_t after = at + closing.size();
    // The name must end here, otherwise "</c" would also match "</col>". White space is allowed
    // because "</c >" is a valid end tag.
    if (after < text_.size() && (text_[after] == '>' || is_xml_space(text_[after]))) return at;
  }
  throw std::runtime_error("balise XML de fin introuvable");
}

TextRange XmlPatch::element(pugi::xml_node node) const {
  TextRange tag = start_tag(node);
  if (text_[tag.end - 2] == '/') return tag;
  std::size_t end = text_.find('>', content_end(node));
  return {tag.begin, end + 1};
}

// Scans the raw start tag, since pugixml keeps no attribute positions. The name is compared with
// its prefix, so "id" does not find "r:id". The range covers the value as written, entities
// included, so a replacement must already be escaped.
std::optional<TextRange> XmlPatch::attribute_value(pugi::xml_node node, std::string_view qualified_name) const {
  TextRange tag = start_tag(node);
  std::size_t i = name_offset(node) + std::string_view(node.name()).size();
  while (i < tag.end) {
    while (i < tag.end && is_xml_space(text_[i])) ++i;
    std::size_t name_begin = i;
    while (i < tag.end && text_[i] != '=' && !is_xml_space(text_[i]) && text_[i] != '>' && text_[i] != '/') ++i;
    std::string_view name(text_.data() + name_begin, i - name_begin);
    while (i < tag.end && is_xml_space(text_[i])) ++i;
    // After the last attribute the scan stands on "/" or ">", finds no "=" and reports the
    // attribute as absent.
    if (i >= tag.end || text_[i] != '=') return std::nullopt;
    ++i;
    while (i < tag.end && is_xml_space(text_[i])) ++i;
    char quote = text_[i];
    std::size_t value_begin = i + 1;
    std::size_t value_end = text_.find(quote, value_begin);
    if (value_end == std::string::npos || value_end >= tag.end) return std::nullopt;
    if (name == qualified_name) return TextRange{value_begin, value_end};
    i = value_end + 1;
  }
  return std::nullopt;
}

void XmlPatch::replace(TextRange range, std::string with) { edits_.push_back({range, std::move(with)}); }

// An insertion is an edit with an empty range, so result() needs no separate case for it.
void XmlPatch::insert(std::size_t at, std::string what) { edits_.push_back({{at, at}, std::move(what)}); }

std::string XmlPatch::result() const {
  std::vector<const Edit*> order;
  for (const auto& e : edits_) order.push_back(&e);
  // The sort must be stable: two insertions at one offset have equal keys and must come out in
  // call order.
  std::stable_sort(order.begin(), order.end(),
                   [](const Edit* a, const Edit* b) { return a->range.begin < b->range.begin; });
  std::string out;
  out.reserve(text_.size() + 256);
  std::size_t at = 0;
  for (const Edit* e : order) {
    // Here at is the end of the last edit applied. Touching edits pass: after replacing 4 to 7, an
    // insertion at 7 is accepted, one at 5 throws. An insertion at 4 has to be queued before that
    // replacement, or it is sorted after it and throws.
    if (e->range.begin < at) throw std::logic_error("overlapping XML edits");
    out.append(text_, at, e->range.begin - at);
    out += e->with;
    at = e->range.end;
  }
  out.append(text_, at, std::string::npos);
  return out;
}

std::string_view local_name(const pugi::xml_node& node) {
  std::string_view name = node.name();
  auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string name_prefix(const pugi::xml_node& node) {
  std::string_view name = node.name();
  auto colon = name.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

// Matches whatever the prefix is, and returns a null node when nothing matches. A null parent has
// no children, so lookups can be chained and the result tested once.
pugi::xml_node child_named(pugi::xml_node parent, std::string_view local) {
  for (pugi::xml_node child : parent.children())
    if (child.type() == pugi::node_element && local_name(child) == local) return child;
  return {};
}

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // An XML parser normalises a bare carriage return to a line feed; the character reference
      // keeps it through a round trip.
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace xlsx
