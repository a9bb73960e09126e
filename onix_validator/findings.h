#pragma once
// Findings as the window lists them: one row of six texts per finding, read from the finding's
// short form, and the CSV report made of them.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kalvet {

struct ErrRow {
  std::string level;
  std::string code;
  std::string file;
  std::string line;
  std::string col;
  std::string message;

  bool operator==(const ErrRow&) const = default;
};

// Splits "level - code - location - message"; the location "file:line:col" is cut at its last two
// colons (a drive letter's stays in the file). A text that does not have that shape becomes the
// message of a row for `fallback_file`, which also stands in for an empty file.
ErrRow parse_short(std::string_view short_form, const std::string& fallback_file = "");

// The report: UTF-8 without byte-order mark, commas, fields quoted only when needed, CR LF; a
// header row, then the rows in order.
std::string findings_csv(const std::vector<ErrRow>& rows);
// Writes the report to `path`, creating its folders and replacing the file. Throws ReportError
// with a French explanation.
void write_findings_csv(const std::filesystem::path& path, const std::vector<ErrRow>& rows);

class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kalvet
