// The build_site command line run for real: exit statuses, the lines it prints, and what it leaves on disk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/cli/cli_support.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using cli_test::Book;
using cli_test::isbn13;
using cli_test::run_build_site;
using cli_test::snapshot;
using test_support::read_file;
using test_support::write_file;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Tests run build_site on small workbooks in a temporary folder and compare its exit status, its
// two output streams and the files it leaves. The fixture keeps one workbook path and one site
// path, so a second run in a test meets the site left by the first unless the test deletes it. The
// statuses checked are 0 for success, 1 for an unreadable workbook, 2 for bad options or a missing
// workbook, 3 for a blocking issue or an invalid assets folder, and 4 for alerts without --force.
// Snapshots of the site show what a run changed.
const std::string CLEAN_SUMMARY = "Validation : 0 blocage(s), 0 alerte(s), 3 avertissement(s).";  // covers missing

// No book here has a cover, which accounts for the three avertissements of CLEAN_SUMMARY; a fourth
// book without a cover makes it four. The slugs become the page names under livres/.
std::vector<Book> three_books() {
  return {{isbn13(1), "histoire-des-ponts", "Histoire des ponts", 30, {}},
          {isbn13(2), "les-fleuves", "Les fleuves", 60, {}},
          {isbn13(3), "cartes-anciennes", "Cartes anciennes", 400, {}}};
}

class BuildSiteCli : public ::testing::Test {
 protected:
  // The path is the same on each call, so a test can build once, call this again with other books
  // and run against the site already built.
  fs::path workbook(const std::vector<Book>& books, const std::vector<std::pair<std::string, std::string>>& config = {}) {
    const fs::path path = root_ / "classeur.xlsx";
    cli_test::write_workbook(path, books, config);
    return path;
  }
  // Runs one build of three_books into site_ and checks it worked.
  void build_three_books() {
    // ASSERT_EQ can only be used in a function returning void, and on failure it leaves this
    // helper, not the test that called it.
    const auto r = run_build_site({"--excel", workbook(three_books()).string(), "--out", site_.string()});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // The whole of standard output after a successful build, in order. The export test inserts its
  // two extra lines after the first.
  std::vector<std::string> ok_lines(const std::string& summary) const {
    return {summary, "OK -> " + site_.string(), "- validation.csv : " + (site_ / "validation.csv").string(),
            "- catalogue.json : " + (site_ / "catalogue.json").string()};
  }

  test_support::TempDir tmp_;
  // Expected lines compare paths as text, so symbolic links in the temporary path are resolved
  // first. The three members must stay in this order, since each is computed from the one before.
  const fs::path root_ = fs::canonical(tmp_.path());
  const fs::path site_ = root_ / "site";
};

TEST_F(BuildSiteCli, TableurIsTheOldNameOfExcel) {
  const fs::path wb = workbook(three_books());
  std::map<std::string, cli_test::Snapshot> sites;
  for (const std::string option : {"--excel", "--tableur"}) {
    SCOPED_TRACE(option);
    // The second option must build from nothing too, or files left by the first could hide a
    // difference.
    fs::remove_all(site_);
    const auto r = run_build_site({option, wb.string(), "--out", site_.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out_lines(), ok_lines(CLEAN_SUMMARY));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_regular_file(site_ / "livres" / "histoire-des-ponts.html"));
    sites[option] = snapshot(site_);
  }
  EXPECT_EQ(sites["--excel"], sites["--tableur"]);
}

TEST_F(BuildSiteCli, OptionErrorsEndWithStatusTwoBeforeAnyWork) {
  const std::string wb = workbook(three_books()).string();
  const std::string out = site_.string();
  struct Case {
    std::vector<std::string> args;
    std::string named_in_error;
  };
  // In turn: --out missing, --excel missing, a month count that is not a number, and an unknown
  // option. The second field is the option the error must name.
  const Case cases[] = {
      {{"--excel", wb}, "--out"},
      {{"--out", out}, "--excel"},
      {{"--excel", wb, "--out", out, "--new-months", "trois"}, "--new-months"},
      {{"--excel", wb, "--out", out, "--sortie", "x"}, "--sortie"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named_in_error);
    const auto r = run_build_site(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err_lines().empty());
    // Only the last line is compared, so other text may come before the error.
    EXPECT_THAT(r.err_lines().back(), StartsWith("build_site : erreur : "));
    EXPECT_THAT(r.err_lines().back(), HasSubstr(c.named_in_error));
    EXPECT_FALSE(fs::exists(site_));
  }
}

// Neither call gives --excel or --out, whose absence is otherwise an error with status 2, so these
// two options must take effect before that check.
TEST_F(BuildSiteCli, HelpAndVersionNeedNoWorkbook) {
  const auto help = run_build_site({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("--excel, --tableur"));
  EXPECT_THAT(help.out, HasSubstr("Générateur statique : Excel -> site HTML (sans backend)"));
  const auto version = run_build_site({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, StartsWith("build_site "));
  EXPECT_FALSE(fs::exists(site_));
}

TEST_F(BuildSiteCli, WorkbookThatCannotBeReadIsNamedAndNothingIsWritten) {
  const fs::path missing = root_ / "classeurs" / "absent.xlsx";
  const fs::path not_a_workbook = root_ / "notes.xlsx";
  write_file(not_a_workbook, "du texte, pas un classeur");
  struct Case {
    fs::path workbook;
    int status;
  };
  // The two failures differ: a path that does not exist gives 2, while a file that exists but
  // holds plain text gives 1.
  for (const Case& c : {Case{missing, 2}, Case{not_a_workbook, 1}}) {
    SCOPED_TRACE(c.workbook);
    const auto r = run_build_site({"--excel", c.workbook.string(), "--out", site_.string()});
    EXPECT_EQ(r.status, c.status);
    // For the missing file this one line is all of standard error. For the unreadable one, only
    // its path is required in the message.
    if (c.status == 2) {
      EXPECT_EQ(r.err, "Fichier Excel introuvable : " + missing.string() + "\n");
    }
    EXPECT_THAT(r.err, HasSubstr(c.workbook.string()));
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(site_));
  }
}

TEST_F(BuildSiteCli, EmptyCoversDirMeansNoCoversFolder) {
  // The cover sits in the working folder: an empty value must not be read as "here".
  std::vector<Book> books = three_books();
  books[0].cover = isbn13(1) + ".jpg";
  const fs::path wb = workbook(books);
  const fs::path here = root_ / "courant";
  write_file(here / books[0].cover, "JPEG");
  struct Case {
    std::string covers_dir;
    std::vector<std::string> covers_in_site;
  };
  // The "." case is the control: it finds the cover in the working folder, so the empty result of
  // the first case can only come from the empty value.
  const Case cases[] = {{"", {}}, {".", {books[0].cover}}};
  for (const auto& c : cases) {
    SCOPED_TRACE("--covers-dir '" + c.covers_dir + "'");
    fs::remove_all(site_);
    const auto r = run_build_site({"--excel", wb.string(), "--out", site_.string(), "--covers-dir", c.covers_dir}, here);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(cli_test::entry_names(site_ / "covers"), c.covers_in_site);
  }
}

TEST_F(BuildSiteCli, ReservedJsonAtTheTopOfTheAssetsSourceIsWarnedAboutThenIgnored) {
  const fs::path src = root_ / "assets-source";
  write_file(src / "catalogue.json", "{\"faux\": true}");
  write_file(src / "actualites.json", "[\"faux\"]");
  write_file(src / "logo.png", "PNG");
  // The names are reserved only at the top of the source, so this file one level down must be
  // copied like any other.
  write_file(src / "docs" / "catalogue.json", "document");
  const auto r = run_build_site(
      {"--excel", workbook(three_books()).string(), "--out", site_.string(), "--assets-dir", src.string()});
  const std::string tail = " est ignoré ; catalogue.json et actualites.json sont générés à la racine du site.";
  // ElementsAre also fixes the order: actualites.json is announced first, although it was written
  // second.
  EXPECT_THAT(r.err_lines(), ElementsAre("Avertissement : " + (src / "actualites.json").string() + tail,
                                         "Avertissement : " + (src / "catalogue.json").string() + tail));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out_lines(), ok_lines(CLEAN_SUMMARY));
  EXPECT_EQ(read_file(site_ / "assets" / "logo.png"), "PNG");
  EXPECT_EQ(read_file(site_ / "assets" / "docs" / "catalogue.json"), "document");
  EXPECT_FALSE(fs::exists(site_ / "assets" / "catalogue.json"));
  EXPECT_FALSE(fs::exists(site_ / "assets" / "actualites.json"));
  // The files at the site's root must come from the workbook, not from the false ones in the
  // assets source.
  EXPECT_THAT(read_file(site_ / "catalogue.json"), HasSubstr("histoire-des-ponts"));
  EXPECT_THAT(read_file(site_ / "actualites.json"), Not(HasSubstr("faux")));
}

TEST_F(BuildSiteCli, BlockingIssueEndsWithStatusThreeAndWritesNothing) {
  std::vector<Book> books = three_books();
  books[1].slug = books[0].slug;  // two books aim at the same page
  // Even the parent of the output folder does not exist, so the last check can show that no folder
  // at all was created.
  const fs::path out = root_ / "absent" / "site";
  // --force is given on purpose: it lifts alerts, but a blocking issue must still stop the run.
  const auto r = run_build_site({"--excel", workbook(books).string(), "--out", out.string(), "--force"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  const auto lines = r.err_lines();
  ASSERT_EQ(lines.size(), 3u) << r.err;
  EXPECT_EQ(lines[0], "Validation : 1 blocage(s), 1 alerte(s), 3 avertissement(s).");
  EXPECT_THAT(lines[1], StartsWith("Blocage de validation: DUPLICATE_OUTPUT_TARGET - "));
  EXPECT_THAT(lines[1], HasSubstr("livres/histoire-des-ponts.html"));
  EXPECT_EQ(lines[2], "Génération interrompue : blocage technique non contournable.");
  EXPECT_FALSE(fs::exists(root_ / "absent"));
}

TEST_F(BuildSiteCli, AlertsStopWithStatusFourUnlessForced) {
  std::vector<Book> books = three_books();
  books[2].title = "";
  const fs::path wb = workbook(books);
  const std::string summary = "Validation : 0 blocage(s), 1 alerte(s), 3 avertissement(s).";

  const auto stopped = run_build_site({"--excel", wb.string(), "--out", site_.string()});
  EXPECT_EQ(stopped.status, 4);
  EXPECT_EQ(stopped.out, "");
  // When the run stops, the summary goes to standard error with the rest; after a success it is
  // the first line of standard output.
  EXPECT_THAT(stopped.err_lines(),
              ElementsAre(summary, "", "BOOK_TITLE_MISSING", "Le titre du livre est absent.",
                          "Alertes de validation: BOOK_TITLE_MISSING - Le titre du livre est absent.",
                          "Rapport écrit : " + (site_ / "validation.csv").string(),
                          "Relancez avec --force pour générer malgré ces alertes."));
  // A stopped run on a new folder leaves its report and the marker file, but no page.
  EXPECT_EQ(cli_test::entry_names(site_), (std::vector<std::string>{".fendril-site", "validation.csv"}));
  EXPECT_THAT(read_file(site_ / "validation.csv"), HasSubstr("alert,BOOK_TITLE_MISSING,book,cartes-anciennes"));

  // This run starts from the folder the stopped one left, so that folder must be accepted as
  // output.
  const auto forced = run_build_site({"--excel", wb.string(), "--out", site_.string(), "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  // Forcing does not erase the alert: it is still counted in the summary and still listed in
  // validation.csv.
  EXPECT_EQ(forced.out_lines(), ok_lines(summary));
  EXPECT_TRUE(fs::is_regular_file(site_ / "index.html"));
  EXPECT_TRUE(fs::is_regular_file(site_ / "livres" / "cartes-anciennes.html"));
  EXPECT_THAT(read_file(site_ / "validation.csv"), HasSubstr("BOOK_TITLE_MISSING"));
}

TEST_F(BuildSiteCli, ChangedSlugStopsWithoutAnnouncingTheOldReport) {
  build_three_books();
  const cli_test::Snapshot published = snapshot(site_);
  // An old report must be there, otherwise the check that no report is announced would prove
  // little.
  ASSERT_TRUE(published.count("validation.csv"));

  std::vector<Book> books = three_books();
  // The ISBN is unchanged, so the book is the same one under a new page name. The alert depends on
  // the site published by the first build.
  books[0].slug = "histoire-des-ponts-2e-edition";
  const auto r = run_build_site({"--excel", workbook(books).string(), "--out", site_.string()});
  EXPECT_EQ(r.status, 4);
  const auto lines = r.err_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Validation : 0 blocage(s), 1 alerte(s), 3 avertissement(s).");
  EXPECT_THAT(lines, Contains("BOOK_SLUG_CHANGED"));
  // Unlike an alert on a new folder, this one leaves the published site untouched, its old
  // validation.csv included, so no report may be announced as written.
  EXPECT_THAT(lines, Not(Contains(StartsWith("Rapport écrit"))));
  EXPECT_EQ(lines.back(), "Relancez avec --force pour générer malgré ces alertes.");
  EXPECT_EQ(snapshot(site_), published);
}

TEST_F(BuildSiteCli, ValidateOnlyWritesTheTwoCheckFilesAndRemovesTheLegacyCopy) {
  build_three_books();
  // The old copy must disappear, while the logo beside it must survive. Both are planted before
  // the snapshot, so it includes them.
  write_file(site_ / "assets" / "catalogue.json", "[]");
  write_file(site_ / "assets" / "logo.png", "PNG");
  cli_test::Snapshot expected = snapshot(site_);

  std::vector<Book> books = three_books();
  books.push_back({isbn13(4), "atlas-des-iles", "Atlas des îles", 10, {}});
  const auto r = run_build_site({"--excel", workbook(books).string(), "--out", site_.string(), "--validate-only"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out_lines(), ok_lines("Validation : 0 blocage(s), 0 alerte(s), 4 avertissement(s)."));

  const cli_test::Snapshot after = snapshot(site_);
  EXPECT_THAT(read_file(site_ / "catalogue.json"), HasSubstr("atlas-des-iles"));
  EXPECT_THAT(read_file(site_ / "validation.csv"), HasSubstr("atlas-des-iles"));
  // The expected site is the old one without the legacy copy and with the two check files taken
  // from the new run. Those two would match themselves, which is why their content is checked
  // separately above.
  expected.erase("assets/catalogue.json");
  expected["catalogue.json"] = after.at("catalogue.json");
  expected["validation.csv"] = after.at("validation.csv");
  EXPECT_EQ(after, expected);  // no page rewritten, no book page added
}

TEST_F(BuildSiteCli, ExportOnixWritesBothFilesAndNamesThemBeforeOk) {
  // The export reads the catalogue sheet the build read, whatever its name.
  struct Case {
    std::string sheet;
    std::vector<std::pair<std::string, std::string>> config;
  };
  // The second name is given by the config. The third is neither Master_Site nor configured, and
  // the build and the export must still both find the sheet.
  const Case cases[] = {{"Master_Site", {}}, {"Catalogue 2026", {{"books_sheet", "Catalogue 2026"}}}, {"Titres", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheet);
    fs::remove_all(site_);
    cli_test::write_workbook(root_ / "classeur.xlsx", three_books(), c.config, c.sheet);
    const auto r =
        run_build_site({"--excel", (root_ / "classeur.xlsx").string(), "--out", site_.string(), "--export-onix"});
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path xml = site_ / "onix" / "zelq_onix.xml", qa = site_ / "onix" / "zelq_onix_QA.csv";
    std::vector<std::string> expected = ok_lines(CLEAN_SUMMARY);
    // Inserting after the summary gives six lines: summary, ONIX, QA, OK, validation.csv,
    // catalogue.json.
    expected.insert(expected.begin() + 1, {"ONIX écrit : " + xml.string(), "QA écrit   : " + qa.string()});
    EXPECT_EQ(r.out_lines(), expected);
    EXPECT_THAT(read_file(xml), HasSubstr("<ONIXMessage"));
    // The ISBN of the last book shows that the export did not stop at the first rows.
    EXPECT_THAT(read_file(xml), HasSubstr(isbn13(3)));
    EXPECT_TRUE(fs::is_regular_file(qa));
  }
}

TEST_F(BuildSiteCli, NewMonthsOverridesTheConfiguredWindow) {
  const fs::path wb = workbook({{isbn13(1), "paru-le-mois-dernier", "Paru le mois dernier", 30, {}},
                                {isbn13(2), "paru-il-y-a-quatre-mois", "Paru il y a quatre mois", 120, {}}});
  struct Case {
    std::vector<std::string> extra;
    bool four_months_old_is_new;
  };
  // The book at 120 days lies inside six months, about 180 days, but outside three, about 90. The
  // one at 30 days is new in both cases, so only the second book's link should come and go.
  const Case cases[] = {{{}, true}, {{"--new-months", "3"}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.four_months_old_is_new ? "CONFIG window of six months" : "--new-months 3");
    std::vector<std::string> args = {"--excel", wb.string(), "--out", site_.string(), "--force"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = run_build_site(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The second case builds over the site of the first, so this page must be written again for
    // the older book to leave it.
    const std::string page = read_file(site_ / "nouveautes.html");
    EXPECT_THAT(page, HasSubstr("livres/paru-le-mois-dernier.html"));
    EXPECT_EQ(page.find("livres/paru-il-y-a-quatre-mois.html") != std::string::npos, c.four_months_old_is_new);
  }
}

TEST_F(BuildSiteCli, InvalidAssetsFolderEndsWithStatusThreeAndLeavesTheSite) {
  build_three_books();
  const cli_test::Snapshot published = snapshot(site_);
  const fs::path missing = root_ / "pas-d-assets";
  struct Case {
    fs::path assets_dir;
    std::string message;
  };
  // The site folder and its assets/ would make the build copy from its own output; the third
  // folder does not exist.
  const Case cases[] = {
      {site_, "Le dossier source des assets ne peut pas être le dossier de sortie."},
      {site_ / "assets", "Le dossier source des assets ne peut pas être le dossier assets/ de sortie."},
      {missing, "Dossier des assets introuvable : " + missing.string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.assets_dir);
    // The workbook is the one build_three_books has just used with success, so only the assets
    // folder can make this run fail.
    const auto r = run_build_site({"--excel", (root_ / "classeur.xlsx").string(), "--out", site_.string(),
                                   "--assets-dir", c.assets_dir.string()});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err_lines().empty());
    EXPECT_EQ(r.err_lines().back(), "Dossier des assets invalide : " + c.message);
    // One snapshot serves all three cases, so a change made by any refused run would show here.
    EXPECT_EQ(snapshot(site_), published);
  }
}

}  // namespace
