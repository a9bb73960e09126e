#pragma once
// The workbook as JSON, for users who want to see what the reader reads and for comparing with
// reference dumps: {"file", "date1904", "sheets": [{"name", "cells": [{"row", "column", "kind",
// "value", "format"}]}]}. Values: integers and floats as JSON numbers, booleans as JSON booleans,
// text as is, date-times in their text form, an error cell as its stored text ("#N/A") with kind
// "missing_number"; "format" only when the number format is not "General".
// Both writers stream: a sheet's cells are written as they are read, never held together.
#include <cstddef>
#include <ostream>
#include <string>

#include "xlsx/workbook.h"

namespace xlsx {

// One cell as a one-line JSON object.
std::string dump_cell(const RawCell& cell);
void write_workbook_json(const Workbook& workbook, std::ostream& out);

// Per sheet: its name, the last row and the farthest column holding a value, and the number of
// non-empty cells.
struct SheetSummary {
  std::string name;
  std::size_t rows = 0, columns = 0, cells = 0;
};
SheetSummary summarise_sheet(const Workbook& workbook, const std::string& name);
// A header line, then one tab-separated line per sheet.
void write_workbook_summary(const Workbook& workbook, std::ostream& out);

}  // namespace xlsx
