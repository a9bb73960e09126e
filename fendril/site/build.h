#pragma once
// Page builders: every HTML page and data file of the generated site, written into out_dir
// (the staging folder during a build). Book and editorial rows are rows of the loaders' tables.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/cell.h"
#include "core/table.h"
#include "fendril/site/seo.h"

namespace fendril {

struct SiteConfig;
struct PublishedPage;
using SlugMap = std::map<std::string, std::string>;

// ---- Search-engine records and files ----

PageSeo _generic_page_seo(const SiteConfig& cfg, const std::filesystem::path& out_dir, std::string_view public_path,
                          std::string_view description);
PageSeo _home_page_seo(const SiteConfig& cfg, const std::filesystem::path& out_dir);
// Écrit les fichiers SEO issus des pages réellement construites dans le staging.
void build_seo_files(const SiteConfig& cfg, const std::filesystem::path& out_dir);

// ---- Cards, catalogue data and listing pages ----

using DataAttributes = std::vector<std::pair<std::string, std::string>>;

struct CardOptions {
  std::string extra_classes;
  DataAttributes data_attributes;
  bool lazy_cover = false;
  bool show_excerpt = false;
  // When given, a cover missing from this set is not shown.
  const std::set<std::string>* available_covers = nullptr;
};

std::string _book_card_html(const core::Table& books, std::size_t row, std::string_view rel_prefix,
                            const SiteConfig& cfg, const CardOptions& options = {});
std::string _progressive_cards_html(const std::vector<std::string>& cards, std::string_view empty_message);

std::string _catalogue_year_value(const core::Cell& value);
DataAttributes _catalogue_card_data(const core::Table& books, std::size_t row);
std::string _catalogue_options(const std::vector<std::string>& values, std::string_view placeholder);
// Numeric years first (newest first when sorted descending), then other texts.
using YearSortKey = std::tuple<int, long long, std::string>;
YearSortKey _catalogue_year_sort_key(std::string_view year);

void build_catalogue_json(const core::Table& books, const std::filesystem::path& out_dir);
void build_home(const SiteConfig& cfg, const core::Table& books, const std::filesystem::path& out_dir);
void build_catalogue_page(const SiteConfig& cfg, const core::Table& books, const std::filesystem::path& out_dir);
void build_new_titles(const SiteConfig& cfg, const core::Table& recent, const std::filesystem::path& out_dir,
                      int new_months);
void build_upcoming_page(const SiteConfig& cfg, const core::Table& upcoming, const std::filesystem::path& out_dir);

// Copies only files that are missing or look different (size, older time stamp); never deletes.
void copy_covers(const std::optional<std::filesystem::path>& covers_dir, const std::filesystem::path& out_dir);
void copy_declared_assets(const std::filesystem::path& excel_path, const std::filesystem::path& out_dir,
                          const SiteConfig& cfg);

// ---- Book pages ----

// pages_done(done, total) is called after each page, one call at a time, from the writing threads.
using PageProgress = std::function<void(std::size_t done, std::size_t total)>;
void build_book_pages(const SiteConfig& cfg, const core::Table& books, const std::filesystem::path& out_dir,
                      const SlugMap* revue_slugs = nullptr, const SlugMap* collection_slugs = nullptr,
                      const PageProgress& pages_done = {});

// ---- Collections, journals, free pages, contacts ----

// Free-page slug -> menu key; any other slug uses "home".
extern const std::map<std::string, std::string> KEY_BY_SLUG;

// The free pages build_pages writes from these rows, in sheet order (what SiteConfig::published_pages holds).
std::vector<PublishedPage> published_free_pages(const core::Table& pages);

void build_collections(const SiteConfig& cfg, const core::Table& books, const core::Table& collections,
                       const std::filesystem::path& out_dir);
void build_revues(const SiteConfig& cfg, const core::Table& books, const core::Table& revues,
                  const std::filesystem::path& out_dir);
void build_pages(const SiteConfig& cfg, const core::Table& pages, const core::Table& contacts,
                 const std::filesystem::path& out_dir);
void build_contacts(const SiteConfig& cfg, const core::Table& contacts, const std::filesystem::path& out_dir);
// Runs the validation rules on the books alone and writes their report as validation.csv.
void build_validation_report(const core::Table& books, const std::filesystem::path& out_dir);

// ---- News feed and news page ----

// Writes actualites.json; no table (or an empty one) gives "[]".
void build_actualites_json(const core::Table* actualites, const std::filesystem::path& out_dir,
                           const core::Table* books = nullptr, std::size_t max_items = 10);
// Reads the feed just written and writes actualites.html.
void build_actualites_page(const SiteConfig& cfg, const std::filesystem::path& out_dir);

}  // namespace fendril
