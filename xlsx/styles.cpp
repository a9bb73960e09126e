/*
 * Reads the styles part once and reduces it to one number format per cell format, in file order,
 * so a cell's style index leads straight to its entry. The handler gathers custom codes and format
 * ids during the parse; load joins them afterwards, so their order in the part does not matter.
 */
#include "xlsx/styles.h"

#include <charconv>
#include <map>

#include "xlsx/number_format.h"
#include "xlsx/xml_sax.h"

namespace xlsx {

namespace {

std::optional<int> to_int(std::optional<std::string_view> s) {
  if (!s) return std::nullopt;
  int v = 0;
  auto [p, ec] = std::from_chars(s->data(), s->data() + s->size(), v);
  if (ec != std::errc() || p != s->data() + s->size()) return std::nullopt;
  return v;
}

class StylesHandler : public XmlHandler {
 public:
  std::map<int, std::string> custom;
  std::vector<int> xf_format_ids;

  void start(XmlName local, const XmlAttributes& a) override {
    if (local == "numFmts") {
      in_num_fmts_ = true;
    } else if (local == "numFmt" && in_num_fmts_) {  // the dxf formats of conditional formatting reuse ids
      auto id = to_int(a.get("numFmtId"));
      auto code = a.get_text("formatCode");
      if (id && code) custom[*id] = std::move(*code);
    } else if (local == "cellXfs") {
      in_cell_xfs_ = true;
    } else if (local == "xf" && in_cell_xfs_) {
      // An absent or unreadable id still adds an entry, as 0; skipping it would shift every later
      // style index.
      xf_format_ids.push_back(to_int(a.get("numFmtId")).value_or(0));
    }
  }
  void end(XmlName local) override {
    if (local == "cellXfs") in_cell_xfs_ = false;
    else if (local == "numFmts") in_num_fmts_ = false;
  }
  void text(std::string_view) override {}

 private:
  bool in_cell_xfs_ = false;
  bool in_num_fmts_ = false;
};

}  // namespace

Styles Styles::load(const Package& package, std::string_view part) {
  StylesHandler handler;
  parse_part(package, part, handler);
  Styles styles;
  styles.formats_.reserve(handler.xf_format_ids.size());
  for (int id : handler.xf_format_ids) {
    CellFormat f;
    auto it = handler.custom.find(id);
    // A code declared in the part wins over the built-in one with the same id.
    f.code = it != handler.custom.end() ? it->second : builtin_format_code(id);
    if (f.code.empty()) f.code = "General";
    // A custom code is passed with -1 in place of its id, so a redefined built-in id is not given
    // as built-in.
    f.is_date = is_date_format(it != handler.custom.end() ? -1 : id, f.code);
    styles.formats_.push_back(std::move(f));
  }
  return styles;
}

const CellFormat& Styles::format(std::size_t style) const {
  // The reference points into this object and lasts no longer than it does.
  return style < formats_.size() ? formats_[style] : general_;
}

}  // namespace xlsx
