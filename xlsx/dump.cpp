#include "xlsx/dump.h"

namespace xlsx {

nlohmann::ordered_json dump_cell(const RawCell& cell) {
  nlohmann::ordered_json j;
  j["row"] = cell.row;
  j["column"] = cell.column;
  j["kind"] = std::string(core::kind_name(cell.value.kind()));
  using K = core::Cell::Kind;
  switch (cell.value.kind()) {
    case K::Integer: j["value"] = cell.value.as_integer(); break;
    case K::Float: j["value"] = cell.value.as_float(); break;
    case K::Boolean: j["value"] = cell.value.as_bool(); break;
    case K::MissingNumber:
    case K::MissingDate: j["value"] = cell.error; break;
    default: j["value"] = cell.value.text_form(); break;
  }
  if (cell.number_format != "General") j["format"] = cell.number_format;
  return j;
}

nlohmann::ordered_json dump_workbook(const Workbook& workbook) {
  nlohmann::ordered_json out;
  out["file"] = workbook.path().filename().string();
  out["date1904"] = workbook.date1904();
  out["sheets"] = nlohmann::ordered_json::array();
  for (const auto& name : workbook.sheet_names()) {
    nlohmann::ordered_json sheet;
    sheet["name"] = name;
    sheet["cells"] = nlohmann::ordered_json::array();
    for (const auto& cell : workbook.read_cells(name)) sheet["cells"].push_back(dump_cell(cell));
    out["sheets"].push_back(std::move(sheet));
  }
  return out;
}

}  // namespace xlsx
