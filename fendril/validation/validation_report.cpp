/*
 * Turns a list of validation issues into the forms callers read: lists by severity, a one-line
 * summary, exception messages and a CSV file. Each exception picks out the issues of its own
 * severity, has _error_summary word the first and count the rest, and keeps the whole report for
 * the catcher. The CSV writer signals failure by exception, so a normal return means the stream
 * was closed without an error.
 */
#include <fstream>

#include "core/csv.h"

#include "fendril/validation/validation.h"

namespace fendril {

std::vector<ValidationIssue> ValidationReport::of_severity(const std::string& severity) const {
  std::vector<ValidationIssue> out;
  for (const auto& issue : issues)
    if (issue.severity == severity) out.push_back(issue);
  return out;
}

std::string _error_summary(const std::vector<ValidationIssue>& issues, const std::string& title) {
  if (issues.empty()) return title;
  std::string text = title + ": " + issues.front().code + " - " + issues.front().message;
  // The first issue is already spelled out, so only the rest are counted: three issues give "(+ 2
  // autre(s))".
  if (issues.size() > 1) text += " (+ " + std::to_string(issues.size() - 1) + " autre(s))";
  return text;
}

ValidationBlockingError::ValidationBlockingError(ValidationReport r)
    : std::runtime_error(_error_summary(r.blocking_issues(), "Blocage de validation")), report(std::move(r)) {}

ValidationAlertError::ValidationAlertError(ValidationReport r)
    : std::runtime_error(_error_summary(r.alerts(), "Alertes de validation")), report(std::move(r)) {}

std::string format_validation_summary(const ValidationReport& report) {
  return "Validation : " + std::to_string(report.blocking_issues().size()) + " blocage(s), " +
         std::to_string(report.alerts().size()) + " alerte(s), " + std::to_string(report.warnings().size()) +
         " avertissement(s).";
}


void write_validation_csv(const ValidationReport& report, const std::filesystem::path& path) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  // Binary mode keeps line ends as built; text mode on Windows would turn each \n into \r\n.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out)
    throw std::filesystem::filesystem_error("impossible d'écrire le rapport de validation", path,
                                            std::make_error_code(std::errc::permission_denied));
  out << core::csv_line(VALIDATION_COLUMNS);
  for (const auto& i : report.issues)
    out << core::csv_line({i.severity, i.code, i.entity, i.identifier, i.field, i.message});
  // Closing flushes the buffer, so a write that fails late still shows in the check below.
  out.close();
  if (!out)
    throw std::filesystem::filesystem_error("écriture incomplète du rapport de validation", path,
                                            std::make_error_code(std::errc::io_error));
}

}  // namespace fendril
