#pragma once
// The window's own check of the workbook before a build: the same loading and validation as the
// build, and the comparison with the published catalogue when nothing blocks. Writes nothing.
#include <filesystem>
#include <optional>
#include <vector>

#include "core/table.h"
#include "fendril/site/published_slugs.h"
#include "fendril/validation/validation.h"

namespace fendril {

struct PrebuildValidation {
  core::Table books;
  // With the published-slug issues appended when there is no blocking issue.
  ValidationReport report;
  // The comparison's slug changes; none when blocking issues prevented the comparison.
  std::vector<SlugChange> slug_changes;
};

// Reader, loader and file-system errors reach the caller.
PrebuildValidation validate_before_build(const std::filesystem::path& excel, const std::filesystem::path& out_dir,
                                         const std::optional<std::filesystem::path>& covers);

// The configuration's new_months; 6 when the workbook's configuration cannot be read.
int configured_new_months(const std::filesystem::path& excel);

}  // namespace fendril
