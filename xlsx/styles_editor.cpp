/*
 * Adds cell formats to a styles part while leaving the existing ones at their index. The
 * constructor records the text and number format id of each cell format, along with the custom
 * codes already declared. with_number_format then finds or creates a variant and returns its index
 * at once, though nothing is written yet. result() applies the queued additions to a fresh copy of
 * the XML, in the order in which the indexes were given out.
 */
#include "xlsx/styles_editor.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "xlsx/xml_patch.h"

namespace xlsx {

namespace {

// Built-in formats the store writes; anything else becomes a custom format.
int builtin_id(std::string_view code) {
  if (code == "General") return 0;
  if (code == "0") return 1;
  if (code == "@") return 49;
  return -1;
}

// The xf text with one attribute set (replaced, or added after the element name).
void set_attribute(std::string& xf, std::string_view name, std::string_view value) {
  // The leading space stops a match on the tail of a longer attribute name.
  std::string key = " " + std::string(name) + "=\"";
  std::size_t tag_end = xf.find('>');
  std::size_t at = xf.find(key);
  // A match beyond the first '>' belongs to a child such as alignment, not to the xf tag itself.
  if (at == std::string::npos || at > tag_end) {
    std::string local = std::string(name) + "=\"";
    std::size_t other = xf.find(local);
    if (other != std::string::npos && other < tag_end && other > 0 &&
        (xf[other - 1] == '\t' || xf[other - 1] == '\n' || xf[other - 1] == '\r')) {
      at = other - 1;
    } else {
      // The search starts at 1 to pass over '<'; the new attribute goes right after the element
      // name.
      std::size_t name_end = xf.find_first_of(" \t\r\n/>", 1);
      xf.insert(name_end, key + std::string(value) + "\"");
      return;
    }
  }
  // In <xf numFmtId="0"/> the key starts at 3 and is 11 long, so the value begins at 14 and the
  // closing quote is at 15.
  std::size_t value_begin = at + key.size();
  std::size_t value_end = xf.find('"', value_begin);
  xf.replace(value_begin, value_end - value_begin, value);
}

}  // namespace

StylesEditor::StylesEditor(std::string xml) : xml_(std::make_unique<XmlPatch>(std::move(xml))) {
  pugi::xml_node root = xml_->doc().document_element();
  prefix_ = name_prefix(root);
  pugi::xml_node cell_xfs = child_named(root, "cellXfs");
  if (!cell_xfs) throw std::runtime_error("styles sans cellXfs");
  for (pugi::xml_node xf : cell_xfs.children()) {
    if (xf.type() != pugi::node_element || local_name(xf) != "xf") continue;
    TextRange r = xml_->element(xf);
    // The raw text is kept, so a copy carries over the fonts, borders and child elements of its
    // base.
    xfs_.push_back(xml_->text().substr(r.begin, r.end - r.begin));
    xf_number_formats_.push_back(xf.attribute("numFmtId").as_int(0));
  }
  if (pugi::xml_node formats = child_named(root, "numFmts")) {
    for (pugi::xml_node f : formats.children()) {
      if (f.type() != pugi::node_element || local_name(f) != "numFmt") continue;
      int id = f.attribute("numFmtId").as_int(-1);
      if (id < 0) continue;
      // emplace keeps the first id when two entries share a code.
      custom_codes_.emplace(f.attribute("formatCode").value(), id);
      // New ids start above the highest one declared, and at 164 at the lowest: with 164 and 170
      // present, the next is 171.
      next_custom_id_ = std::max(next_custom_id_, id + 1);
    }
  }
}

StylesEditor::~StylesEditor() = default;

int StylesEditor::number_format_id(std::string_view code) {
  if (int id = builtin_id(code); id >= 0) return id;
  if (auto it = custom_codes_.find(std::string(code)); it != custom_codes_.end()) return it->second;
  // The code is recorded twice: in the map for later lookups, and in added_formats_ for result()
  // to write.
  int id = next_custom_id_++;
  custom_codes_.emplace(std::string(code), id);
  added_formats_.emplace_back(id, std::string(code));
  return id;
}

std::size_t StylesEditor::with_number_format(std::size_t base, std::string_view code) {
  // An unknown base falls back to style 0.
  if (base >= xfs_.size() + added_xfs_.size()) base = 0;
  int id = number_format_id(code);
  if (base < xfs_.size() && xf_number_formats_[base] == id) return base;
  // The same base and number format give the same copy, so styling many cells alike adds a single
  // entry.
  if (auto it = copies_.find({base, id}); it != copies_.end()) return it->second;
  std::string xf = base < xfs_.size()         ? xfs_[base]
                   : !added_xfs_.empty() ? added_xfs_[base - xfs_.size()]
                                         : "<" + prefix_ + "xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
  set_attribute(xf, "numFmtId", std::to_string(id));
  set_attribute(xf, "applyNumberFormat", "1");
  // Copies are numbered after the existing formats: with 5 of them, the first copy is 5 and the
  // second 6. result() must append them in this order.
  std::size_t index = xfs_.size() + added_xfs_.size();
  added_xfs_.push_back(std::move(xf));
  copies_[{base, id}] = index;
  return index;
}

std::string StylesEditor::result() const {
  if (!changed()) return xml_->text();
  // Patching a second copy leaves xml_ unchanged, so result() can be called again after more
  // additions.
  XmlPatch patch(xml_->text());
  pugi::xml_node root = patch.doc().document_element();
  const std::string prefix = name_prefix(root);

  auto set_count = [&](pugi::xml_node node, std::size_t count) {
    // A part without a count attribute is left without one.
    if (auto value = patch.attribute_value(node, "count")) patch.replace(*value, std::to_string(count));
  };

  if (!added_formats_.empty()) {
    std::string formats;
    for (const auto& [id, code] : added_formats_)
      formats += fmt::format("<{}numFmt numFmtId=\"{}\" formatCode=\"{}\"/>", prefix, id, xml_escape(code));
    pugi::xml_node num_fmts = child_named(root, "numFmts");
    if (!num_fmts) {
      // numFmts comes first in a styles part.
      patch.insert(patch.start_tag(root).end,
                   fmt::format("<{0}numFmts count=\"{1}\">{2}</{0}numFmts>", prefix, added_formats_.size(), formats));
    } else {
      // The entries are counted afresh rather than taken from the count attribute.
      std::size_t existing = 0;
      for (pugi::xml_node f : num_fmts.children())
        if (f.type() == pugi::node_element && local_name(f) == "numFmt") ++existing;
      // An element written as <numFmts/> has no content end to insert at, so it is replaced whole
      // by an open and close pair.
      if (patch.self_closing(num_fmts)) {
        patch.replace(patch.element(num_fmts), fmt::format("<{0}numFmts count=\"{1}\">{2}</{0}numFmts>", prefix,
                                                           existing + added_formats_.size(), formats));
      } else {
        set_count(num_fmts, existing + added_formats_.size());
        patch.insert(patch.content_end(num_fmts), formats);
      }
    }
  }

  pugi::xml_node cell_xfs = child_named(root, "cellXfs");
  std::string xfs;
  for (const auto& xf : added_xfs_) xfs += xf;
  if (patch.self_closing(cell_xfs)) {
    patch.replace(patch.element(cell_xfs), fmt::format("<{0}cellXfs count=\"{1}\">{2}</{0}cellXfs>", prefix,
                                                       xfs_.size() + added_xfs_.size(), xfs));
  } else {
    // The total covers every index handed out: 5 existing formats and 2 copies give 7.
    set_count(cell_xfs, xfs_.size() + added_xfs_.size());
    patch.insert(patch.content_end(cell_xfs), xfs);
  }
  return patch.result();
}

}  // namespace xlsx
