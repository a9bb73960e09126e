#pragma once
// Read access to an .xlsx/.xlsm workbook: sheet names in order, a sheet as a Table,
// and the raw cells of a sheet with their number formats.
#include <cstddef>
#include <filesystem>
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
struct RawCell {
  std::size_t row = 0;
  std::size_t column = 0;
  core::Cell value;
  std::string number_format;
};

class Workbook {
 public:
  static Workbook open(const std::filesystem::path& path);
  ~Workbook();
  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;

  const std::filesystem::path& path() const;
  // Worksheet names in workbook order (chart sheets left out).
  const std::vector<std::string>& sheet_names() const;
  bool has_sheet(std::string_view name) const;
  bool date1904() const;

  // The first row names the columns; each following row is one table row. An empty data cell is absent.
  // max_rows limits the number of data rows read.
  core::Table read_sheet(std::string_view name, std::optional<std::size_t> max_rows = std::nullopt) const;
  // Every non-empty cell in sheet order.
  std::vector<RawCell> read_cells(std::string_view name) const;

 private:
  struct Impl;
  explicit Workbook(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace xlsx
