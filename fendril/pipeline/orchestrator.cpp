/*
 * Builds the site from a workbook. build_site loads and validates the sheets, locks the output
 * folder, compares slugs with the published catalogue, then either refreshes the check files or
 * fills a staging folder through _generate_site_into and commits it, with FTP publishing last.
 * Blocking issues stop it before the lock. AVAILABLE_COVERS and COVER_SIZES are state that
 * outlives a build, so a full build sets both again before it writes the pages. Progress goes out
 * through StageScope objects over a ShieldedObserver.
 */
#include "fendril/pipeline/orchestrator.h"
#include "fendril/pipeline/orchestrator_internal.h"
#include "fendril/site/cover_thumbnails.h"

#include <ctime>
#include <set>

#include "core/os.h"
#include "fendril/site/build.h"
#include "fendril/workbook/excel_data.h"
#include "fendril/pipeline/output_folder_guard.h"
#include "fendril/pipeline/output_folder_lock.h"
#include "fendril/pipeline/output_transaction.h"
#include "fendril/site/published_slugs.h"
#include "fendril/workbook/utils.h"
#include "xlsx/workbook.h"

namespace fendril {

namespace fs = std::filesystem;

namespace {

// tm counts years from 1900 and months from 0: 124, 1 and 29 give 2024-02-29.
core::Date local_today() {
  const std::tm tm = core::os::local_time();
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// Passes each call on, so that a failing display never stops a build.
class ShieldedObserver : public BuildObserver {
 public:
  explicit ShieldedObserver(BuildObserver* inner) : inner_(inner) {}
  void stage_started(BuildStage stage, std::size_t items) override {
    shielded([&] { inner_->stage_started(stage, items); });
  }
  void stage_ended(BuildStage stage) override {
    shielded([&] { inner_->stage_ended(stage); });
  }
  void pages_written(std::size_t done, std::size_t total) override {
    shielded([&] { inner_->pages_written(done, total); });
  }
  void warning(const BuildWarning& warning) override {
    shielded([&] { inner_->warning(warning); });
  }
  void ftp_event(FtpEventType type, const FtpEvent& event) override {
    shielded([&] { inner_->ftp_event(type, event); });
  }
  void log_line(Severity severity, const std::string& text) override {
    shielded([&] { inner_->log_line(severity, text); });
  }

 private:
  // Tests inner_ before running the call, so a null observer is never dereferenced. Swallowing
  // every exception also matters to StageScope, whose destructor reports through here: an
  // exception leaving a destructor would terminate the process.
  template <class Call>
  void shielded(const Call& call) {
    if (!inner_) return;
    try {
      call();
    } catch (...) {
    }
  }
  BuildObserver* inner_;
};

// Tells the observer a stage started, and that it ended when the scope is left without an error.
class StageScope {
 public:
  StageScope(BuildObserver& observer, BuildStage stage, std::size_t items = 0)
      : observer_(observer), stage_(stage), errors_before_(std::uncaught_exceptions()) {
    observer_.stage_started(stage_, items);
  }
  // Compares with the count taken at construction rather than with zero, so a scope opened while
  // another exception is already unwinding still reports its normal end.
  ~StageScope() {
    if (std::uncaught_exceptions() == errors_before_) observer_.stage_ended(stage_);
  }
  StageScope(const StageScope&) = delete;
  StageScope& operator=(const StageScope&) = delete;

 private:
  BuildObserver& observer_;
  BuildStage stage_;
  int errors_before_;
};

core::Table select_rows(const core::Table& books, const std::vector<std::size_t>& rows) {
  core::Table out(books.columns());
  for (std::size_t r : rows) out.add_row(books.row(r));
  return out;
}

bool has_published_slug_alert(const ValidationReport& report) {
  for (const auto& a : report.alerts())
    if (PUBLISHED_SLUG_ALERT_CODES.count(a.code)) return true;
  return false;
}

}  // namespace

// Makes the upcoming and recent lists, and a home list that may repeat their books. With today at
// 2024-06-15 and a cutoff of 2024-03-15, a book dated on either day is recent, one dated
// 2024-06-16 is upcoming, and one dated 2024-03-14 is in neither.
BookSubsets _book_subsets(const core::Table& books, const core::Date& today, int new_months) {
  const core::Date cutoff = months_ago(today, new_months);
  std::vector<std::size_t> upcoming, recent, featured;
  const bool has_featured = books.has_column("home_featured");
  for (std::size_t r = 0; r < books.row_count(); ++r) {
    const core::Cell& d = books.at(r, "pub_date");
    // A cell of another kind, such as text, leaves this unset, and the book then counts as
    // upcoming.
    std::optional<core::Date> date;
    if (d.kind() == core::Cell::Kind::Date) date = d.as_date();
    if (d.kind() == core::Cell::Kind::DateTime) date = d.as_datetime().date();
    if (!date || *date > today) upcoming.push_back(r);
    if (date && *date >= cutoff && *date <= today) recent.push_back(r);
    if (has_featured && norm_bool(books.at(r, "home_featured"))) featured.push_back(r);
  }
  // Recent first, then featured; a book keeps its first place only.
  std::vector<std::size_t> home;
  // Keyed by slug, not by row: recent rows 4 and 7 followed by featured rows 7 and 2 give 4, 7, 2,
  // and of two rows sharing a slug only the first gets in.
  std::set<std::string> seen;
  for (const auto* list : {&recent, &featured})
    for (std::size_t r : *list)
      if (seen.insert(as_str(books.at(r, "slug"))).second) home.push_back(r);
  return {select_rows(books, upcoming), select_rows(books, recent), select_rows(books, home)};
}

// Fills target_dir, keeping only its assets/ and covers/ folders. Cleaning comes before the marker
// because it removes the other entries at the root, and the copies come before the covers are
// listed. Each StageScope ends its stage when its block closes, or stays silent if a step throws.
void _generate_site_into(const fs::path& target_dir, const fs::path& excel_path, const LoadedSite& site,
                         const std::optional<fs::path>& covers_dir, const std::optional<fs::path>& assets_dir,
                         const ValidationReport& report, BuildObserver& observer) {
  const SiteConfig& cfg = site.cfg;
  fs::create_directories(target_dir);
  clean_generated_output(target_dir);
  write_site_marker(target_dir);
  if (assets_dir) {
    StageScope stage(observer, BuildStage::CopyAssets);
    copy_assets_tree(*assets_dir, target_dir);
  }
  if (covers_dir) {
    StageScope stage(observer, BuildStage::CopyCovers);
    copy_covers(covers_dir, target_dir);
  }
  // Works from target_dir, after the copy, and not from covers_dir, which may not be given.
  AVAILABLE_COVERS = compute_available_covers(target_dir);
  // The caller's report is const, so cover warnings are added to this copy; they reach
  // validation.csv and the observer but not the report build_site returns.
  ValidationReport written_report = report;
  // Sizes from an earlier build in the same process would otherwise remain when this one has no
  // covers.
  COVER_SIZES.clear();
  if (!AVAILABLE_COVERS.empty()) {
    // Part of the covers' stage: the thumbnails are made from the covers just copied.
    const CoverThumbnailResult thumbnails = make_cover_thumbnails(target_dir, AVAILABLE_COVERS);
    COVER_SIZES = thumbnails.sizes;
    for (const std::string& name : thumbnails.unreadable) {
      observer.warning({"CoverUnreadableWarning", "Couverture illisible, publiée telle quelle sans vignette : " + name});
      written_report.issues.push_back({SEVERITY_WARNING, "COVER_UNREADABLE", "cover", name, "cover_file",
                                       "Couverture illisible par la bibliotheque d'images : publiee telle quelle, sans vignette."});
    }
  }
  {
    StageScope stage(observer, BuildStage::WriteCatalogueJson);
    build_catalogue_json(site.books, target_dir);
    copy_declared_assets(excel_path, target_dir, cfg);
    if (!site.actualites.empty()) copy_actualites_images(excel_path, target_dir, site.actualites);
  }
  {
    StageScope stage(observer, BuildStage::WriteNews);
    build_actualites_json(&site.actualites, target_dir, &site.books, 10);
    build_actualites_page(cfg, target_dir);
    write_validation_csv(written_report, target_dir / "validation.csv");
  }
  {
    const BookSubsets subsets = _book_subsets(site.books, local_today(), cfg.new_months);
    StageScope stage(observer, BuildStage::WriteListings);
    build_pages(cfg, site.pages, site.contacts, target_dir);
    build_home(cfg, subsets.home_books, target_dir);
    build_catalogue_page(cfg, site.books, target_dir);
    build_new_titles(cfg, subsets.recent, target_dir, cfg.new_months);
    build_upcoming_page(cfg, subsets.upcoming, target_dir);
  }
  {
    StageScope stage(observer, BuildStage::WriteBookPages, site.books.row_count());
    const SlugMap revue_slugs = build_revue_slug_map(site.revues);
    const SlugMap collection_slugs = build_collection_slug_map(site.collections, &site.books);
    build_book_pages(cfg, site.books, target_dir, &revue_slugs, &collection_slugs,
                     [&](std::size_t done, std::size_t total) { observer.pages_written(done, total); });
  }
  {
    StageScope stage(observer, BuildStage::WriteSections);
    build_collections(cfg, site.books, site.collections, target_dir);
    build_revues(cfg, site.books, site.revues, target_dir);
  }
  // Not in a block of its own: the stage ends when the function returns.
  StageScope stage(observer, BuildStage::WriteSeoFiles);
  build_seo_files(cfg, target_dir);
}

// The configuration is loaded first because it names the sheets that most later loaders read.
// published_pages goes back into cfg once the pages are loaded, so that the page builders, which
// receive cfg, can use it.
LoadedSite load_site(const xlsx::Workbook& wb, std::optional<int> new_months) {
  LoadedSite site;
  site.cfg = load_config(wb, "CONFIG");
  if (new_months) site.cfg.new_months = *new_months;
  const std::string books_sheet = detect_books_sheet(wb, site.cfg.books_sheet);
  site.books = load_books(wb, books_sheet);
  site.pages = load_pages(wb, site.cfg.pages_sheet);
  site.cfg.published_pages = published_free_pages(site.pages);
  site.collections = load_collections(wb, site.cfg.collections_sheet);
  site.revues = load_revues(wb, site.cfg.revues_sheet);
  site.contacts = load_contacts(wb, site.cfg.contacts_sheet);
  site.actualites = load_actualites(wb);
  return site;
}

// Passes pointers to the tables in site, so site must stay alive during the call.
ValidationReport validate_loaded_site(const LoadedSite& site, const fs::path& excel_path, const fs::path& out_dir,
                                      const std::optional<fs::path>& covers_dir) {
  return validate_site_data({.books = &site.books,
                             .cfg = &site.cfg,
                             .pages = &site.pages,
                             .collections = &site.collections,
                             .revues = &site.revues,
                             .contacts = &site.contacts,
                             .actualites = &site.actualites,
                             .excel_path = excel_path,
                             .out_dir = out_dir,
                             .covers_dir = covers_dir});
}

ValidationReport build_site(const fs::path& excel_path, const fs::path& out_dir, const BuildOptions& options) {
  ShieldedObserver observer(options.observer);
  // Optional so that a stage can end at a chosen line without a block around variables needed
  // later. If a step throws, unwinding destroys the scope and stage_ended is not sent.
  std::optional<StageScope> stage;
  stage.emplace(observer, BuildStage::ReadWorkbook);
  const xlsx::Workbook wb = xlsx::Workbook::open(excel_path);
  std::optional<fs::path> assets_dir;
  if (options.assets_dir && !options.assets_dir->empty())
    assets_dir = validate_assets_source(options.assets_dir, out_dir);
  check_output_folder(out_dir, excel_path, options.covers_dir);
  // An interrupted build takes its temporary folders with it; a killed one leaves them to the next build,
  // which removes them once it holds the folder.
  core::os::install_interrupt_cleanup();

  const LoadedSite site = load_site(wb, options.new_months);

  stage.reset();
  stage.emplace(observer, BuildStage::Validate);
  ValidationReport report = validate_loaded_site(site, excel_path, out_dir, options.covers_dir);
  // force_alerts has no say here: blocking issues stop the build whatever the options.
  if (report.has_blocking_issues()) throw ValidationBlockingError(report);
  // Nothing is written before this point; from here on, the folder is ours alone.
  const OutputFolderLock lock(out_dir);
  remove_stale_siblings(out_dir);

  // Must read the old catalogue.json before either path below replaces it. The issues found join
  // the report after the blocking test, so only the alert test that follows can stop the build for
  // them.
  const auto comparison = compare_published_book_slugs(out_dir / "catalogue.json", &site.books);
  for (auto& issue : published_slug_issues(comparison)) report.issues.push_back(std::move(issue));

  if (report.has_alerts() && !options.force_alerts) {
    // A slug alert throws without writing validation.csv; the other alerts save it in the output
    // folder first, so the user can look them up.
    if (has_published_slug_alert(report)) throw ValidationAlertError(report);
    fs::create_directories(out_dir);
    write_site_marker(out_dir);
    write_validation_csv(report, out_dir / "validation.csv");
    throw ValidationAlertError(report);
  }

  // Writes straight into out_dir without staging, refreshing the catalogue and the report only,
  // and returns before publishing even when publish is set.
  if (options.validate_only) {
    fs::create_directories(out_dir);
    write_site_marker(out_dir);
    AVAILABLE_COVERS = compute_available_covers(out_dir);
    remove_legacy_asset_json(out_dir);
    build_catalogue_json(site.books, out_dir);
    write_validation_csv(report, out_dir / "validation.csv");
    return report;
  }
  stage.reset();

  {
    StageScope compose(observer, BuildStage::Compose);
    // Only assets/ and covers/ persist between generations, so only they seed the staging folder.
    staged_output(
        out_dir,
        [&](StagedOutput& tx) {
          // If generation throws, commit is never reached and the stages open at that point are
          // not reported as ended.
          _generate_site_into(tx.staging_dir(), excel_path, site, options.covers_dir, assets_dir, report, observer);
          StageScope swap(observer, BuildStage::SwapOutput);
          // The user has the new site as soon as it is in place; the old one goes in the background.
          tx.remove_backup_in_background();
          tx.commit();
        },
        std::set<std::string>{"assets", "covers"}, core::real_file_ops(),
        [&](const std::string& message) { observer.warning({"OutputBackupCleanupWarning", message}); });
  }

  // Uploads from out_dir once the swap is done; an error here reaches the caller but leaves the
  // new site in place locally.
  if (options.publish) {
    StageScope publish(observer, BuildStage::PublishFtp);
    publish_ftp_observed(site.cfg, out_dir, options.ftp_tls, observer);
  }
  return report;
}

}  // namespace fendril
