#pragma once
// Streams the cells of one worksheet part, in sheet order, typed from their type attribute, their
// stored value and their number format. Only cells that hold a value are handed over; nothing is
// sized from <dimension> or from the farthest reference.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell.h"
#include "xlsx/styles.h"

namespace xlsx {

class Package;

struct SheetContext {
  const std::vector<std::string>* shared_strings = nullptr;
  const Styles* styles = nullptr;
  bool date1904 = false;
};

struct SheetCell {
  std::size_t row = 0;     // 1-based
  std::size_t column = 0;  // 1-based
  core::Cell value;
  const CellFormat* format = nullptr;
  std::string_view error;  // the stored error text ("#N/A") of an error cell
};

// The sink returns false when it has seen enough; reading then ends early.
using CellSink = std::function<bool(SheetCell&&)>;

// Throws WorkbookError(DamagedPart) for malformed XML or a shared string index out of range.
void read_sheet_cells(const Package& package, std::string_view part, const SheetContext& context,
                      const CellSink& sink);

// "AB12" -> column 28, row 12; false when the text is not a cell reference within the sheet limits.
bool parse_cell_reference(std::string_view ref, std::size_t& row, std::size_t& column);

}  // namespace xlsx
