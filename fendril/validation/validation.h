#pragma once
// Validation structuree des donnees FENDRIL.
// Findings of every check, their report, the two errors that stop a build, and the CSV export.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/table.h"

namespace fendril {

struct SiteConfig;

inline const std::string SEVERITY_BLOCKING = "blocking";
inline const std::string SEVERITY_ALERT = "alert";
inline const std::string SEVERITY_WARNING = "warning";

inline const std::vector<std::string> VALIDATION_COLUMNS = {"level", "code", "entity", "identifier", "field", "message"};

struct ValidationIssue {
  std::string severity;
  std::string code;
  std::string entity;
  std::string identifier;
  std::string field;
  std::string message;
  bool operator==(const ValidationIssue&) const = default;
};

struct ValidationReport {
  std::vector<ValidationIssue> issues;

  std::vector<ValidationIssue> blocking_issues() const { return of_severity(SEVERITY_BLOCKING); }
  std::vector<ValidationIssue> alerts() const { return of_severity(SEVERITY_ALERT); }
  std::vector<ValidationIssue> warnings() const { return of_severity(SEVERITY_WARNING); }
  bool has_blocking_issues() const { return !blocking_issues().empty(); }
  bool has_alerts() const { return !alerts().empty(); }

 private:
  std::vector<ValidationIssue> of_severity(const std::string& severity) const;
};

// "title" alone, or "title: CODE - message (+ N autre(s))".
std::string _error_summary(const std::vector<ValidationIssue>& issues, const std::string& title);

class ValidationBlockingError : public std::runtime_error {
 public:
  explicit ValidationBlockingError(ValidationReport report);
  const ValidationReport report;
};

class ValidationAlertError : public std::runtime_error {
 public:
  explicit ValidationAlertError(ValidationReport report);
  const ValidationReport report;
};

std::string format_validation_summary(const ValidationReport& report);
// UTF-8 without BOM, CR LF line ends; file-system errors reach the caller.
void write_validation_csv(const ValidationReport& report, const std::filesystem::path& path);

struct ValidationInputs {
  const core::Table* books = nullptr;
  const SiteConfig* cfg = nullptr;
  const core::Table* pages = nullptr;
  const core::Table* collections = nullptr;
  const core::Table* revues = nullptr;
  const core::Table* contacts = nullptr;
  const core::Table* actualites = nullptr;
  std::optional<std::filesystem::path> excel_path;
  std::optional<std::filesystem::path> out_dir;
  std::optional<std::filesystem::path> covers_dir;
};

// Runs every check in order; never changes the tables and never fails on data.
ValidationReport validate_site_data(const ValidationInputs& in);

}  // namespace fendril
