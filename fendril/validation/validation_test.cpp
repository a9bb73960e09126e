/*
 * Runs validate_site_data on small in-memory tables, and once on a real workbook passed through
 * the loaders, then compares the issues it returns. Several tests compare the full list of codes
 * in order, so they also fail when a rule reports too much or when the rules run in another order.
 * Inputs are handed over by pointer in a struct with named fields, and a test leaves out those it
 * does not need. Tests that need files work in a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include "fendril/workbook/data_models.h"
#include "fendril/workbook/excel_data.h"
#include "fendril/validation/validation.h"
#include "tests/support/test_support.h"
#include "xlsx/test_workbooks.h"
#include "xlsx/workbook.h"

using namespace fendril;
using core::Cell;
using test_support::TempDir;
using test_support::write_file;

namespace {

// A table from rows of text cells; "" stays absent.
core::Table table(std::vector<std::string> columns, std::vector<std::vector<std::string>> rows) {
  core::Table t(std::move(columns));
  for (const auto& r : rows) {
    core::Table::Row row;
    for (const auto& v : r) row.push_back(v.empty() ? Cell() : Cell::text(v));
    t.add_row(row);
  }
  return t;
}

// Rows may stop after the fifth value, as several tests do when the collection columns do not
// matter to them.
core::Table books(std::vector<std::vector<std::string>> rows) {
  return table({"slug", "id13", "titre_norm", "cover_file", "Description courte", "collection", "collection_id"},
               std::move(rows));
}

// Keeps report order and repeats, so a comparison with the result checks number and sequence as
// well as presence.
std::vector<std::string> codes(const ValidationReport& r) {
  std::vector<std::string> out;
  for (const auto& i : r.issues) out.push_back(i.code);
  return out;
}

int count(const ValidationReport& r, const std::string& code) {
  int n = 0;
  for (const auto& i : r.issues) n += i.code == code;
  return n;
}

// Without a site URL the report gains SITE_URL_MISSING, which would disturb the tests that compare
// whole lists of codes.
SiteConfig cfg_with_url() {
  SiteConfig cfg;
  cfg.site_url = "https://editions.example.org";
  return cfg;
}

}  // namespace

TEST(Validation, DuplicateSlugsGiveOneAlertAndOneTargetIssue) {
  // The three rows share a slug but have distinct ISBNs, so the slug is the only thing they clash
  // on. The clash is expected once per code, not once per row, and the message names two entries
  // although three rows are involved.
  auto b = books({{"a", "9782753500010", "T1", "a.jpg", "r"},
                  {"a", "9782753500027", "T2", "a.jpg", "r"},
                  {"a", "9782753500034", "T3", "a.jpg", "r"}});
  auto cfg = cfg_with_url();
  auto r = validate_site_data({.books = &b, .cfg = &cfg});
  EXPECT_EQ(count(r, "BOOK_SLUG_DUPLICATE"), 1);
  ASSERT_EQ(count(r, "DUPLICATE_OUTPUT_TARGET"), 1);
  // Held in a named variable because dup refers to an element inside it.
  const auto blocking = r.blocking_issues();
  const auto& dup = blocking.front();
  EXPECT_EQ(dup.entity, "book");
  EXPECT_EQ(dup.message, "Plusieurs entites visent le meme fichier de sortie : livres/a.html (book:a et book:a).");
}

TEST(Validation, FreePageCollidingWithAnAutomaticPageNamesTheAutomaticEntryFirst) {
  // Only "catalogue" meets a page the site writes by itself. The two "brouillon" rows share a slug
  // too, but they are unpublished and so must not be reported as competing for a file.
  auto pages = table({"slug", "title", "is_published"}, {{"catalogue", "Cat", "oui"}, {"actus", "News", "oui"},
                                                          {"brouillon", "B", "non"}, {"brouillon", "B2", "non"}});
  auto cfg = cfg_with_url();
  auto r = validate_site_data({.cfg = &cfg, .pages = &pages});
  ASSERT_EQ(codes(r), std::vector<std::string>{"DUPLICATE_OUTPUT_TARGET"});
  EXPECT_EQ(r.issues[0].entity, "site");
  EXPECT_EQ(r.issues[0].message,
            "Plusieurs entites visent le meme fichier de sortie : catalogue.html (automatic:catalogue.html et "
            "page:catalogue).");
}

TEST(Validation, CoversMissingVersusNotFound) {
  TempDir tmp;
  // Three cases: no cover declared, a cover given with a Windows folder part, and a plain file
  // name.
  auto b = books({{"a", "9782753500010", "T", "", "r"}, {"b", "9782753500027", "T", "img\\b.JPG", "r"},
                  {"c", "9782753500034", "T", "c.png", "r"}});
  auto cfg = cfg_with_url();
  // Neither folder exists: nothing can be "not found".
  auto none = validate_site_data({.books = &b, .cfg = &cfg, .out_dir = tmp / "site", .covers_dir = tmp / "covers"});
  EXPECT_EQ(codes(none), std::vector<std::string>{"BOOK_COVER_MISSING"});

  // The file sits directly in the covers folder while the row says img\b.JPG, so finding it shows
  // that the match is made on the last part of the name.
  write_file(tmp / "covers/b.JPG", "x");
  write_file(tmp / "site/covers/C.png", "x");  // comparison is case-sensitive
  auto r = validate_site_data({.books = &b, .cfg = &cfg, .out_dir = tmp / "site", .covers_dir = tmp / "covers"});
  EXPECT_EQ(codes(r), (std::vector<std::string>{"BOOK_COVER_MISSING", "BOOK_COVER_NOT_FOUND"}));
  EXPECT_EQ(r.issues[1].identifier, "c");
  EXPECT_EQ(r.issues[1].message, "Couverture declaree introuvable : c.png.");
}

TEST(Validation, CollectionsAndJournalsKnownAndUnknown) {
  // The first collection has a blank is_active and still counts as known. The wholly blank second
  // row must add no issue.
  auto collections = table({"collection_id", "slug", "is_active"}, {{"histoire", "", ""}, {"", "", ""}});
  auto revues = table({"journal_id", "slug", "title", "is_active"}, {{"rh", "rh", "Revue d'histoire", ""}});
  // Ids match whatever their case: "Histoire" finds histoire and "RH" finds the journal rh. Row c
  // has a journal-like label and an id found in neither table, so it gets both unknown codes; row
  // d gets only the collection one.
  auto b = books({{"a", "9782753500010", "T", "a.jpg", "r", "Histoire", "Histoire"},
                  {"b", "9782753500027", "T", "a.jpg", "r", "Revue", "RH"},
                  {"c", "9782753500034", "T", "a.jpg", "r", "Revue d'histoire, n° 12", "rx"},
                  {"d", "9782753500041", "T", "a.jpg", "r", "Autre", "autre"}});
  auto cfg = cfg_with_url();
  auto r = validate_site_data({.books = &b, .cfg = &cfg, .collections = &collections, .revues = &revues});
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& i : r.issues) got.emplace_back(i.code, i.identifier);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"BOOK_COLLECTION_UNKNOWN", "c"}, {"BOOK_REVUE_UNKNOWN", "c"}, {"BOOK_COLLECTION_UNKNOWN", "d"}}));
}

TEST(Validation, RowChecksAndLabels) {
  core::Table b({"slug", "id13", "titre_norm", "cover_file", "Description courte", "date_parution_norm", "order_url",
                 "openedition_url", "price", "prix_ttc", "_source_slug"});
  // The price is blank and prix_ttc holds "douze", so the expected BOOK_PRICE_INVALID comes from
  // the second column. The OpenEdition address is well formed and the cover is declared, so
  // neither appears in the list.
  b.add_row({Cell(), Cell(), Cell(), Cell::text("x.jpg"), Cell(), Cell::text("bientôt"), Cell::text("pas une url"),
             Cell::text("https://books.openedition.org/x"), Cell(), Cell::text("douze"), Cell()});
  auto cfg = cfg_with_url();
  auto r = validate_site_data({.books = &b, .cfg = &cfg});
  EXPECT_EQ(codes(r), (std::vector<std::string>{"BOOK_SLUG_GENERATED", "BOOK_TITLE_MISSING", "BOOK_ID13_MISSING",
                                                "BOOK_DESCRIPTION_MISSING", "BOOK_DATE_INVALID", "BOOK_URL_INVALID",
                                                "BOOK_PRICE_INVALID"}));
  // With no slug, ISBN or title to name the book, the label falls back to the sheet row: the first
  // data row is 2 because the headings take row 1.
  for (const auto& i : r.issues) EXPECT_EQ(i.identifier, "row-2");
  EXPECT_EQ(r.issues[5].field, "order_url");
}

TEST(Validation, OutputFolderNewsAssetsAndSiteUrl) {
  TempDir tmp;
  // A regular file stands where the output folder should be. Used directly it gives one code; used
  // as an ancestor of a deeper path it gives another. No configuration is passed here, which
  // accounts for SITE_URL_MISSING.
  write_file(tmp / "site", "a file");
  auto r = validate_site_data({.out_dir = tmp / "site"});
  EXPECT_EQ(codes(r), (std::vector<std::string>{"OUTPUT_PATH_NOT_DIRECTORY", "SITE_URL_MISSING"}));
  auto under_file = validate_site_data({.out_dir = tmp / "site/sub/deeper"});
  EXPECT_EQ(under_file.issues.front().code, "OUTPUT_PARENT_NOT_DIRECTORY");

  // The first news item lacks a title and is therefore labelled by its ISBN. The second has a
  // title and a good link and must stay silent.
  auto news = table({"title", "id13", "link"}, {{"", "9782753500010", "ftp://x y"}, {"Ok", "", "https://x.org"}});
  SiteConfig cfg;
  // The query part is what makes this address unfit as a site URL.
  cfg.site_url = "https://x.org/?q=1";
  // This configuration is built by hand, so the bare name does not get the assets/ prefix that
  // load_config would add, and the issue shows it as "logo.png".
  cfg.logo_left = "logo.png";
  cfg.favicon = "assets/present.ico";
  cfg.order_mode = "pdf";
  // The issue is expected under "assets/bon.pdf": backslashes become slashes and the leading one
  // is dropped.
  cfg.order_pdf_filename = "\\assets\\bon.pdf";
  // Declared assets are looked up from the folder of excel_path, so this file makes the favicon
  // count as present. The workbook itself need not exist.
  write_file(tmp / "assets/present.ico", "ico");
  auto r2 = validate_site_data({.cfg = &cfg, .actualites = &news, .excel_path = tmp / "catalogue.xlsx"});
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& i : r2.issues) got.emplace_back(i.code, i.identifier);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"ACTUALITE_TITLE_MISSING", "9782753500010"},
                                                                   {"ACTUALITE_URL_INVALID", "9782753500010"},
                                                                   {"DECLARED_ASSET_NOT_FOUND", "logo.png"},
                                                                   {"DECLARED_ASSET_NOT_FOUND", "assets/bon.pdf"},
                                                                   {"SITE_URL_INVALID", "site_url"}}));
}

// The loaders and the rules agree on column names: a workbook read the way a build reads it.
TEST(Validation, WorkbookReadByTheLoaders) {
  TempDir tmp;
  const auto path = tmp / "classeur.xlsx";
  {
    // The writer lives in its own block and is closed at the end of it, so the file is complete
    // before the reader opens it.
    xlsx::testing::XlsxWriter w(path);
    lxw_worksheet* books = w.sheet("Catalogue");
    // Without its hyphens the first ISBN equals the second, which gives the duplicate. The sheet
    // has no cover column, so both visible books lack a cover. The third row is switched off by
    // "non" and must add nothing, although its description and price are blank.
    const std::vector<std::vector<std::string>> rows = {
        {"slug", "id13", "titre_norm", "date_parution_norm", "Description courte", "price", "Actif pour site"},
        {"premier", "978-2-7535-0001-0", "Premier", "2024-05-01", "Résumé", "12,50", "oui"},
        {"second", "9782753500010", "", "bientôt", "Résumé", "douze", "oui"},
        {"cache", "9782753500027", "Caché", "2024-05-01", "", "", "non"}};
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c)
        worksheet_write_string(books, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), rows[r][c].c_str(), nullptr);
    lxw_worksheet* pages = w.sheet("PAGES");
    worksheet_write_string(pages, 0, 0, "slug", nullptr);
    worksheet_write_string(pages, 0, 1, "title", nullptr);
    // The capital letter is deliberate: the slug must still collide with the automatic
    // catalogue.html.
    worksheet_write_string(pages, 1, 0, "Catalogue", nullptr);
    worksheet_write_string(pages, 1, 1, "Notre catalogue", nullptr);
    worksheet_write_string(pages, 0, 2, "is_published", nullptr);
    worksheet_write_string(pages, 1, 2, "oui", nullptr);
    lxw_worksheet* news = w.sheet("ACTUS");
    // French headings here, where the hand-made news table above uses title and link: the loader
    // has to translate them for the rules to find the columns.
    worksheet_write_string(news, 0, 0, "Titre", nullptr);
    worksheet_write_string(news, 0, 1, "Lien externe", nullptr);
    worksheet_write_string(news, 0, 2, "actif", nullptr);
    worksheet_write_string(news, 1, 1, "pas une adresse", nullptr);
    worksheet_write_string(news, 1, 2, "oui", nullptr);
    worksheet_write_string(news, 0, 3, "Texte", nullptr);  // a row needs a title, a text or an image to be kept
    worksheet_write_string(news, 1, 3, "Une actualité sans titre", nullptr);
    w.close();
  }
  const auto wb = xlsx::Workbook::open(path);
  const SiteConfig cfg = cfg_with_url();
  const core::Table b = load_books(wb, detect_books_sheet(wb, ""));
  const core::Table p = load_pages(wb, "PAGES");
  const core::Table a = load_actualites(wb);
  auto r = validate_site_data({.books = &b, .cfg = &cfg, .pages = &p, .actualites = &a});
  // The duplicate ISBN comes before the row checks. Then follow one issue for "premier", four for
  // "second", the page collision and the two news issues, which is why index 2 below is the
  // missing title of "second".
  EXPECT_EQ(codes(r), (std::vector<std::string>{"BOOK_ID13_DUPLICATE", "BOOK_COVER_MISSING", "BOOK_TITLE_MISSING",
                                                "BOOK_COVER_MISSING", "BOOK_DATE_INVALID", "BOOK_PRICE_INVALID",
                                                "DUPLICATE_OUTPUT_TARGET", "ACTUALITE_TITLE_MISSING",
                                                "ACTUALITE_URL_INVALID"}));
  EXPECT_EQ(r.issues[0].identifier, "9782753500010");
  EXPECT_EQ(r.issues[2].identifier, "second");
  EXPECT_EQ(r.issues[7].identifier, "row-2");
}

TEST(Validation, MarkupTheSanitiserDropsIsReportedWithItsRow) {
  // The first description shows markup that must pass without a report, iframe included. The
  // second holds two things to drop, a script element and a javascript: link, and both must be
  // named in a single issue.
  auto b = books({{"sain", "9782753500010", "T1", "a.jpg", "Un *beau* livre, <iframe src=\"https://video.example.org/1\"></iframe>"},
                  {"piege", "9782753500027", "T2", "a.jpg", "Texte <script>alert(1)</script> [lien](javascript:x)"}});
  auto pages = table({"slug", "title", "content_md"}, {{"presentation", "P", "<p onclick=\"x()\">Bonjour</p>"}});
  auto r = validate_site_data({.books = &b, .pages = &pages});
  // No configuration is passed, so other codes may be present; the test looks at HTML_REMOVED
  // alone.
  std::vector<ValidationIssue> removed;
  for (const auto& i : r.issues)
    if (i.code == "HTML_REMOVED") removed.push_back(i);
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0].severity, SEVERITY_WARNING);
  EXPECT_EQ(removed[0].entity, "book");
  EXPECT_EQ(removed[0].identifier, "piege");
  EXPECT_EQ(removed[0].field, "Description courte");
  EXPECT_NE(removed[0].message.find("élément <script>"), std::string::npos) << removed[0].message;
  EXPECT_NE(removed[0].message.find("javascript:x"), std::string::npos) << removed[0].message;
  EXPECT_EQ(removed[1].entity, "page");
  EXPECT_EQ(removed[1].identifier, "presentation");
  EXPECT_NE(removed[1].message.find("attribut onclick"), std::string::npos) << removed[1].message;
}
