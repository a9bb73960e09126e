/*
 * Turns the parse events of a worksheet part into typed cells and hands them to a sink one by one,
 * without collecting them. A cell's position, type and format are settled when its c element
 * opens, its text is gathered while v or is is open, and its value is built when c closes. Flags
 * in the handler record which element the parser is in, so each event is read in the light of
 * those before it. Cells that yield no value are dropped before the sink, and a sink that returns
 * false stops the parse.
 */
#include "xlsx/sheet_reader.h"

#include <charconv>
#include <string>

#include "xlsx/package.h"
#include "xlsx/rich_text.h"
#include "xlsx/serial_date.h"
#include "xlsx/xml_sax.h"

namespace xlsx {

namespace {

constexpr std::size_t MAX_ROWS = 1048576;
constexpr std::size_t MAX_COLUMNS = 16384;

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Accepts only a whole number from 1 to limit, with blanks allowed around it. On failure out is
// left alone, so a caller's default survives.
bool parse_count(std::string_view s, std::size_t limit, std::size_t& out) {
  s = trim_blanks(s);
  std::size_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v == 0 || v > limit) return false;
  out = v;
  return true;
}

// A stored number: an integer when written without point or exponent, else floating point; a
// date-time when its format shows a date and the serial is a real day.
core::Cell number_cell(std::string_view stored, const CellFormat& format, bool date1904) {
  std::string_view s = trim_blanks(stored);
  const char* first = s.data();
  const char* last = s.data() + s.size();
  double number = 0;
  // The spelling decides the type: "12" gives an integer, while "12.0" and "1e3" give floating
  // numbers.
  bool integral = s.find_first_of(".eE") == std::string_view::npos;
  std::int64_t whole = 0;
  if (integral) {
    auto [p, ec] = std::from_chars(first, last, whole);
    // Digits that overflow 64 bits fail here and are read again below as a double.
    if (ec != std::errc() || p != last) integral = false;
  }
  if (integral) {
    number = static_cast<double>(whole);
  } else {
    auto [p, ec] = std::from_chars(first, last, number);
    // Content that is no number is kept as text, blanks included, rather than lost.
    if (ec != std::errc() || p != last || s.empty()) return core::Cell::text(std::string(stored));
  }
  // A serial that gives no date falls through and stays a plain number.
  if (format.is_date)
    if (auto dt = serial_to_datetime(number, date1904)) return core::Cell::datetime(*dt);
  return integral ? core::Cell::integer(whole) : core::Cell::floating(number);
}

// The t attribute of a cell.
enum class CellType { Number, SharedString, FormulaString, InlineString, Boolean, Error, IsoDate };

// A missing or unknown t counts as a number.
CellType cell_type(std::optional<std::string_view> t) {
  if (!t || *t == "n") return CellType::Number;
  if (*t == "s") return CellType::SharedString;
  if (*t == "str") return CellType::FormulaString;
  if (*t == "inlineStr") return CellType::InlineString;
  if (*t == "b") return CellType::Boolean;
  if (*t == "e") return CellType::Error;
  if (*t == "d") return CellType::IsoDate;
  return CellType::Number;
}

class SheetHandler : public XmlHandler {
 public:
  SheetHandler(const Package& package, std::string_view part, const SheetContext& context, const CellSink& sink)
      : package_(package), part_(part), context_(context), sink_(sink) {}

  void start(XmlName local, const XmlAttributes& a) override {
    // Children of a cell other than v and is, such as a formula, set no flag, so text() ignores
    // their characters.
    if (in_cell_) {
      if (local == "v") {
        in_value_ = true;
        has_value_ = true;
        value_.clear();
      } else if (local == "is") {
        in_inline_ = true;
        has_inline_ = true;
        inline_.begin();
      } else if (in_inline_) {
        inline_.start(local);
      }
      return;
    }
    if (local == "sheetData") {
      in_sheet_data_ = true;
    } else if (!in_sheet_data_) {
      return;  // cells live in sheetData only
    } else if (local == "row") {
      std::size_t r = 0;
      auto attr = a.get("r");
      // A row without a usable r follows the last closed one: after row 5 it becomes row 6.
      row_ = attr && parse_count(*attr, MAX_ROWS, r) ? r : last_row_ + 1;
      column_ = 0;
    } else if (local == "c") {
      begin_cell(a);
    }
  }

  void end(XmlName local) override {
    if (!in_cell_) {
      if (local == "row") last_row_ = row_;
      else if (local == "sheetData") in_sheet_data_ = false;
      return;
    }
    if (local == "c") {
      finish_cell();
    } else if (local == "v") {
      in_value_ = false;
    } else if (local == "is") {
      in_inline_ = false;
    } else if (in_inline_) {
      inline_.end(local);
    }
  }

  void text(std::string_view chars) override {
    try {
      // Text is appended because a SAX parser may deliver one run of characters in several pieces.
      if (in_value_) value_.append(chars);
      else if (in_inline_) inline_.add(chars);
    } catch (const CellTextTooLong&) {
      // The length limit surfaces as a damaged part, the same kind of error as a bad shared string
      // index.
      throw package_.damaged(part_, kCellTextTooLong);
    }
  }

 private:
  void begin_cell(const XmlAttributes& a) {
    in_cell_ = true;
    // value_ and inline_ still hold an earlier cell's content at this point; the has_ flags tell
    // whether this cell has filled them.
    in_value_ = in_inline_ = has_value_ = has_inline_ = false;
    std::size_t r = 0, c = 0;
    auto ref = a.get("r");
    if (ref && parse_cell_reference(*ref, r, c)) {
      // The cell's own reference wins over the row element's number.
      cell_row_ = r;
      cell_column_ = c;
    } else {
      // Without a reference a cell follows the previous one of its row.
      if (row_ == 0) row_ = last_row_ + 1;
      cell_row_ = row_;
      cell_column_ = column_ + 1;
    }
    // Keeps the count going for cells without a reference: after C5, the next one takes column 4.
    column_ = cell_column_;
    type_ = cell_type(a.get("t"));
    std::size_t style = 0;
    auto s = a.get("s");
    // parse_count refuses 0, which ends as style 0 anyway. The pointer leads into the Styles
    // object, so that object must outlive every use of the cell's format.
    format_ = &context_.styles->format(s && parse_count(*s, SIZE_MAX, style) ? style : 0);
  }

  void finish_cell() {
    in_cell_ = in_value_ = in_inline_ = false;
    // Once the sink has declined, a cell that still closes must not reach it.
    if (stopped()) return;
    SheetCell cell;
    cell.row = cell_row_;
    cell.column = cell_column_;
    cell.format = format_;
    if (!make_value(cell)) return;
    if (!sink_(std::move(cell))) stop();
  }

  // An empty text is an empty cell.
  bool make_value(SheetCell& cell) {
    if (!make_typed_value(cell)) return false;
    return !(cell.value.is_text() && cell.value.as_text().empty());
  }

  bool make_typed_value(SheetCell& cell) {
    // An is element also supplies the value when there is no v, whatever t says.
    if (type_ == CellType::InlineString || (has_inline_ && !has_value_)) {
      if (!has_inline_) return false;
      cell.value = core::Cell::text(inline_.take());
      return true;
    }
    if (!has_value_) return false;  // a cell that only carries a style
    switch (type_) {
      case CellType::Number:
        // Without this test number_cell would return a blank v as text made of blanks.
        if (trim_blanks(value_.str()).empty()) return false;
        cell.value = number_cell(value_.str(), *format_, context_.date1904);
        return true;
      case CellType::SharedString:
        return shared_string(cell);
      case CellType::FormulaString:
      case CellType::InlineString:
        cell.value = core::Cell::text(value_.str());
        return true;
      case CellType::Boolean: {
        // Both 1/0 and true/false are understood; other content leaves the cell out.
        auto stored = trim_blanks(value_.str());
        if (stored == "1" || stored == "true") cell.value = core::Cell::boolean(true);
        else if (stored == "0" || stored == "false") cell.value = core::Cell::boolean(false);
        else return false;
        return true;
      }
      case CellType::Error:
        cell.value = core::Cell::missing_number();
        // The error text is a view of the handler's buffer, which the next v clears, so a sink
        // that keeps it must copy it.
        cell.error = value_.str();
        return true;
      case CellType::IsoDate: {
        auto dt = parse_iso_datetime(trim_blanks(value_.str()));
        // A date that cannot be parsed is kept as its stored text.
        cell.value = dt ? core::Cell::datetime(*dt) : core::Cell::text(value_.str());
        return true;
      }
    }
    return false;
  }

  bool shared_string(SheetCell& cell) {
    std::size_t index = 0;
    auto stored = trim_blanks(value_.str());
    // Indexes start at 0, which parse_count refuses, so the number is parsed here. With 3 strings,
    // 0 to 2 are valid and 3 throws.
    auto [p, ec] = std::from_chars(stored.data(), stored.data() + stored.size(), index);
    const auto& table = *context_.shared_strings;
    if (stored.empty() || ec != std::errc() || p != stored.data() + stored.size() || index >= table.size())
      throw package_.damaged(part_, "la cellule " + std::to_string(cell_row_) + ":" + std::to_string(cell_column_) +
                                        " renvoie à une chaîne partagée absente");
    cell.value = core::Cell::text(table[index]);
    return true;
  }

  // Package, context and sink are held by reference, so they must outlive the handler;
  // read_sheet_cells keeps it within one call.
  const Package& package_;
  std::string part_;
  const SheetContext& context_;
  const CellSink& sink_;

  // row_ is the open row and last_row_ the last one closed; column_ is the latest cell's column, 0
  // at the start of a row.
  std::size_t row_ = 0, last_row_ = 0, column_ = 0;
  bool in_sheet_data_ = false, in_cell_ = false, in_value_ = false, in_inline_ = false, has_value_ = false, has_inline_ = false;
  std::size_t cell_row_ = 0, cell_column_ = 0;
  CellType type_ = CellType::Number;
  const CellFormat* format_ = nullptr;
  BoundedText value_;
  RichText inline_;
};

}  // namespace

bool parse_cell_reference(std::string_view ref, std::size_t& row, std::size_t& column) {
  std::size_t i = 0, c = 0;
  if (i < ref.size() && ref[i] == '$') ++i;
  std::size_t letters_start = i;
  // Letters are digits in base 26 counted from A = 1: "AB" gives 1, then 1 * 26 + 2 = 28. Stopping
  // after four letters keeps c small, and four letters always exceed the limit, since "AAAA" is
  // already 18279.
  for (; i < ref.size() && i - letters_start < 4; ++i) {
    char ch = ref[i];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch < 'A' || ch > 'Z') break;
    c = c * 26 + static_cast<std::size_t>(ch - 'A' + 1);
  }
  if (i == letters_start || c > MAX_COLUMNS) return false;
  if (i < ref.size() && ref[i] == '$') ++i;
  std::size_t r = 0;
  if (!parse_count(ref.substr(i), MAX_ROWS, r)) return false;
  // Both results are written only once the whole reference has been accepted.
  row = r;
  column = c;
  return true;
}

void read_sheet_cells(const Package& package, std::string_view part, const SheetContext& context,
                      const CellSink& sink) {
  SheetHandler handler(package, part, context, sink);
  parse_part(package, part, handler);
}

}  // namespace xlsx
