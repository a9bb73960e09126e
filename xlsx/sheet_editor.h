#pragma once
// One worksheet held for editing: its cells as they read now (the stored values plus the changes
// made), and the part's XML with only the changed cells, their rows where new, and <dimension>
// rewritten. Every other byte of the part stays as it was.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/cell.h"
#include "xlsx/workbook.h"

namespace xlsx {

class XmlPatch;

class SheetEditor {
 public:
  // cells: what the reader makes of the part's cells (values and number formats).
  SheetEditor(std::string part, std::string xml, std::vector<RawCell> cells, bool date1904);
  ~SheetEditor();
  SheetEditor(const SheetEditor&) = delete;
  SheetEditor& operator=(const SheetEditor&) = delete;

  const std::string& part() const { return part_; }
  // The value of a cell now; absent for an empty cell.
  const core::Cell& value(std::size_t row, std::size_t column) const;
  // The cell format index (the s attribute) of a cell, 0 when it has none or does not exist.
  std::size_t style(std::size_t row, std::size_t column) const;
  // The last row holding a value (0 for an empty sheet), and the last column of a row holding one.
  std::size_t last_row() const;
  std::size_t last_column(std::size_t row) const;

  // Text is written as an inline string, numbers and booleans as such, a date or date-time as its
  // serial; an absent value empties the cell and keeps its style.
  void set(std::size_t row, std::size_t column, core::Cell value, std::size_t style);
  bool changed() const { return !writes_.empty(); }
  // The part's XML with the changes. Throws WorkbookError-free std::runtime_error on a part whose
  // structure cannot be patched.
  std::string result() const;

 private:
  struct Write {
    core::Cell value;
    std::size_t style = 0;
  };
  using Key = std::pair<std::size_t, std::size_t>;  // row, column
  std::string part_;
  std::unique_ptr<XmlPatch> xml_;
  bool date1904_;
  std::map<Key, core::Cell> stored_;
  std::map<Key, std::size_t> stored_styles_;
  std::map<Key, Write> writes_;
};

// "A", "Z", "AA" for columns 1, 26, 27.
std::string column_letters(std::size_t column);
// The serial of a date or date-time in the workbook's date system.
double date_serial(const core::Cell& value, bool date1904);

}  // namespace xlsx
