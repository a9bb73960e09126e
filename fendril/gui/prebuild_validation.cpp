/*
 * Loads the workbook once, validates it and, if nothing blocks, adds the slug comparison to the
 * same report; a separate read fetches new_months.
 */
#include "fendril/gui/prebuild_validation.h"

#include "fendril/gui/ftp_check.h"
#include "fendril/pipeline/orchestrator.h"
#include "fendril/workbook/excel_data.h"
#include "xlsx/workbook.h"

namespace fendril {

namespace fs = std::filesystem;

PrebuildValidation validate_before_build(const fs::path& excel, const fs::path& out_dir,
                                         const std::optional<fs::path>& covers) {
  const xlsx::Workbook wb = xlsx::Workbook::open(excel);
  const LoadedSite site = load_site(wb);
  // Copied because the validation and the comparison below still read site.
  PrebuildValidation out{.books = site.books};
  out.report = validate_loaded_site(site, excel, out_dir, covers);
  // An empty slug_changes here means not compared, rather than unchanged.
  if (out.report.has_blocking_issues()) return out;
  const auto comparison = compare_published_book_slugs(out_dir / "catalogue.json", &site.books);
  for (auto& issue : published_slug_issues(comparison)) out.report.issues.push_back(std::move(issue));
  out.slug_changes = comparison.changes;
  return out;
}

int configured_new_months(const fs::path& excel) {
  try {
    return read_cfg_from_excel(excel).new_months;
  } catch (const std::exception&) {
    // The caller cannot tell this fallback from a configured 6.
    return 6;
  }
}

}  // namespace fendril
