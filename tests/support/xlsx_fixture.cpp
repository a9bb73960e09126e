/*
 * Turns rows of typed cells into a real workbook through libxlsxwriter. The position of a value in
 * the vectors is its zero-based row and column, and its variant type chooses the write call. The
 * file is produced when the workbook is closed.
 */
#include "tests/support/xlsx_fixture.h"

#include <xlsxwriter.h>

#include <stdexcept>

namespace test_support {

namespace {

// libxlsxwriter holds seconds as a double, hence the cast.
lxw_datetime to_lxw(const core::DateTime& d) {
  return {d.year, d.month, d.day, d.hour, d.minute, static_cast<double>(d.second)};
}

}  // namespace

void write_xlsx(const std::filesystem::path& path, const std::vector<FixtureSheet>& sheets) {
  lxw_workbook* wb = workbook_new(path.string().c_str());
  if (!wb) throw std::runtime_error("libxlsxwriter cannot create " + path.string());
  // A workbook stores dates as plain numbers; the number format is what lets a reader recognise
  // them.
  lxw_format* date_fmt = workbook_add_format(wb);
  format_set_num_format(date_fmt, "yyyy-mm-dd");
  lxw_format* datetime_fmt = workbook_add_format(wb);
  format_set_num_format(datetime_fmt, "yyyy-mm-dd hh:mm:ss");

  for (const auto& sheet : sheets) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.c_str());
    if (!ws) {
      // Closing also frees the workbook, so it comes before the throw.
      workbook_close(wb);
      throw std::runtime_error("libxlsxwriter refuses the sheet name " + sheet.name);
    }
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
      for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
        const auto row = static_cast<lxw_row_t>(r);
        const auto col = static_cast<lxw_col_t>(c);
        const FixtureCell& v = sheet.rows[r][c];
        // A blank matches no branch, so nothing is written and its column is still counted.
        if (auto* s = std::get_if<std::string>(&v)) {
          worksheet_write_string(ws, row, col, s->c_str(), nullptr);
        } else if (auto* d = std::get_if<double>(&v)) {
          worksheet_write_number(ws, row, col, *d, nullptr);
        } else if (auto* i = std::get_if<std::int64_t>(&v)) {
          // Numeric cells are doubles, so integers are exact up to 2^53: 9007199254740993 would be
          // stored as 9007199254740992.
          worksheet_write_number(ws, row, col, static_cast<double>(*i), nullptr);
        } else if (auto* b = std::get_if<bool>(&v)) {
          worksheet_write_boolean(ws, row, col, *b, nullptr);
        } else if (auto* date = std::get_if<core::Date>(&v)) {
          lxw_datetime dt = to_lxw({date->year, date->month, date->day});
          worksheet_write_datetime(ws, row, col, &dt, date_fmt);
        } else if (auto* dtime = std::get_if<core::DateTime>(&v)) {
          lxw_datetime dt = to_lxw(*dtime);
          worksheet_write_datetime(ws, row, col, &dt, datetime_fmt);
        }
      }
    }
  }
  if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("libxlsxwriter cannot write " + path.string());
}

}  // namespace test_support
