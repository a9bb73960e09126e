#pragma once
// An XML part parsed by pugixml and changed by splicing text into its original bytes: whatever the
// edits do not touch comes out byte for byte (quoting, entities, white space, namespace prefixes).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace xlsx {

struct TextRange {
  std::size_t begin = 0, end = 0;
};

class XmlPatch {
 public:
  // Throws std::runtime_error with pugixml's description when the text is not well-formed.
  explicit XmlPatch(std::string text);
  XmlPatch(const XmlPatch&) = delete;
  XmlPatch& operator=(const XmlPatch&) = delete;

  const pugi::xml_document& doc() const { return doc_; }
  const std::string& text() const { return text_; }

  // The element from its "<" to the end of its end tag (or of "/>").
  TextRange element(pugi::xml_node node) const;
  // The start tag alone, "<" to ">".
  TextRange start_tag(pugi::xml_node node) const;
  bool self_closing(pugi::xml_node node) const;
  // Where the element's content ends: the "<" of its end tag. Not for a self-closing element.
  std::size_t content_end(pugi::xml_node node) const;
  // The value of an attribute between its quotes, as written.
  std::optional<TextRange> attribute_value(pugi::xml_node node, std::string_view qualified_name) const;

  void replace(TextRange range, std::string with);
  void insert(std::size_t at, std::string what);
  bool changed() const { return !edits_.empty(); }
  // The original text with every edit applied; edits at one place keep the order they were made in.
  std::string result() const;

 private:
  std::size_t name_offset(pugi::xml_node node) const;
  std::string text_;
  pugi::xml_document doc_;
  struct Edit {
    TextRange range;
    std::string with;
  };
  std::vector<Edit> edits_;
};

// The part of a qualified name after its prefix ("x:row" -> "row").
std::string_view local_name(const pugi::xml_node& node);
// The prefix with its colon ("x:"), or empty.
std::string name_prefix(const pugi::xml_node& node);
// The first child element with that local name.
pugi::xml_node child_named(pugi::xml_node parent, std::string_view local);
// Text escaped for element content or a double-quoted attribute value.
std::string xml_escape(std::string_view text);

}  // namespace xlsx
