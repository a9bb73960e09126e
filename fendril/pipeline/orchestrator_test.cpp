/*
 * Runs whole builds on a small generated workbook and checks the resulting folders, the order of
 * the observer's calls and the selection of books for the listing pages. Most build tests first
 * lay out a previous site by hand or with a first build, then build over it and look at what was
 * replaced, kept or left untouched. Old trees are removed in the background, so tests that replace
 * a site wait for that removal before their temporary folder goes away.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "fendril/pipeline/background_removal.h"
#include "fendril/pipeline/orchestrator.h"
#include "fendril/pipeline/orchestrator_internal.h"
#include "fendril/pipeline/output_folder_guard.h"
#include "fendril/workbook/utils.h"
#include "tests/support/test_support.h"
#include "xlsx/test_workbooks.h"

namespace fs = std::filesystem;
using namespace fendril;
using core::Cell;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

namespace {

// Builds a table with only the columns the subsets need. With with_featured false the
// home_featured column is absent rather than empty, and the third member of each row is ignored.
core::Table dated_books(const std::vector<std::tuple<const char*, std::optional<core::Date>, bool>>& rows,
                        bool with_featured = true) {
  core::Table t(with_featured ? std::vector<std::string>{"slug", "pub_date", "home_featured"}
                              : std::vector<std::string>{"slug", "pub_date"});
  for (const auto& [slug, date, featured] : rows) {
    core::Table::Row r{Cell::text(slug), date ? Cell::date(*date) : Cell::missing_date()};
    if (with_featured) r.push_back(featured ? Cell::text("oui") : Cell());
    t.add_row(r);
  }
  return t;
}

// Keeps the table's order, so comparing the result checks the order of the books as well as their
// choice.
std::vector<std::string> slugs(const core::Table& t) {
  std::vector<std::string> out;
  for (std::size_t r = 0; r < t.row_count(); ++r) out.push_back(as_str(t.at(r, "slug")));
  return out;
}

// A minimal workbook: a catalogue of two books and, optionally, a CONFIG sheet.
void write_workbook(const fs::path& path) {
  xlsx::testing::XlsxWriter w(path);
  lxw_worksheet* ws = w.sheet("Master_Site");
  const char* headers[] = {"slug", "id13", "titre_norm", "date_parution_norm", "Description courte", "cover_file"};
  for (int c = 0; c < 6; ++c) worksheet_write_string(ws, 0, c, headers[c], nullptr);
  // Other tests depend on these two rows: StageRecorder expects a total of two pages, and
  // AlertsStopOnlyWhenNotForced repeats the id13 values and expects exactly one alert. A row added
  // or made invalid here would break them.
  const char* rows[][6] = {{"premier", "9782753500010", "Premier livre", "2020-01-15", "Résumé", "a.jpg"},
                           {"second", "9782753500027", "Second livre", "2021-03-01", "Résumé", "b.jpg"}};
  // Row 0 holds the headers, so book r goes to row r + 1.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 6; ++c) worksheet_write_string(ws, r + 1, c, rows[r][c], nullptr);
  lxw_worksheet* cfg = w.sheet("CONFIG");
  worksheet_write_string(cfg, 0, 0, "key", nullptr);
  worksheet_write_string(cfg, 0, 1, "value", nullptr);
  worksheet_write_string(cfg, 1, 0, "site_url", nullptr);
  worksheet_write_string(cfg, 1, 1, "https://editions.example.org", nullptr);
  w.close();
}

// Stages as "+text" when started and "-text" when ended, and the page counts.
struct StageRecorder : BuildObserver {
  std::vector<std::string> lines;
  std::vector<std::size_t> pages_done;
  // stage_ended receives no item count, so the one given at the start is kept here to rebuild the
  // same text, such as "(2)" for the book pages.
  std::map<BuildStage, std::size_t> items_of;
  void stage_started(BuildStage stage, std::size_t items) override {
    items_of[stage] = items;
    lines.push_back("+" + stage_text(stage, items));
  }
  void stage_ended(BuildStage stage) override { lines.push_back("-" + stage_text(stage, items_of[stage])); }
  void pages_written(std::size_t done, std::size_t total) override {
    // Two is the number of books in write_workbook.
    EXPECT_EQ(total, 2u);
    pages_done.push_back(done);
  }
};

// A display that fails at every call.
struct ThrowingObserver : BuildObserver {
  // The three overrides throw, so a build survives this observer only if it contains the exception
  // at each kind of call.
  void stage_started(BuildStage, std::size_t) override { throw std::runtime_error("affichage"); }
  void stage_ended(BuildStage) override { throw std::runtime_error("affichage"); }
  void pages_written(std::size_t, std::size_t) override { throw std::runtime_error("affichage"); }
};

}  // namespace

TEST(BookSubsets, UpcomingRecentAndHomeBooks) {
  // Chosen for the end of the month: six months earlier would be 31 February, which does not
  // exist, so the threshold falls back to 28 February 2026. That day still counts as recent, while
  // the 27th is too old.
  const core::Date today{2026, 8, 31};
  auto books = dated_books({{"sans-date", std::nullopt, false},
                            {"demain", core::Date{2026, 9, 1}, false},
                            {"aujourdhui", today, false},
                            {"au-seuil", core::Date{2026, 2, 28}, true},  // six months before 31 August
                            {"trop-vieux", core::Date{2026, 2, 27}, true},
                            {"vieux-vedette", core::Date{2019, 1, 1}, true}});
  auto s = _book_subsets(books, today, 6);
  // A book without a date counts as upcoming. One dated today is already out and belongs to the
  // recent books.
  EXPECT_EQ(slugs(s.upcoming), (std::vector<std::string>{"sans-date", "demain"}));
  EXPECT_EQ(slugs(s.recent), (std::vector<std::string>{"aujourdhui", "au-seuil"}));
  // Featured books follow the recent ones; a recent featured book keeps its recent place only.
  EXPECT_EQ(slugs(s.home_books), (std::vector<std::string>{"aujourdhui", "au-seuil", "trop-vieux", "vieux-vedette"}));
  EXPECT_EQ(s.home_books.columns(), books.columns());

  // Three months before 31 August is 31 May, so the book of 28 February is no longer recent.
  auto narrow = _book_subsets(books, today, 3);
  EXPECT_EQ(slugs(narrow.recent), std::vector<std::string>{"aujourdhui"});
  // Without a home_featured column the home page falls back on the recent books alone, and its
  // absence is not an error.
  auto no_flag = _book_subsets(dated_books({{"a", today, true}}, false), today, 6);
  EXPECT_EQ(slugs(no_flag.home_books), std::vector<std::string>{"a"});
}

TEST(BuildSite, FullGenerationKeepsAssetsAndCoversAndReplacesTheRest) {
  TempDir tmp;
  write_workbook(tmp / "catalogue.xlsx");
  // Only the first book gets its cover. b.jpg is missing on purpose and gives the
  // BOOK_COVER_NOT_FOUND line checked at the end.
  write_file(tmp / "covers/a.jpg", "jpg");
  const fs::path out = tmp / "site";
  write_file(out / SITE_MARKER_FILE, "");  // a previous site of ours
  write_file(out / "ancienne-page.html", "old");
  write_file(out / "assets/perso.pdf", "mine");
  StageRecorder seen;
  auto report = build_site(tmp / "catalogue.xlsx", out, {.covers_dir = tmp / "covers", .observer = &seen});
  EXPECT_EQ(seen.pages_done, (std::vector<std::size_t>{1, 2}));
  // The generation stage encloses the others: it starts before the covers are copied and ends
  // last, after the previous site has been replaced. No assets folder is given, so no stage for
  // copying assets appears.
  EXPECT_EQ(seen.lines, (std::vector<std::string>{
                            "+Lecture du classeur…", "-Lecture du classeur…", "+Validation des données…",
                            "-Validation des données…", "+Génération du site dans un dossier temporaire…",
                            "+Copie des couvertures…", "-Copie des couvertures…", "+Écriture de catalogue.json…",
                            "-Écriture de catalogue.json…", "+Écriture des actualités…", "-Écriture des actualités…",
                            "+Écriture des pages libres et des listes…", "-Écriture des pages libres et des listes…",
                            "+Écriture des pages livres (2)…", "-Écriture des pages livres (2)…",
                            "+Écriture des collections et des revues…", "-Écriture des collections et des revues…",
                            "+Écriture du sitemap et de robots.txt…", "-Écriture du sitemap et de robots.txt…",
                            "+Remplacement du site précédent…", "-Remplacement du site précédent…",
                            "-Génération du site dans un dossier temporaire…"}));
  EXPECT_FALSE(report.has_blocking_issues());
  EXPECT_FALSE(fs::exists(out / "ancienne-page.html"));
  // This file comes from the previous site and from no source folder, so it survives only because
  // the old assets are carried over.
  EXPECT_EQ(read_file(out / "assets/perso.pdf"), "mine");
  EXPECT_EQ(read_file(out / "covers/a.jpg"), "jpg");
  for (const char* page : {"index.html", "catalogue.html", "nouveautes.html", "a-paraitre.html", "actualites.html",
                           "actualites.json", "catalogue.json", "validation.csv", "sitemap.xml", "robots.txt",
                           "livres/premier.html", "livres/second.html"})
    EXPECT_TRUE(fs::is_regular_file(out / page)) << page;
  // The news sheet is missing: the feed is still written, empty.
  EXPECT_EQ(read_file(out / "actualites.json").find('{'), std::string::npos);
  // The one missing cover is reported in the site's own report.
  EXPECT_NE(read_file(out / "validation.csv").find("BOOK_COVER_NOT_FOUND"), std::string::npos);
  // The replaced site may still be being deleted inside tmp, so this wait has to come before tmp
  // is destroyed.
  wait_for_background_removals();
}

TEST(BuildSite, ValidationOnlyWritesTheTwoCheckFilesAndDropsLegacyJson) {
  TempDir tmp;
  write_workbook(tmp / "catalogue.xlsx");
  const fs::path out = tmp / "site";
  write_file(out / SITE_MARKER_FILE, "");
  write_file(out / "index.html", "previous site");
  write_file(out / "assets/catalogue.json", "legacy");
  // The existing index.html must come through unchanged, so this mode cannot replace the folder as
  // a full build does. It still removes the old JSON from assets/.
  build_site(tmp / "catalogue.xlsx", out, {.validate_only = true});
  EXPECT_EQ(read_file(out / "index.html"), "previous site");
  EXPECT_FALSE(fs::exists(out / "assets/catalogue.json"));
  EXPECT_TRUE(fs::exists(out / "catalogue.json"));
  EXPECT_TRUE(fs::exists(out / "validation.csv"));
  EXPECT_FALSE(fs::exists(out / "livres"));
}

TEST(BuildSite, AFileNamedCoversStopsTheBuildAndLeavesTheSiteUntouched) {
  TempDir tmp;
  write_workbook(tmp / "catalogue.xlsx");
  const fs::path out = tmp / "site";
  write_file(out / SITE_MARKER_FILE, "");
  write_file(out / "index.html", "previous site");
  // A plain file where the covers folder belongs makes the staging preparation fail, which happens
  // before the old site is replaced.
  write_file(out / "covers", "not a folder");
  StageRecorder seen;
  try {
    build_site(tmp / "catalogue.xlsx", out, {.observer = &seen});
    FAIL() << "expected the staging preparation to fail";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("existe mais n'est pas un dossier. Impossible de préparer le dossier de sortie."),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(read_file(out / "index.html"), "previous site");
  EXPECT_EQ(read_file(out / "covers"), "not a folder");
  // The temporary names looked for start with ".site.", after the output folder "site". The lock
  // file has the same prefix and must be excluded by its full name.
  for (const auto& e : fs::directory_iterator(tmp.path()))  // no temporary folder left; the lock file stays
    if (e.path().filename() != ".site.lock") EXPECT_FALSE(e.path().filename().string().starts_with(".site.")) << e.path();
  // The stage that failed is not told as ended.
  ASSERT_FALSE(seen.lines.empty());
  // A start without its matching end is how an observer sees that a stage failed.
  EXPECT_EQ(seen.lines.back(), "+Génération du site dans un dossier temporaire…");
}

TEST(BuildSite, AFailingDisplayDoesNotStopTheBuild) {
  TempDir tmp;
  write_workbook(tmp / "catalogue.xlsx");
  ThrowingObserver display;
  // The book page checked next is written well after the first stage calls, so finding it shows
  // that the exceptions thrown by the display did not end the build.
  build_site(tmp / "catalogue.xlsx", tmp / "site", {.observer = &display});
  EXPECT_TRUE(fs::is_regular_file(tmp / "site/livres/premier.html"));
}

TEST(BuildSite, AlertsStopOnlyWhenNotForced) {
  TempDir tmp;
  write_workbook(tmp / "catalogue.xlsx");
  const fs::path out = tmp / "site";
  // A first complete build leaves a site that matches the workbook, so the slug edited below is
  // the only difference.
  build_site(tmp / "catalogue.xlsx", out);
  // A changed slug: published-slug alerts write nothing at all.
  write_file(out / "catalogue.json",
             R"([{"id13": "9782753500010", "slug": "ancien-slug"}, {"id13": "9782753500027", "slug": "second"}])");
  // Removed so that its absence after the refused build proves that no report was written.
  fs::remove(out / "validation.csv");
  try {
    // Must be stated because forcing is the default of BuildOptions.
    build_site(tmp / "catalogue.xlsx", out, {.force_alerts = false});
    FAIL() << "expected ValidationAlertError";
  } catch (const ValidationAlertError& e) {
    // An ASSERT, since the next line reads element 0 and must not run on an empty list. The second
    // book keeps its slug, hence a single alert.
    ASSERT_EQ(e.report.alerts().size(), 1u);
    EXPECT_EQ(e.report.alerts()[0].code, "BOOK_SLUG_CHANGED");
  }
  EXPECT_FALSE(fs::exists(out / "validation.csv"));
  // Forced (the default), the alert stays in the report and in the site's validation.csv.
  auto report = build_site(tmp / "catalogue.xlsx", out);
  EXPECT_TRUE(report.has_alerts());
  EXPECT_NE(read_file(out / "validation.csv").find("BOOK_SLUG_CHANGED"), std::string::npos);
  wait_for_background_removals();
}

// The staging folder starts with hard links to the old site's covers and assets: a rebuild must
// replace those files, never write through the links into the old site.
TEST(BuildSite, RebuildNeverWritesIntoTheOldSitesFiles) {
  TempDir tmp;
  write_workbook(tmp / "catalogue.xlsx");
  write_file(tmp / "covers/a.jpg", "old cover a");
  write_file(tmp / "covers/b.jpg", "cover b");
  write_file(tmp / "assets-src/logo.png", "old logo");
  const fs::path out = tmp / "site";
  // Both builds use the same options, so what differs in the second comes from the source files
  // changed in between.
  const BuildOptions options{.covers_dir = tmp / "covers", .assets_dir = tmp / "assets-src"};
  build_site(tmp / "catalogue.xlsx", out, options);
  wait_for_background_removals();

  // Links of our own keep the old site's files in sight after the old tree is gone.
  fs::create_hard_link(out / "covers/a.jpg", tmp / "kept-a.jpg");
  // Serves the opposite check to the other two links: b.jpg does not change, so after the rebuild
  // the site's cover must still be this very file, and not merely one with equal content.
  fs::create_hard_link(out / "covers/b.jpg", tmp / "kept-b.jpg");
  fs::create_hard_link(out / "assets/logo.png", tmp / "kept-logo.png");
  // A write through a shared link would change the kept file's time as well as its content, so
  // both are compared after the rebuild.
  const auto kept_a_time = fs::last_write_time(tmp / "kept-a.jpg");
  const auto kept_logo_time = fs::last_write_time(tmp / "kept-logo.png");
  // An hour ahead makes the sources clearly newer than the copies, whatever the precision of file
  // times. The logo needs it most: "old logo" and "new logo" are both 8 bytes long, so the size
  // does not reveal the change.
  const auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
  write_file(tmp / "covers/a.jpg", "new cover a, longer");
  fs::last_write_time(tmp / "covers/a.jpg", later);
  write_file(tmp / "assets-src/logo.png", "new logo");
  fs::last_write_time(tmp / "assets-src/logo.png", later);

  build_site(tmp / "catalogue.xlsx", out, options);
  // The loop at the end expects no ".site." folder, which holds only once the old tree has been
  // deleted.
  wait_for_background_removals();
  EXPECT_EQ(read_file(out / "covers/a.jpg"), "new cover a, longer");
  EXPECT_EQ(read_file(out / "assets/logo.png"), "new logo");
  // The kept links share their data with the old site's files. Opening the staged file and writing
  // into it would have changed this text too; putting a new file in its place leaves it as it was.
  EXPECT_EQ(read_file(tmp / "kept-a.jpg"), "old cover a");
  EXPECT_EQ(read_file(tmp / "kept-logo.png"), "old logo");
  EXPECT_EQ(fs::last_write_time(tmp / "kept-a.jpg"), kept_a_time);
  EXPECT_EQ(fs::last_write_time(tmp / "kept-logo.png"), kept_logo_time);
  // The unchanged cover was carried over without a copy: still the same file as the kept link.
  EXPECT_TRUE(fs::equivalent(out / "covers/b.jpg", tmp / "kept-b.jpg"));
  // The old tree is gone once the background removal has ended.
  for (const auto& e : fs::directory_iterator(tmp.path()))
    if (e.path().filename() != ".site.lock") EXPECT_FALSE(e.path().filename().string().starts_with(".site.")) << e.path();
}
