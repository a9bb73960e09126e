/*
 * Splits a finding's short form into a row of texts and writes such rows as a CSV report. The
 * whole report is built in memory before the file is touched, and a file-system error on writing
 * comes out as a ReportError worded in French.
 */
#include "onix_validator/findings.h"

#include <fmt/format.h>

#include <cerrno>

#include "core/csv.h"
#include "core/files.h"
#include "core/regex.h"
#include "core/unicode.h"

namespace kalvet {

namespace {

// level - code - location - message. The message may span lines (a finding can quote a value
// with a line break): it is taken whole rather than losing the row's other fields.
const core::Regex& short_re() {
  // Only the message may contain hyphens: "ERROR - E1 - a.xml:3:7 - x - y" gives the message "x -
  // y". The pattern is compiled once, on first use.
  static const core::Regex re(R"(^(?P<level>\w+)\s*-\s*(?P<code>[^-]+?)\s*-\s*(?P<loc>[^-]+?)\s*-\s*(?P<msg>.*)$)",
                              core::Regex::DotAll);
  return re;
}

std::string trimmed(std::string_view s) { return core::unicode::trim(s); }

// What went wrong, in the words the user reads.
std::string french_cause(const std::error_code& ec) {
  switch (ec.value()) {
    case EACCES:
    case EPERM:
      return "accès refusé";
    case ENOENT:
      return "dossier introuvable";
    case ENOTDIR:
      return "un élément du chemin n'est pas un dossier";
    case EISDIR:
      return "ce chemin est un dossier";
    case ENOSPC:
      return "plus de place sur le disque";
    case EROFS:
      return "support en lecture seule";
    case ENAMETOOLONG:
      return "nom de fichier trop long";
    default:
      return ec.message();
  }
}

}  // namespace

ErrRow parse_short(std::string_view short_form, const std::string& fallback_file) {
  const std::string s = trimmed(short_form);
  auto m = short_re().search(s);
  if (!m) return ErrRow{.file = fallback_file, .message = s};
  ErrRow row{.level = trimmed(m->group(1)), .code = trimmed(m->group(2)), .message = trimmed(m->group(4))};
  const std::string loc = trimmed(m->group(3));
  const std::size_t last = loc.rfind(':');
  // A colon at position 0 has nothing before it, and last - 1 would wrap round and search the
  // whole text again.
  const std::size_t before = last == std::string::npos || last == 0 ? std::string::npos : loc.rfind(':', last - 1);
  if (before != std::string::npos) {
    row.file = loc.substr(0, before);
    row.line = loc.substr(before + 1, last - before - 1);
    row.col = loc.substr(last + 1);
  } else {
    row.file = loc;
  }
  // A location of ":3:7" leaves the file empty; the fallback fills it while line and column stay.
  if (row.file.empty()) row.file = fallback_file;
  return row;
}

std::string findings_csv(const std::vector<ErrRow>& rows) {
  std::string csv = core::csv_line({"level", "code", "file", "line", "col", "message"});
  for (const ErrRow& r : rows) csv += core::csv_line({r.level, r.code, r.file, r.line, r.col, r.message});
  return csv;
}

void write_findings_csv(const std::filesystem::path& path, const std::vector<ErrRow>& rows) {
  try {
    core::write_file(path, findings_csv(rows));
  } catch (const std::filesystem::filesystem_error& e) {
    // The exception may name another path than the report, such as a folder on the way; that one
    // is shown when present.
    const std::filesystem::path& where = e.path1().empty() ? path : e.path1();
    throw ReportError(fmt::format("{} : {}", where.string(), french_cause(e.code())));
  }
}

}  // namespace kalvet
