#pragma once
// The workbook as JSON, for users who want to see what the reader reads and for comparing with
// reference dumps: {"date1904", "sheets": [{"name", "cells": [{"row", "column", "kind", "value"}]}]}.
// Values: integers and floats as JSON numbers, booleans as JSON booleans, text as is, date-times
// in their text form, an error cell as its stored text ("#N/A") with kind "missing_number".
#include <nlohmann/json.hpp>

#include "xlsx/workbook.h"

namespace xlsx {

nlohmann::ordered_json dump_cell(const RawCell& cell);
nlohmann::ordered_json dump_workbook(const Workbook& workbook);

}  // namespace xlsx
