#pragma once
// What the pipeline's own files share beyond orchestrator.h: path resolution for the command line,
// the output folder guard and the assets rules, and the steps of a build that its tests reach.
#include <filesystem>
#include <optional>

#include "core/cell.h"
#include "fendril/pipeline/orchestrator.h"

namespace fendril {

// "~" expanded, made absolute, links resolved; the path need not exist.
std::filesystem::path _resolve_path(const std::filesystem::path& path);
// True when child equals parent or lies below it, by path components (resolve both first).
bool _is_relative_to(const std::filesystem::path& child, const std::filesystem::path& parent);

void _generate_site_into(const std::filesystem::path& target_dir, const std::filesystem::path& excel_path,
                         const LoadedSite& site, const std::optional<std::filesystem::path>& covers_dir,
                         const std::optional<std::filesystem::path>& assets_dir, const ValidationReport& report,
                         BuildObserver& observer);

// The book subsets of the listing pages, each in table order.
struct BookSubsets {
  core::Table upcoming;
  core::Table recent;
  core::Table home_books;
};
BookSubsets _book_subsets(const core::Table& books, const core::Date& today, int new_months);

}  // namespace fendril
