#pragma once
// Stability of book URLs across publications: the workbook's slugs against the previous catalogue.json.
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/table.h"
#include "fendril/validation/validation.h"

namespace fendril {

struct SlugChange {
  std::string id13;
  std::string title;
  std::string published_slug;
  std::string current_slug;
  std::string recommended_slug;
};

struct PublishedSlugProblem {
  std::string code;
  std::string identifier;
  std::string message;
};

struct PublishedSlugComparison {
  std::vector<SlugChange> changes;
  std::vector<PublishedSlugProblem> problems;
};

inline const std::set<std::string> PUBLISHED_SLUG_ALERT_CODES = {
    "BOOK_SLUG_CHANGED", "PUBLISHED_CATALOGUE_UNREADABLE", "PUBLISHED_CATALOGUE_AMBIGUOUS_ID13",
    "PUBLISHED_BOOK_SLUG_MISSING"};

// What the comparison needs of one book of the previous catalogue.json (absent when not there).
struct PublishedRecord {
  core::Cell id13;
  core::Cell slug;
};

std::pair<std::vector<PublishedRecord>, std::vector<PublishedSlugProblem>> _load_previous_catalogue(
    const std::filesystem::path& path);
PublishedSlugComparison compare_published_book_slugs(const std::filesystem::path& previous_catalogue_path,
                                                     const core::Table* books);
std::vector<ValidationIssue> published_slug_issues(const PublishedSlugComparison& comparison);
std::string slug_correction_text(const std::vector<SlugChange>& changes);

}  // namespace fendril
