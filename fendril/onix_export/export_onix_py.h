#pragma once
// Export ONIX 3.0 (reference tags) depuis un Excel ZELQ.
// Writes an ONIX for Books 3.0 message from the catalogue sheet, with a quality report of the rows
// skipped or repaired. The element order follows the reference schema strictly, so the message stays
// valid when the workbook is incomplete (no price, no measures, no contributors, no dates).
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell.h"

namespace pugi {
class xml_node;
}

namespace fendril::export_onix_py {

inline constexpr std::string_view NS = "http://ns.editeur.org/onix/3.0/reference";

// The catalogue sheet cannot be read or an output file cannot be written; the message is French.
class OnixExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One line of the quality report; row_index is the zero-based position of the data row in the sheet.
struct OnixReportEntry {
  std::size_t row_index = 0;
  std::string isbn13;
  std::string title;
  std::string issue;
  bool operator==(const OnixReportEntry&) const = default;
};

struct OnixExportResult {
  std::filesystem::path xml_path;
  std::vector<OnixReportEntry> errors;
};

struct Contributor {
  std::string name_inverted;
  std::vector<std::string> roles;
  bool operator==(const Contributor&) const = default;
};

// Writes the message to out_xml_path and, when asked, the report as CSV. `strict` is accepted for the
// command line's option and changes nothing. Rows are never fatal.
OnixExportResult export_onix_from_excel(const std::filesystem::path& excel_path,
                                        const std::filesystem::path& out_xml_path,
                                        const std::string& sheet_master = "Master_Site", bool strict = false,
                                        const std::optional<std::filesystem::path>& report_csv_path = std::nullopt);

// Key/value pairs of the CONFIG sheet, values raw; any reading problem gives an empty map.
std::map<std::string, core::Cell> read_config(const std::filesystem::path& excel_path,
                                              const std::string& sheet = "CONFIG");

bool truthy(const core::Cell& v);
// Trimmed text form; none when empty or "nan" in any case.
std::optional<std::string> clean_text(const core::Cell& v);
std::optional<std::string> isbn13_digits(const core::Cell& v);
std::optional<std::string> date_to_yyyymmdd(const core::Cell& v);
// Adds <tag>text</tag> under parent only when clean_text of the text is not none.
void add_text(pugi::xml_node parent, const char* tag, const core::Cell& text);
void add_text(pugi::xml_node parent, const char* tag, const std::string& text);
std::vector<std::string> split_codes(const core::Cell& v);
std::vector<Contributor> parse_contributors(const core::Cell& v);
// ONIX code list 65 from a free availability label.
std::string availability_to_code(const core::Cell& label);

}  // namespace fendril::export_onix_py
