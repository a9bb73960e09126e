/*
 * Edits the cells of one worksheet and produces its new XML as a set of text patches. The
 * constructor keeps the values it is given and the style indexes found in the XML; set records
 * writes in a separate map, which the getters consult first. result groups the writes by row and
 * applies them to a fresh XmlPatch, so the stored XML stays as it was and result can be called
 * again after more writes. Rows and columns count from 1, which leaves 0 free to mean none.
 */
#include "xlsx/sheet_editor.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <charconv>
#include <optional>
#include <stdexcept>

#include "xlsx/sheet_reader.h"
#include "xlsx/xml_patch.h"

namespace xlsx {

namespace {

// Returns 0 for empty, partly numeric or overflowing text, so "12a" is 0. Callers read 0 as a
// missing row number or the default style.
std::size_t parse_index(const char* text) {
  std::string_view s(text);
  std::size_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

// XML 1.0 cannot carry most control characters; spreadsheets write them as "_xHHHH_".
std::string cell_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') out += fmt::format("_x{:04X}_", u);
    else out += c;
  }
  return xml_escape(out);
}

// The nodes are handles into a pugixml document, which must outlive the layout.
struct RowLayout {
  pugi::xml_node node;
  std::map<std::size_t, pugi::xml_node> cells;  // column -> <c>
};

// Rows and cells as the reader numbers them: a missing r follows the previous row or cell.
std::map<std::size_t, RowLayout> layout_of(pugi::xml_node sheet_data) {
  std::map<std::size_t, RowLayout> rows;
  std::size_t last_row = 0;
  for (pugi::xml_node row : sheet_data.children()) {
    if (row.type() != pugi::node_element || local_name(row) != "row") continue;
    std::size_t r = parse_index(row.attribute("r").value());
    if (r == 0) r = last_row + 1;
    last_row = r;
    RowLayout& layout = rows[r];
    layout.node = row;
    std::size_t column = 0;
    for (pugi::xml_node c : row.children()) {
      if (c.type() != pugi::node_element || local_name(c) != "c") continue;
      std::size_t cr = 0, cc = 0;
      // Only the column of the reference is used; the row comes from the enclosing element.
      // Without a usable reference the cell takes the next column: after C1 comes column 4.
      if (parse_cell_reference(c.attribute("r").value(), cr, cc)) column = cc;
      else ++column;
      layout.cells[column] = c;
    }
  }
  return rows;
}

}  // namespace

// Letters have no zero digit, hence the decrement before each division: 28 becomes 27, which gives
// B and leaves 1, then 0 gives A, so "AB". Column 0 gives an empty string.
std::string column_letters(std::size_t column) {
  std::string letters;
  while (column > 0) {
    --column;
    letters.insert(letters.begin(), static_cast<char>('A' + column % 26));
    column /= 26;
  }
  return letters;
}

// value must be a Date or a DateTime. In the 1900 system 2023-03-15 12:00 is 45000 days after the
// epoch plus 43200/86400, so 45000.5; 1900-02-28 is 60 days after it and becomes 59.
double date_serial(const core::Cell& value, bool date1904) {
  using namespace std::chrono;
  core::DateTime t = value.kind() == core::Cell::Kind::Date
                         ? core::DateTime{value.as_date().year, value.as_date().month, value.as_date().day}
                         : value.as_datetime();
  sys_days day = year_month_day{year{t.year}, month{static_cast<unsigned>(t.month)}, std::chrono::day{static_cast<unsigned>(t.day)}};
  sys_days epoch = date1904 ? sys_days{1904y / January / 1} : sys_days{1899y / December / 30};
  double serial = static_cast<double>((day - epoch).count());
  // The 1900 system counts a 29 February 1900 that never was: serials before March 1900 are one less.
  if (!date1904 && serial < 61) serial -= 1;
  return serial + (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0;
}

SheetEditor::SheetEditor(std::string part, std::string xml, std::vector<RawCell> cells, bool date1904)
    : part_(std::move(part)), xml_(std::make_unique<XmlPatch>(std::move(xml))), date1904_(date1904) {
  for (auto& c : cells) stored_[{c.row, c.column}] = std::move(c.value);
  // Style 0 is not stored, since style returns 0 for unknown cells anyway.
  pugi::xml_node sheet_data = child_named(xml_->doc().document_element(), "sheetData");
  for (const auto& [r, row] : layout_of(sheet_data))
    for (const auto& [column, c] : row.cells)
      if (std::size_t s = parse_index(c.attribute("s").value())) stored_styles_[{r, column}] = s;
}

SheetEditor::~SheetEditor() = default;

// A write hides the stored value even when it clears the cell. The static empty cell gives unknown
// positions something to refer to.
const core::Cell& SheetEditor::value(std::size_t row, std::size_t column) const {
  static const core::Cell empty;
  if (auto it = writes_.find({row, column}); it != writes_.end()) return it->second.value;
  auto it = stored_.find({row, column});
  return it == stored_.end() ? empty : it->second;
}

std::size_t SheetEditor::style(std::size_t row, std::size_t column) const {
  if (auto it = writes_.find({row, column}); it != writes_.end()) return it->second.style;
  auto it = stored_styles_.find({row, column});
  return it == stored_styles_.end() ? 0 : it->second;
}

// Stored cells count unless a write covers them, so clearing the bottom row lowers the result. 0
// means no filled cell.
std::size_t SheetEditor::last_row() const {
  std::size_t last = 0;
  for (const auto& [key, value] : stored_)
    if (!value.is_absent() && !writes_.count(key)) last = std::max(last, key.first);
  for (const auto& [key, w] : writes_)
    if (!w.value.is_absent()) last = std::max(last, key.first);
  return last;
}

// Keys sort by row, then column, so each scan starts at the row's first key and stops at the next
// row. value sees writes first, so a stored cell that was cleared does not count.
std::size_t SheetEditor::last_column(std::size_t row) const {
  std::size_t last = 0;
  for (auto it = stored_.lower_bound({row, 0}); it != stored_.end() && it->first.first == row; ++it)
    if (!value(row, it->first.second).is_absent()) last = it->first.second;
  for (auto it = writes_.lower_bound({row, 0}); it != writes_.end() && it->first.first == row; ++it)
    if (!it->second.value.is_absent()) last = std::max(last, it->first.second);
  return last;
}

// An absent value clears the cell, or leaves an empty styled one if style is not 0. The last write
// to a position wins.
void SheetEditor::set(std::size_t row, std::size_t column, core::Cell value, std::size_t style) {
  if (value.is_missing()) value = core::Cell();
  writes_[{row, column}] = {std::move(value), style};
}

std::string SheetEditor::result() const {
  if (writes_.empty()) return xml_->text();
  XmlPatch patch(xml_->text());
  pugi::xml_node root = patch.doc().document_element();
  pugi::xml_node sheet_data = child_named(root, "sheetData");
  if (!sheet_data) throw std::runtime_error("feuille sans sheetData");
  // New tags must carry the same prefix as the sheet's own, or they would fall outside its
  // namespace.
  const std::string prefix = name_prefix(sheet_data);
  auto rows = layout_of(sheet_data);

  // An empty string means no cell at all, and the code below relies on it: an absent value without
  // a style removes an existing cell, creates no row and does not widen the dimension.
  auto cell_xml = [&](std::size_t row, std::size_t column, const Write& w) -> std::string {
    std::string ref = column_letters(column) + std::to_string(row);
    std::string attrs = " r=\"" + ref + "\"" + (w.style ? fmt::format(" s=\"{}\"", w.style) : "");
    const core::Cell& v = w.value;
    using K = core::Cell::Kind;
    switch (v.kind()) {
      // Inline text keeps the edit inside this part: the shared string table needs no new entry.
      case K::Text:
        return fmt::format("<{0}c{1} t=\"inlineStr\"><{0}is><{0}t xml:space=\"preserve\">{2}</{0}t></{0}is></{0}c>",
                           prefix, attrs, cell_text(v.as_text()));
      case K::Integer:
        return fmt::format("<{0}c{1}><{0}v>{2}</{0}v></{0}c>", prefix, attrs, v.as_integer());
      case K::Float:
        return fmt::format("<{0}c{1}><{0}v>{2}</{0}v></{0}c>", prefix, attrs, core::format_float(v.as_float()));
      case K::Boolean:
        return fmt::format("<{0}c{1} t=\"b\"><{0}v>{2}</{0}v></{0}c>", prefix, attrs, v.as_bool() ? 1 : 0);
      case K::Date:
      case K::DateTime:
      {
        double serial = date_serial(v, date1904_);
        // A date without a time is written as a plain integer such as 45000; other serials go
        // through format_float.
        std::string number = serial == std::floor(serial) ? fmt::format("{}", static_cast<long long>(serial))
                                                          : core::format_float(serial);
        return fmt::format("<{0}c{1}><{0}v>{2}</{0}v></{0}c>", prefix, attrs, number);
      }
      default:
        return w.style ? fmt::format("<{0}c{1}/>", prefix, attrs) : std::string();
    }
  };

  // The changes grouped by row, columns in order.
  std::map<std::size_t, std::map<std::size_t, const Write*>> by_row;
  for (const auto& [key, w] : writes_) by_row[key.first][key.second] = &w;

  std::string new_rows_at_end;
  for (const auto& [r, columns] : by_row) {
    auto found = rows.find(r);
    if (found == rows.end()) {
      std::string cells;
      for (const auto& [column, w] : columns) cells += cell_xml(r, column, *w);
      if (cells.empty()) continue;
      std::string row_xml = fmt::format("<{0}row r=\"{1}\">{2}</{0}row>", prefix, r, cells);
      // Rows must stay in ascending order, so a new one goes before the next higher row or is
      // gathered for the end of sheetData.
      auto next = rows.upper_bound(r);
      if (next != rows.end()) patch.insert(patch.element(next->second.node).begin, row_xml);
      else new_rows_at_end += row_xml;
      continue;
    }
    const RowLayout& row = found->second;
    // Spans are a loading hint that must cover the row's cells.
    std::optional<TextRange> spans = patch.attribute_value(row.node, "spans");
    std::string spans_value;
    if (spans) {
      // With cells in columns 2 to 4 and a write to column 6, the result is "2:6". columns is
      // never empty, as by_row gains a row only with a write.
      std::size_t low = columns.begin()->first, high = columns.rbegin()->first;
      if (!row.cells.empty()) {
        low = std::min(low, row.cells.begin()->first);
        high = std::max(high, row.cells.rbegin()->first);
      }
      spans_value = fmt::format("{}:{}", low, high);
    }
    if (patch.self_closing(row.node)) {
      // A self-closing row has no content end to insert at, so its tag is rewritten as an open tag
      // followed by the cells and an end tag. The spans change is made inside that copy, because a
      // separate patch would overlap this one.
      TextRange tag = patch.start_tag(row.node);
      std::string open = patch.text().substr(tag.begin, tag.end - tag.begin);
      if (spans) open.replace(spans->begin - tag.begin, spans->end - spans->begin, spans_value);
      open.erase(open.size() - 2);
      while (!open.empty() && (open.back() == ' ' || open.back() == '\t' || open.back() == '\n')) open.pop_back();
      std::string cells;
      for (const auto& [column, w] : columns) cells += cell_xml(r, column, *w);
      patch.replace(tag, open + ">" + cells + "</" + row.node.name() + ">");
      continue;
    }
    if (spans) patch.replace(*spans, spans_value);
    for (const auto& [column, w] : columns) {
      std::string xml = cell_xml(r, column, *w);
      if (auto c = row.cells.find(column); c != row.cells.end()) {
        // The whole element is replaced, with any formula in it; empty xml removes the cell.
        patch.replace(patch.element(c->second), std::move(xml));
      } else if (auto next = row.cells.upper_bound(column); next != row.cells.end()) {
        patch.insert(patch.element(next->second).begin, std::move(xml));
      } else {
        patch.insert(patch.content_end(row.node), std::move(xml));
      }
    }
  }
  if (!new_rows_at_end.empty()) {
    if (patch.self_closing(sheet_data)) {
      TextRange tag = patch.start_tag(sheet_data);
      std::string open = patch.text().substr(tag.begin, tag.end - tag.begin);
      open.erase(open.size() - 2);
      patch.replace(tag, open + ">" + new_rows_at_end + "</" + sheet_data.name() + ">");
    } else {
      patch.insert(patch.content_end(sheet_data), new_rows_at_end);
    }
  }

  // <dimension> covers every cell, old and new.
  if (pugi::xml_node dimension = child_named(root, "dimension")) {
    if (auto ref = patch.attribute_value(dimension, "ref")) {
      // rows is the layout before the edits, so a cell cleared by a write still counts towards the
      // range.
      std::size_t top = SIZE_MAX, left = SIZE_MAX, bottom = 0, right = 0;
      auto cover = [&](std::size_t r, std::size_t c) {
        top = std::min(top, r), bottom = std::max(bottom, r), left = std::min(left, c), right = std::max(right, c);
      };
      for (const auto& [r, row] : rows)
        for (const auto& [column, c] : row.cells) cover(r, column);
      for (const auto& [key, w] : writes_)
        if (!cell_xml(key.first, key.second, w).empty()) cover(key.first, key.second);
      // bottom stays 0 when no cell was covered; ref is then left as it was.
      if (bottom > 0) {
        std::string first = column_letters(left) + std::to_string(top);
        std::string last = column_letters(right) + std::to_string(bottom);
        patch.replace(*ref, first == last ? first : first + ":" + last);
      }
    }
  }
  return patch.result();
}

}  // namespace xlsx
