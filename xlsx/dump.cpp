/*
 * Writes a workbook as JSON or as a tab-separated summary, handling one visited cell at a time.
 * For JSON, each cell's text is appended to a single buffer, which is written out and emptied
 * whenever it reaches a threshold, regardless of sheet boundaries. The summary visits the same
 * cells but keeps only counts and extents.
 */
#include "xlsx/dump.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace xlsx {

namespace {

// Text and floating-point values go through the JSON library, which escapes and rounds them.
std::string json_text(const std::string& s) { return nlohmann::json(s).dump(); }

// Returns a complete JSON token, quotes included, so dump_cell appends it unchanged.
std::string json_value(const RawCell& cell) {
  using K = core::Cell::Kind;
  switch (cell.value.kind()) {
    case K::Integer: return std::to_string(cell.value.as_integer());
    case K::Float: return nlohmann::json(cell.value.as_float()).dump();
    case K::Boolean: return cell.value.as_bool() ? "true" : "false";
    case K::MissingNumber:
    case K::MissingDate: return json_text(cell.error);
    default: return json_text(cell.value.text_form());
  }
}

// Written out in pieces of this size: the output is never held whole.
constexpr std::size_t FLUSH_AT = 1 << 20;

}  // namespace

std::string dump_cell(const RawCell& cell) {
  std::string out = "{\"row\":" + std::to_string(cell.row) + ",\"column\":" + std::to_string(cell.column) +
                    ",\"kind\":\"" + std::string(core::kind_name(cell.value.kind())) + "\",\"value\":" +
                    json_value(cell);
  if (cell.number_format != "General") out += ",\"format\":" + json_text(cell.number_format);
  return out + "}";
}

void write_workbook_json(const Workbook& workbook, std::ostream& out) {
  std::string buffer = "{\"file\":" + json_text(workbook.path().filename().string()) +
                       ",\"date1904\":" + (workbook.date1904() ? "true" : "false") + ",\"sheets\":[";
  bool first_sheet = true;
  for (const auto& name : workbook.sheet_names()) {
    buffer += first_sheet ? "\n" : ",\n";
    first_sheet = false;
    buffer += "{\"name\":" + json_text(name) + ",\"cells\":[";
    bool first_cell = true;
    workbook.visit_cells(name, [&](RawCell&& cell) {
      // The separator goes before every cell but the first, because the callback is not told which
      // cell is the last.
      buffer += first_cell ? "\n" : ",\n";
      first_cell = false;
      buffer += dump_cell(cell);
      // Tested after a whole cell is appended, so the buffer can pass 1 MiB by up to one cell's
      // text.
      if (buffer.size() >= FLUSH_AT) {
        out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        buffer.clear();
      }
    });
    buffer += "]}";
  }
  buffer += "]}\n";
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

SheetSummary summarise_sheet(const Workbook& workbook, const std::string& name) {
  SheetSummary s;
  s.name = name;
  workbook.visit_cells(name, [&](RawCell&& cell) {
    // Rows and columns grow independently: cells at row 5, column 3 and row 1, column 4 give 5
    // rows and 4 columns. A sheet without cells keeps zeros.
    s.rows = std::max(s.rows, cell.row);
    s.columns = std::max(s.columns, cell.column);
    ++s.cells;
  });
  return s;
}

void write_workbook_summary(const Workbook& workbook, std::ostream& out) {
  out << "feuille\tlignes\tcolonnes\tcellules non vides\n";
  for (const auto& name : workbook.sheet_names()) {
    const SheetSummary s = summarise_sheet(workbook, name);
    // Flushed per sheet, so a line is out before the next sheet is read.
    out << s.name << '\t' << s.rows << '\t' << s.columns << '\t' << s.cells << '\n' << std::flush;
  }
}

}  // namespace xlsx
