#pragma once
// Read access to an .xlsx/.xlsm workbook: sheet names in order, a sheet as a Table,
// and the raw cells of a sheet with their number formats.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell.h"
#include "core/table.h"

namespace xlsx {

// Every failure names the file; the message is French, for the user.
class WorkbookError : public std::runtime_error {
 public:
  enum class Reason {
    CannotOpen,      // missing or unreadable file
    NotAWorkbook,    // not a zip, or a zip without a workbook part
    LegacyXls,       // an old binary .xls (OLE2) file
    Encrypted,       // password-protected (OLE2 container holding EncryptedPackage)
    DamagedPart,     // a part that cannot be inflated or parsed
    NoSuchSheet,
  };
  WorkbookError(Reason reason, const std::string& message) : std::runtime_error(message), reason_(reason) {}
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

// One non-empty cell of a sheet: 1-based row and column, typed value, number format code.
// Text is kept as stored: "_xHHHH_" escapes are not decoded (the loaders clean "_x000D_" themselves).
// An error cell reads as the missing-number marker; its stored text ("#N/A") stays in `error`.
// A date cell (date format, or an ISO t="d" cell) reads as a date-time, to the nearest second; a
// time of day (a serial below 1) keeps the epoch's date, 1899-12-30 (1904-01-01 in the 1904 system).
// A cell whose text is empty is an empty cell.
struct RawCell {
  std::size_t row = 0;
  std::size_t column = 0;
  core::Cell value;
  std::string number_format;
  std::string error;
};

// Parts shared by all sheets (strings, styles) are read at the first sheet read; one Workbook is
// used by one thread at a time.
class Workbook {
 public:
  static Workbook open(const std::filesystem::path& path);
  ~Workbook();
  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;

  const std::filesystem::path& path() const;
  // Sheet names in workbook order: worksheets, and macro and dialog sheets (they hold cells the same
  // way); chart sheets are left out.
  const std::vector<std::string>& sheet_names() const;
  bool has_sheet(std::string_view name) const;
  bool date1904() const;

  // The first row holding a value names the columns (the text form of each header cell, untrimmed);
  // each following sheet row that holds a value is one table row, and the table tells each row's sheet
  // row number (Table::sheet_row) for messages: blank rows cost nothing and are not rows.
  // An empty data cell is absent. Columns run up to the last non-empty header cell: data to the right
  // of it has no name and is left out; within them, a column with neither header nor data is left out
  // too (a stray far cell costs one cell, not a row or a column of them).
  // Empty or blank header cells of a column with data are named "\x01col<N>" (N the 1-based column
  // number); the k-th repeat of a name (compared trimmed) gets "\x01<k>" appended: "Titre", "Titre\x01" "1".
  // XML text cannot hold U+0001, so these names never equal a real or expected column.
  // max_rows limits the sheet rows read after the header; reading stops there.
  core::Table read_sheet(std::string_view name, std::optional<std::size_t> max_rows = std::nullopt) const;
  // Every non-empty cell in sheet order.
  std::vector<RawCell> read_cells(std::string_view name) const;
  // The same cells handed over one at a time as they are read, nothing kept: for a whole sheet
  // whose cells need not be held at once.
  void visit_cells(std::string_view name, const std::function<void(RawCell&&)>& visit) const;

  // For the writer: the container, a sheet's part name, and the styles part ("" when none).
  const class Package& package() const;
  const std::string& sheet_part(std::string_view name) const;
  const std::string& styles_part() const;
  const std::string& workbook_part() const;

 private:
  struct Impl;
  explicit Workbook(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace xlsx
