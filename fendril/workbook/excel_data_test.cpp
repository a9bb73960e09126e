/*
 * Checks the workbook loaders against real .xlsx files and the image and icon lookups against real
 * folders. Sheet tests describe their input as rows of FixtureCell; write_workbook turns them into
 * a file and Workbooks::open reads it back, so cell types pass through the actual file format. The
 * social link tests fill a SiteConfig by hand instead. Expectations on tables are mostly whole
 * columns listed by row, so the order of the fixture rows matters. The last test reads a workbook
 * from a shared corpus and is skipped where that is absent.
 */
#include "fendril/workbook/excel_data.h"
#include "fendril/workbook/utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "fendril/workbook/data_models.h"
#include "tests/support/test_support.h"
#include "xlsx/test_workbooks.h"

namespace fs = std::filesystem;
using namespace fendril;
using core::Table;
using test_support::TempDir;

namespace {

// One cell to write; monostate leaves the cell empty.
using FixtureCell = std::variant<std::monostate, std::string, double, std::int64_t, bool, core::Date, core::DateTime>;
// Short name for an unwritten cell, which is not the same input as a cell holding an empty text.
constexpr std::monostate blank{};
using Rows = std::vector<std::vector<FixtureCell>>;
struct FixtureSheet {
  std::string name;
  Rows rows;  // the first row is the header
};

// Writes the sheets in the given order, which matters to the detection tests. Rows may differ in
// length; the cells beyond a short row are simply not written.
void write_workbook(const fs::path& path, const std::vector<FixtureSheet>& sheets) {
  xlsx::testing::XlsxWriter writer(path);
  // A date in an .xlsx file is a number with a date format, so the formats are what lets the
  // reader recognise dates.
  lxw_format* date_fmt = writer.number_format("yyyy-mm-dd");
  lxw_format* datetime_fmt = writer.number_format("yyyy-mm-dd hh:mm:ss");
  for (const auto& sheet : sheets) {
    lxw_worksheet* ws = writer.sheet(sheet.name);
    // Stops the test with the sheet's name instead of handing a null worksheet to the write calls
    // below.
    if (!ws) throw std::runtime_error("libxlsxwriter refuses the sheet name " + sheet.name);
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
      for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
        const auto row = static_cast<lxw_row_t>(r);
        const auto col = static_cast<lxw_col_t>(c);
        const FixtureCell& v = sheet.rows[r][c];
        // No branch matches std::monostate, so a blank is never written and the file has no cell
        // there.
        if (auto* text = std::get_if<std::string>(&v)) {
          worksheet_write_string(ws, row, col, text->c_str(), nullptr);
        } else if (auto* d = std::get_if<double>(&v)) {
          worksheet_write_number(ws, row, col, *d, nullptr);
        } else if (auto* i = std::get_if<std::int64_t>(&v)) {
          // Numbers are stored as doubles in the file. A 13-digit identifier is far below 2^53 and
          // so survives exactly.
          worksheet_write_number(ws, row, col, static_cast<double>(*i), nullptr);
        } else if (auto* b = std::get_if<bool>(&v)) {
          worksheet_write_boolean(ws, row, col, *b, nullptr);
        } else if (auto* date = std::get_if<core::Date>(&v)) {
          // A plain date gets a zero time part and the date-only format, while a DateTime gets the
          // format with hours.
          lxw_datetime dt{date->year, date->month, date->day, 0, 0, 0};
          worksheet_write_datetime(ws, row, col, &dt, date_fmt);
        } else if (auto* stamp = std::get_if<core::DateTime>(&v)) {
          lxw_datetime dt{stamp->year, stamp->month, stamp->day, stamp->hour, stamp->minute,
                          static_cast<double>(stamp->second)};
          worksheet_write_datetime(ws, row, col, &dt, datetime_fmt);
        }
      }
    }
  }
  // Finishes the file on disk, so that it is complete when Workbooks::open reads it.
  writer.close();
}

// Base of the sheet tests, which use it under several alias names so that each group has its own
// suite name. GoogleTest builds a new object for every test, so folder and counter start afresh.
class Workbooks : public ::testing::Test {
 protected:
  xlsx::Workbook open(const std::vector<FixtureSheet>& sheets) {
    // The counter is raised before use, giving wb1.xlsx, wb2.xlsx and so on. A test can thus open
    // several workbooks without overwriting one that is still in use.
    const fs::path path = tmp_ / ("wb" + std::to_string(++count_) + ".xlsx");
    write_workbook(path, sheets);
    return xlsx::Workbook::open(path);
  }
  TempDir tmp_;
  int count_ = 0;
};

// Compares cells by their text. A missing cell and an empty text both read as "", so tests that
// care about the difference also call is_missing().
std::string cell(const Table& t, std::size_t row, const std::string& column) { return t.at(row, column).text_form(); }

// Collects the whole column, so one comparison checks the values, the number of rows and their
// order.
std::vector<std::string> column(const Table& t, const std::string& name) {
  std::vector<std::string> values;
  for (std::size_t r = 0; r < t.row_count(); ++r) values.push_back(cell(t, r, name));
  return values;
}

// Builds the std::string explicitly, so that a character pointer cannot be taken for the bool
// alternative of the variant.
FixtureCell s(const char* text) { return std::string(text); }
// Takes a double, so n(1) is written as a number and not as a boolean.
FixtureCell n(double v) { return v; }

}  // namespace

// ---- Catalogue sheet ----

using DetectBooksSheet = Workbooks;

// Checks which sheet is taken for the catalogue: an existing preferred name first, then the best
// score of the headers, then the first sheet of the workbook.
TEST_F(DetectBooksSheet, ScoresTiesAndPreference) {
  const Rows scored4 = {{s("titre_norm"), s("id13")}, {s("Un titre"), s("9782753512345")}};
  const Rows scored3 = {{s("Titre"), s("Actif pour site")}, {s("Un titre"), s("oui")}};
  const Rows scored2 = {{s("titre")}, {s("x")}};
  // A key and value sheet without any book column, used to see that it is chosen only by
  // preference or as the first sheet.
  const Rows other = {{s("Clé"), s("Valeur")}, {s("site_title"), s("x")}};
  struct Case {
    const char* label;
    std::vector<FixtureSheet> sheets;
    std::string preferred;
    std::string expected;
  };
  // Labels state the rule under test. For the code-point case, "É" lies beyond "Z", so "Étagère"
  // is the greater name, although a French dictionary order would put it before "Zoo".
  const std::vector<Case> cases = {
      {"existing preference wins without book columns", {{"Livres", scored4}, {"CONFIG", other}}, "CONFIG", "CONFIG"},
      {"misspelt preference falls back to detection", {{"CONFIG", other}, {"Livres", scored4}}, "Livre", "Livres"},
      {"equal scores: greatest name wins", {{"Zeta", scored4}, {"Alpha", scored4}}, "", "Zeta"},
      {"code-point order, not locale order", {{"Zoo", scored4}, {"Étagère", scored4}}, "", "Étagère"},
      {"score 3 loses to score 4", {{"Alpha", scored4}, {"Zulu", scored3}}, "", "Alpha"},
      {"score 2 is no candidate", {{"CONFIG", other}, {"Titres", scored2}}, "", "CONFIG"},
      {"header case and spaces ignored",
       {{"A", other}, {"B", Rows{{s(" ISBN-13 "), s("TITRE"), s("Active_Site")}}}},
       "",
       "B"},
  };
  for (const auto& c : cases) {
    // A new workbook for each case, since the order and names of the sheets are themselves the
    // input.
    const auto wb = open(c.sheets);
    EXPECT_EQ(detect_books_sheet(wb, c.preferred), c.expected) << c.label;
  }
}

using LoadBooks = Workbooks;

// Checks which rows the activity columns keep, and that every kept row remembers its place in the
// sheet.
TEST_F(LoadBooks, ActivityFilter) {
  struct Case {
    const char* label;
    Rows rows;
    std::vector<std::string> kept;
    // Positions in the sheet of the kept rows: messages name sheet rows, not table rows.
    std::vector<std::int64_t> sheet_index;
  };
  // A flag column that is blank throughout filters nothing, but a single "oui" makes the blank
  // rows drop out. In the mixed case active_site counts only where the flag is blank or spaces: A
  // and E are kept through it, C is dropped by 0, B stays out because "non" wins over 1, and D is
  // kept by its own "x". Hence the indices 0, 3 and 4.
  const std::vector<Case> cases = {
      {"empty flag column keeps every row",
       {{s("titre_norm"), s("Actif pour site")}, {s("A"), blank}, {s("B"), blank}},
       {"A", "B"},
       {0, 1}},
      {"one oui keeps that row only",
       {{s("titre_norm"), s("Actif pour site")}, {s("A"), blank}, {s("B"), s("oui")}, {s("C"), s("non")}},
       {"B"},
       {1}},
      {"no flag column keeps every row", {{s("titre_norm")}, {s("A")}, {s("B")}}, {"A", "B"}, {0, 1}},
      {"active_site fills an empty flag",
       {{s("titre_norm"), s("Actif pour site"), s("active_site")},
        {s("A"), blank, n(1)},
        {s("B"), s("non"), n(1)},
        {s("C"), blank, n(0)},
        {s("D"), s("x"), blank},
        {s("E"), s("  "), s("oui")}},
       {"A", "D", "E"},
       {0, 3, 4}},
      {"active_site alone decides", {{s("titre_norm"), s("active_site")}, {s("A"), s("oui")}, {s("B"), blank}}, {"A"}, {0}},
  };
  for (const auto& c : cases) {
    const auto wb = open({{"Livres", c.rows}});
    const Table books = load_books(wb, "Livres");
    EXPECT_EQ(column(books, "titre_norm"), c.kept) << c.label;
    std::vector<std::int64_t> index;
    // The index column is read as an integer, so a loader that stored it as text would not meet
    // this expectation unnoticed.
    for (std::size_t r = 0; r < books.row_count(); ++r) index.push_back(books.at(r, BOOK_SHEET_INDEX_COLUMN).as_integer());
    EXPECT_EQ(index, c.sheet_index) << c.label;
  }
}

// Follows three books through the cleaning of headers, ISBNs, slugs, collections, covers and
// dates: one without a slug, one with a typed slug and a 10-character ISBN, and one without a
// title.
TEST_F(LoadBooks, IdentifiersSlugsCoversAndCredits) {
  const auto wb = open({{"Livres",
                         {{s(" titre_norm "), s("id13"), s("slug"), s("collection"), s("collection_id"),
                           s("cover_file"), s("date_parution_norm"), s("Remarque")},
                          {s("Histoire du livre"), s("978-2-7535-1234-5"), blank, s("Histoire & Sociétés"), blank,
                           s("covers\\9782753512345.jpg"), core::Date{2023, 11, 5}, s("gardée")},
                          {s("Autre"), s("2-7535-1234-X"), s("Mon Slug"), s("Essais"), s("Col-Essais"),
                           s("img/b.png"), s("2024"), blank},
                          {blank, n(9782753512345.0), s("deja-propre"), blank, blank, blank, s("vers 2020"),
                           blank}}}});
  const Table t = load_books(wb, "Livres");
  ASSERT_EQ(t.row_count(), 3u);
  for (const auto& c : BOOK_EXPECTED_COLUMNS) EXPECT_TRUE(t.has_column(c)) << c;
  // The header was written as " titre_norm ", so book headers are trimmed, and the column is
  // renamed in place rather than doubled.
  EXPECT_TRUE(t.has_column("titre_norm"));
  EXPECT_FALSE(t.has_column(" titre_norm "));
  EXPECT_EQ(cell(t, 0, "Remarque"), "gardée");

  // Hyphens are removed and a numeric cell becomes the same 13 digits. The 10-character form is
  // not converted but treated as missing, which the next line tells apart from an empty text.
  EXPECT_EQ(column(t, "id13"), (std::vector<std::string>{"9782753512345", "", "9782753512345"}));
  EXPECT_TRUE(t.at(1, "id13").is_missing());
  // Without a typed slug the title and the ISBN are joined; a typed one is slugified and gets no
  // ISBN.
  EXPECT_EQ(column(t, "slug"),
            (std::vector<std::string>{"histoire-du-livre-9782753512345", "mon-slug", "deja-propre"}));
  // With no two slugs alike, nothing has to be made unique, so candidate and final slug agree.
  EXPECT_EQ(column(t, "_slug_candidate"), column(t, "slug"));
  // The raw column keeps the typed spelling "Mon Slug", while _source_slug holds its slugified
  // form.
  EXPECT_EQ(column(t, "_source_slug_raw"), (std::vector<std::string>{"", "Mon Slug", "deja-propre"}));
  EXPECT_EQ(column(t, "_source_slug"), (std::vector<std::string>{"", "mon-slug", "deja-propre"}));
  EXPECT_EQ(column(t, "_slug_origin"), (std::vector<std::string>{"fallback_title_isbn", "explicit", "explicit"}));
  EXPECT_EQ(column(t, "_slug_was_uniquified"), (std::vector<std::string>{"False", "False", "False"}));
  // The first book has no collection_id, so its collection name supplies it; the second keeps its
  // own in slug form, although its collection name differs.
  EXPECT_EQ(column(t, "collection_id"), (std::vector<std::string>{"histoire-societes", "col-essais", ""}));
  // Only the file name remains, with either kind of separator in the path.
  EXPECT_EQ(column(t, "cover_file"), (std::vector<std::string>{"9782753512345.jpg", "b.png", ""}));
  // A date cell and a bare year both give a year, and the bare year becomes the first of January.
  // "vers 2020" gives neither year nor date, even though it contains four digits.
  EXPECT_EQ(column(t, "year"), (std::vector<std::string>{"2023", "2024", ""}));
  EXPECT_EQ(column(t, "pub_date"), (std::vector<std::string>{"2023-11-05", "2024-01-01", ""}));
  EXPECT_EQ(column(t, "currency_str"), (std::vector<std::string>{"", "", ""}));
}

// Covers the slug fallbacks without a usable ISBN and the rewriting of the credit line.
TEST_F(LoadBooks, SlugWithoutIsbnAndCreditLine) {
  const auto wb = open({{"Livres",
                         {{s("Titre"), s("id13"), s("credit_ligne")},
                          {s("Le Titre brut"), s("2753512345"), s("Dupont, Marie, B15; Martin, Paul, B15")},
                          {blank, blank, s("Dupont, Marie, A01")}}}});
  const Table t = load_books(wb, "Livres");
  // The raw "Titre" stands in for an absent titre_norm; a 10-digit ISBN gives no suffix.
  EXPECT_EQ(column(t, "slug"), (std::vector<std::string>{"le-titre-brut", "ouvrage"}));
  // The second row has no title either. Its slug becomes "ouvrage", yet its origin is still
  // reported as fallback_title.
  EXPECT_EQ(column(t, "_slug_origin"), (std::vector<std::string>{"fallback_title", "fallback_title"}));
  // Entries are separated by semicolons and read "last name, first name, code". Names are turned
  // round, and two entries with B15 get a shared introduction, while the single A01 entry is just
  // the name.
  EXPECT_EQ(column(t, "credit_ligne"),
            (std::vector<std::string>{"Sous la direction de Marie Dupont, Paul Martin", "Marie Dupont"}));
}

// Fixes the length limit of excerpts and the choice between the short and the long description.
TEST_F(LoadBooks, ExcerptKeeps180AndCuts181) {
  // The longest text that is kept whole, one character short of the case in the second row.
  const std::string exact(180, 'a');
  const std::string longer = std::string(176, 'b') + " c" + std::string(10, 'd');  // 188 characters
  const auto wb = open({{"Livres",
                         {{s("titre_norm"), s("Description courte"), s("Description longue")},
                          {s("A"), exact, blank},
                          {s("B"), std::string(181, 'z'), blank},
                          {s("C"), longer, s("ignorée")},
                          {s("D"), blank, s("ligne 1\nligne 2")},
                          {s("E"), blank, blank}}}});
  const Table t = load_books(wb, "Livres");
  // At 181 characters the text is cut to 177 and the ellipsis added, so the result is shorter than
  // the limit.
  EXPECT_EQ(cell(t, 0, "excerpt"), exact);
  EXPECT_EQ(cell(t, 1, "excerpt"), std::string(177, 'z') + "…");
  // The 177th character is a space: trailing white space goes before the ellipsis.
  EXPECT_EQ(cell(t, 2, "excerpt"), std::string(176, 'b') + "…");
  // The long description is used only when the short one is blank, which is why "ignorée" never
  // appeared in the row before. Line breaks turn into spaces.
  EXPECT_EQ(cell(t, 3, "excerpt"), "ligne 1 ligne 2");
  EXPECT_EQ(cell(t, 4, "excerpt"), "");
}

// Checks the display strings for price, availability and dimensions, including rows where only
// some of the cells are filled.
TEST_F(LoadBooks, PricesAvailabilityAndPhysicalData) {
  const auto wb = open(
      {{"Livres",
        {{s("titre_norm"), s("price"), s("prix_ttc"), s("availability"), s("availability_label"), s("Largeur"),
          s("Hauteur"), s("Epaisseur"), s("Poids"), s("Nombre de pages (pages totales imprimées)"),
          s("Nombre de pages")},
         {s("A"), s("abc"), n(12), s("Disponible"), s("ignoré"), n(155), n(24), n(2), n(450), n(320), blank},
         {s("B"), blank, s("12,50"), blank, s("Épuisé"), n(15), blank, blank, blank, blank, n(96)},
         {s("C"), n(9.99), blank, blank, blank, blank, n(210), blank, n(300.4), blank, blank},
         {s("D"), blank, blank, blank, blank, blank, blank, blank, blank, blank, blank}}},
       {"Sans disponibilite",
        {{s("titre_norm"), s("availability_label")}, {s("A"), s("Épuisé")}, {s("B"), blank}}}});
  // Row A puts unreadable text in price and 12 in prix_ttc; row B leaves price blank, so prix_ttc
  // is used there and "12,50" loses its final zero.
  const Table t = load_books(wb, "Livres");
  // A non-empty price is used even when it cannot be read.
  EXPECT_EQ(column(t, "price_str"), (std::vector<std::string>{"", "12,5 €", "9,99 €", ""}));
  // One availability cell somewhere: the availability column labels every row.
  EXPECT_EQ(column(t, "availability_label"), (std::vector<std::string>{"Disponible", "", "", ""}));
  // Large dimensions are divided by ten and small ones kept: 155 gives 15,5 and 210 gives 21,
  // while 24 stays 24. Row B has no printed page total and falls back on the plain page count, and
  // the weight 300.4 is rounded to 300.
  EXPECT_EQ(column(t, "physical_str"),
            (std::vector<std::string>{"15,5 × 24 cm — 320 p. — ép. 2 cm — 450 g", "Largeur 15 cm — 96 p.",
                                      "Hauteur 21 cm — 300 g", ""}));

  // This sheet has no availability column at all, so the typed labels are used as they are.
  const Table labels = load_books(wb, "Sans disponibilite");
  EXPECT_EQ(column(labels, "availability_label"), (std::vector<std::string>{"Épuisé", ""}));
}

// ---- Editorial sheets ----

using EditorialSheets = Workbooks;

// An absent sheet must be recognisable by its lack of columns, for every editorial loader and for
// the news.
TEST_F(EditorialSheets, MissingSheetsGiveTablesWithoutColumns) {
  const auto wb = open({{"Feuil1", {{s("a")}, {s("b")}}}});
  // The braced list keeps the temporary tables alive for the whole loop, so the reference stays
  // valid.
  for (const Table& t : {load_pages(wb, "PAGES"), load_collections(wb, "COLLECTIONS"),
                         load_contacts(wb, "CONTACTS"), load_revues(wb, "REVUES"), load_actualites(wb)}) {
    EXPECT_EQ(t.column_count(), 0u);
    EXPECT_TRUE(t.empty());
  }
  // Detection reports a sheet it cannot find with an empty name, not with an exception.
  EXPECT_EQ(detect_revues_sheet(wb, "REVUES"), "");
  EXPECT_EQ(detect_actualites_sheet(wb), "");
}

// Uses one workbook with three sheets to show what the three simple loaders share and where they
// differ in trimming headers.
TEST_F(EditorialSheets, CanonicalColumnsCleanedTextAndExtraColumns) {
  const auto wb = open({{"PAGES", {{s("slug"), s(" title"), s("content_md"), s("Notes")},
                                   {s("qui"), s("Qui sommes-nous"), s("Ligne 1_x000D_\nLigne 2\n\n\n\nFin"),
                                    s("interne")}}},
                        {"COLLECTIONS", {{s(" collection_id "), s("name"), s("is_active")},
                                         {s("col-a"), s("  Nom\r\nsur deux lignes "), blank}}},
                        {"CONTACTS", {{s("label"), s("email")}, {s("Diffusion"), s("d@example.org")}}}});
  const Table pages = load_pages(wb, "PAGES");
  for (const auto& c : PAGE_COLUMNS) EXPECT_TRUE(pages.has_column(c)) << c;
  // Page headers are not trimmed: " title" stays beside the added canonical "title".
  EXPECT_EQ(cell(pages, 0, " title"), "Qui sommes-nous");
  // Both outcomes are accepted, because the added title also passes through the text
  // normalisation.
  EXPECT_TRUE(pages.at(0, "title").is_missing() || cell(pages, 0, "title").empty());
  // "_x000D_" is how Excel files spell a carriage return inside text; it disappears here. The run
  // of four line breaks shrinks to two, which still separates paragraphs.
  EXPECT_EQ(cell(pages, 0, "content_md"), "Ligne 1\nLigne 2\n\nFin");
  EXPECT_EQ(cell(pages, 0, "Notes"), "interne");
  // Without a publication column every page is published; with one, an empty cell is not.
  EXPECT_TRUE(fendril::norm_bool(pages.at(0, "is_published")));
  // A second workbook is needed because the publication column must be present this time, with one
  // blank cell and one "oui".
  const auto flagged = open({{"PAGES", {{s("slug"), s("is_published")}, {s("a"), blank}, {s("b"), s("oui")}}}});
  const Table flagged_pages = load_pages(flagged, "PAGES");
  EXPECT_FALSE(fendril::norm_bool(flagged_pages.at(0, "is_published")));
  EXPECT_TRUE(fendril::norm_bool(flagged_pages.at(1, "is_published")));

  const Table collections = load_collections(wb, "COLLECTIONS");
  for (const auto& c : COLLECTION_COLUMNS) EXPECT_TRUE(collections.has_column(c)) << c;
  // The header was typed with spaces around it, so this lookup works only because collection
  // headers are trimmed.
  EXPECT_EQ(cell(collections, 0, "collection_id"), "col-a");
  EXPECT_EQ(cell(collections, 0, "name"), "Nom\nsur deux lignes");
  // A blank flag stays missing for collections and contacts; only the journals loader turns it
  // into true.
  EXPECT_TRUE(collections.at(0, "is_active").is_missing());

  const Table contacts = load_contacts(wb, "CONTACTS");
  for (const auto& c : CONTACT_COLUMNS) EXPECT_TRUE(contacts.has_column(c)) << c;
  EXPECT_TRUE(contacts.at(0, "is_active").is_missing());
  EXPECT_EQ(cell(contacts, 0, "email"), "d@example.org");
  // Exact names only for these three loaders.
  EXPECT_EQ(load_pages(wb, "pages").column_count(), 0u);
}

// Runs through the steps of detect_revues_sheet with the same preferred name, so each case shows
// which step decides.
TEST_F(EditorialSheets, JournalsSheetFoundByNameVariantsAndColumns) {
  // Three typical headers, the third only through its alias "ISSN papier".
  const Rows journal_cols = {{s("title"), s("url"), s("ISSN papier")}, {s("Revue A"), s("https://a.org"), s("1234")}};
  // Two typical headers, one below the limit. A sheet with these columns can be chosen by name but
  // not by content.
  const Rows two_typical = {{s("title"), s("url"), s("autre")}, {s("x"), s("y"), s("z")}};
  struct Case {
    const char* label;
    std::vector<FixtureSheet> sheets;
    std::string expected;
  };
  // In the first case REVUES wins although its columns are the weaker ones, since a preferred
  // sheet is not examined. In the last case both sheets have three typical headers and are
  // refused, one for its name and the other for its collection_id header.
  const std::vector<Case> cases = {
      {"exact preference", {{"Revue", journal_cols}, {"REVUES", two_typical}}, "REVUES"},
      {"singular name", {{"Livres", two_typical}, {"Revue", two_typical}}, "Revue"},
      {"english name", {{"Journals", two_typical}}, "Journals"},
      {"by columns", {{"Livres", two_typical}, {"Périodiques", journal_cols}}, "Périodiques"},
      {"two typical columns are not enough", {{"Livres", two_typical}}, ""},
      {"a collections sheet is no journals sheet",
       {{"COLLECTIONS", {{s("name"), s("issn_print"), s("issn_online")}, {s("C"), s("1"), s("2")}}},
        {"Séries", {{s("collection_id"), s("name"), s("issn_print"), s("issn_online")}, {s("c"), s("C"), s("1"), s("2")}}}},
       ""},
  };
  for (const auto& c : cases) {
    const auto wb = open(c.sheets);
    EXPECT_EQ(detect_revues_sheet(wb, "REVUES"), c.expected) << c.label;
  }
}

// Uses alternative spellings for the headers, and four rows that take the four possible origins of
// a slug.
TEST_F(EditorialSheets, JournalsHeadersConversionsAndSlugs) {
  const auto wb = open({{"Revue",
                         {{s("ID"), s("Titre"), s("Handle"), s("Site web"), s("ISSN papier"), s("ISSN en ligne"),
                           s("Comité scientifique"), s("Directeurs"), s("Actif"), s("Ordre"), s("Description"),
                           s("Remarque")},
                          {s("rev-a"), s("Revue Alpha"), blank, s("https://a.org"), s("1234-5678"), s("2345-6789"),
                           s("A\r\nB"), s("Dupont"), blank, n(2), blank, s("x")},
                          {s("Rev B"), blank, blank, blank, blank, blank, blank, blank, s("non"), s("abc"),
                           s("Texte"), blank},
                          {blank, blank, s("Mon Handle"), blank, blank, blank, blank, blank, s("oui"), s("3"), blank,
                           blank},
                          {blank, blank, blank, blank, blank, blank, blank, blank, blank, blank, blank, s("y")}}}});
  const Table t = load_revues(wb, "REVUES");
  for (const auto& c : REVUE_COLUMNS) EXPECT_TRUE(t.has_column(c)) << c;
  // A header with no alias keeps its name and its values.
  EXPECT_EQ(cell(t, 0, "Remarque"), "x");
  EXPECT_EQ(column(t, "journal_id"), (std::vector<std::string>{"rev-a", "Rev B", "", ""}));
  // The second journal shows its identifier as title, while _source_title on the next line is
  // still empty.
  EXPECT_EQ(column(t, "title"), (std::vector<std::string>{"Revue Alpha", "Rev B", "", ""}));
  EXPECT_EQ(column(t, "_source_title"), (std::vector<std::string>{"Revue Alpha", "", "", ""}));
  EXPECT_EQ(column(t, "_source_slug"), (std::vector<std::string>{"", "", "mon-handle", ""}));
  // The title gives the slug in the first row, the identifier in the second and the typed handle
  // in the third. The last row has only a remark and ends as "revue".
  EXPECT_EQ(column(t, "slug"), (std::vector<std::string>{"revue-alpha", "rev-b", "mon-handle", "revue"}));
  // The candidate is computed from the typed values and the slug from the completed ones; for
  // these rows both lead to the same result.
  EXPECT_EQ(column(t, "_slug_candidate"), column(t, "slug"));
  EXPECT_EQ(column(t, "_slug_origin"),
            (std::vector<std::string>{"fallback_title", "fallback_journal_id", "explicit", "fallback_revue"}));
  EXPECT_EQ(column(t, "url"), (std::vector<std::string>{"https://a.org", "", "", ""}));
  EXPECT_EQ(cell(t, 0, "issn_print"), "1234-5678");
  EXPECT_EQ(cell(t, 0, "issn_online"), "2345-6789");
  EXPECT_EQ(cell(t, 0, "comite_scientifique"), "A\nB");
  EXPECT_EQ(cell(t, 0, "direction"), "Dupont");
  EXPECT_EQ(cell(t, 1, "description_md"), "Texte");
  // Blank flags read as active, including the one of the row that has only a remark. Only the
  // explicit "non" gives False.
  EXPECT_EQ(column(t, "is_active"), (std::vector<std::string>{"True", "False", "True", "True"}));
  // The numeric cell is compared by value, since integer or floating storage is not the point
  // here. The text "3" below must become an integer cell, and "abc" must become missing.
  EXPECT_EQ(t.at(0, "order").as_number(), 2.0);
  EXPECT_TRUE(t.at(1, "order").is_missing());
  EXPECT_EQ(t.at(2, "order"), core::Cell::integer(3));
  EXPECT_TRUE(t.at(3, "order").is_missing());
}

// "ID" and "Journal ID" both stand for the identifier, and their values differ, so the loader must
// refuse to choose.
TEST_F(EditorialSheets, SeveralJournalIdentifierColumnsFail) {
  const auto wb = open({{"REVUES", {{s("ID"), s("title"), s("Journal ID")}, {s("a"), s("A"), s("b")}}}});
  try {
    load_revues(wb, "REVUES");
    // Reached only when nothing was thrown. An exception of another type is not caught here and
    // also makes the test fail.
    FAIL() << "several identifier columns accepted";
  } catch (const SheetConflictError& e) {
    // The whole message is compared, because it quotes the sheet and its headers as typed so that
    // the editor can find them.
    EXPECT_STREQ(e.what(),
                 "La feuille « REVUES » contient plusieurs colonnes servant d'identifiant de revue : « ID » et "
                 "« Journal ID ». Conservez une seule de ces colonnes.");
  }
}

// Mixes active and inactive rows with the same identifier, in both orders.
TEST_F(EditorialSheets, RevueSlugMapActiveAndInactive) {
  const auto wb = open({{"REVUES",
                         {{s("journal_id"), s("title"), s("slug"), s("is_active")},
                          {s("Rev A"), s("Revue A"), blank, s("non")},
                          {s("rev-a"), s("Revue A"), s("alpha"), blank},
                          {s("rev-b"), s("Revue B"), blank, s("non")},
                          {s("rev-c"), s("Revue C"), s("gamma"), blank},
                          {s("rev-c"), s("Revue C bis"), s("gamma-bis"), s("non")},
                          {blank, s("Sans identifiant"), blank, blank}}}});
  const SlugMap map = build_revue_slug_map(load_revues(wb, "REVUES"));
  // "Rev A" and "rev-a" share one key, and the active second row replaces the empty entry of the
  // first. For rev-c the active row comes first and the inactive one does not displace it. The row
  // without an identifier has no entry.
  EXPECT_EQ(map, (SlugMap{{"rev-a", "alpha"}, {"rev-b", ""}, {"rev-c", "gamma"}}));
  // An empty table has no columns either, so this also shows that none is looked up when there are
  // no rows.
  EXPECT_TRUE(build_revue_slug_map(Table()).empty());
}

// Covers the three situations of the collection map: conflicting rows, compatible rows, and no
// collections sheet.
TEST_F(EditorialSheets, CollectionSlugMap) {
  const Rows header = {{s("collection_id"), s("slug"), s("is_active")}};
  // Puts the shared header in front, so the cases below list only their data rows.
  auto with = [&](Rows rows) {
    Rows all = header;
    all.insert(all.end(), rows.begin(), rows.end());
    return all;
  };
  {
    // Same identifier, both rows active, two different pages: the one combination that must be
    // refused.
    const auto wb = open({{"COLLECTIONS", with({{s("col-a"), s("a"), s("oui")}, {s("col-a"), s("b"), s("oui")}})}});
    try {
      build_collection_slug_map(load_collections(wb, "COLLECTIONS"));
      FAIL() << "conflicting active rows accepted";
    } catch (const SheetConflictError& e) {
      EXPECT_STREQ(e.what(),
                   "La feuille COLLECTIONS contient plusieurs lignes actives avec l'identifiant « col-a » menant à des "
                   "pages différentes (« a.html » et « b.html »). Conservez une seule de ces lignes.");
    }
  }
  {
    // The first three rows share an identifier without conflict: "a" and "A" give the same page,
    // and the row leading to "b" is inactive. The fifth has no identifier and is keyed by its
    // slug. The blank flag of col-off counts as inactive, and the last row has neither identifier
    // nor slug and is skipped.
    const auto wb = open({{"COLLECTIONS", with({{s("col-a"), s("a"), s("oui")},
                                                {s("col-a"), s("A"), s("oui")},
                                                {s("col-a"), s("b"), s("non")},
                                                {s("Col-Classiques"), s("Classiques"), n(1)},
                                                {blank, s("Seule"), s("oui")},
                                                {s("col-off"), blank, blank},
                                                {blank, blank, s("oui")}})}});
    const Table collections = load_collections(wb, "COLLECTIONS");
    EXPECT_EQ(build_collection_slug_map(collections),
              (SlugMap{{"col-a", "a"}, {"col-classiques", "classiques"}, {"seule", "seule"}, {"col-off", ""}}));
  }
  {
    const auto wb = open({{"Livres",
                           {{s("titre_norm"), s("collection")},
                            {s("A"), s("Histoire & Sociétés")},
                            {s("B"), blank},
                            {s("C"), s("Essais")}}}});
    const Table books = load_books(wb, "Livres");
    // Names taken from the books map to themselves in slug form, and the book without a collection
    // adds nothing.
    EXPECT_EQ(build_collection_slug_map(Table(), &books),
              (SlugMap{{"histoire-societes", "histoire-societes"}, {"essais", "essais"}}));
    // With no books passed either, the map is empty.
    EXPECT_TRUE(build_collection_slug_map(Table()).empty());
  }
}

// ---- News items ----

using News = Workbooks;

// Checks which sheet names are recognised for the news.
TEST_F(News, SheetNames) {
  struct Case {
    std::vector<std::string> names;
    std::string expected;
  };
  // The trailing space of "Actus " must be kept in the result, as the name is needed to read the
  // sheet. Accents and case do not matter, but "Actualites 2024" is refused: the whole name has to
  // match.
  const std::vector<Case> cases = {
      {{"Livres", "Actus "}, "Actus "},
      {{"NEWS", "ACTUS"}, "NEWS"},
      {{"Actualités"}, "Actualités"},
      {{"Actualites 2024", "Livres"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<FixtureSheet> sheets;
    for (const auto& name : c.names) sheets.push_back({name, {{s("Titre")}, {s("x")}}});
    const auto wb = open(sheets);
    EXPECT_EQ(detect_actualites_sheet(wb), c.expected);
  }
}

// Loads seven rows with alternative headers, of which five must remain, and checks their order.
TEST_F(News, HeadersFiltersAndOrder) {
  const auto wb = open({{"ACTUS",
                         {{s(" Titre "), s("Date_publication"), s("Is_active"), s("Résumé"), s("Cover_file"),
                           s("ISBN"), s("Lien externe"), s("Auteur")},
                          {s("Vieux"), s("2023-12-01"), blank, s("Corps"), blank, s("978-2-7535-1234-5"), blank,
                           s("moi")},
                          {s("Texte daté"), s("01/06/2024"), s("oui"), blank, blank, blank, blank, blank},
                          {s("Masqué"), s("2025-01-01"), s("non"), blank, blank, blank, blank, blank},
                          {blank, s("2025-02-01"), blank, blank, blank, blank, s("https://x.org"), blank},
                          {s("Récent"), core::DateTime{2024, 5, 2, 0, 0, 0}, n(1), blank, blank, blank, blank, blank},
                          {s("Heure"), s("2024-05-02T10:30:00"), blank, blank, blank, blank, blank, blank},
                          {blank, blank, blank, blank, s("C:\\Images\\salon.jpg"), blank, blank, blank}}}});
  const Table t = load_actualites(wb);
  for (const char* c : {"title", "image", "date", "text", "is_active", "id13", "link"}) {
    EXPECT_TRUE(t.has_column(c)) << c;
  }
  EXPECT_TRUE(t.has_column("Auteur"));
  // "Masqué" falls out because of its "non". The row with only a date and a link is dropped too,
  // while the last row stays because it has an image, although it has no title.
  ASSERT_EQ(t.row_count(), 5u);
  // Dates are sorted from newest to oldest, and 10:30 comes before midnight of the same day.
  // "01/06/2024" is later than these but is not in ISO form, so it goes to the end with the
  // undated row.
  EXPECT_EQ(column(t, "title"), (std::vector<std::string>{"Heure", "Récent", "Vieux", "Texte daté", ""}));
  // Typed dates keep their spelling, with the "T" and the slashes; only the real date cell is
  // written out in full.
  EXPECT_EQ(column(t, "date"), (std::vector<std::string>{"2024-05-02T10:30:00", "2024-05-02 00:00:00", "2023-12-01",
                                                         "01/06/2024", ""}));
  EXPECT_EQ(column(t, "is_active"), (std::vector<std::string>{"True", "True", "True", "True", "True"}));
  // The header "ISBN" leads to id13, and the hyphens are removed.
  EXPECT_EQ(cell(t, 2, "id13"), "9782753512345");
  EXPECT_EQ(cell(t, 2, "text"), "Corps");
  EXPECT_EQ(cell(t, 2, "Auteur"), "moi");
  // The image path is left as typed. Finding the file is the task of resolve_actu_image_source.
  EXPECT_EQ(cell(t, 4, "image"), "C:\\Images\\salon.jpg");
}

// Shows that a sheet with nothing but titles is enough, and that twelve dated items all come
// through.
TEST_F(News, OnlyTitleColumnAndTwelveItems) {
  const auto titles_only = open({{"News", {{s("Titre")}, {s("Un")}, {blank}, {s("Deux")}}}});
  const Table few = load_actualites(titles_only);
  std::vector<std::string> titles = column(few, "title");
  // Without dates this test asserts no order, so the titles are sorted before the comparison.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Deux", "Un"}));
  EXPECT_EQ(column(few, "is_active"), (std::vector<std::string>{"True", "True"}));

  Rows rows = {{s("Date"), s("Titre")}};
  // The days are deliberately shuffled, so the order of the sheet cannot pass for sorting. The
  // zero in front of one-digit days makes them valid ISO dates.
  for (int i : {3, 11, 1, 12, 7, 5, 9, 2, 10, 4, 8, 6}) {
    rows.push_back({std::string("2024-03-") + (i < 10 ? "0" : "") + std::to_string(i), "Item " + std::to_string(i)});
  }
  const Table t = load_actualites(open({{"Actualités", rows}}));
  std::vector<std::string> expected;
  // Counts down from 12 because the newest item must come first.
  for (int i = 12; i >= 1; --i) expected.push_back("Item " + std::to_string(i));
  EXPECT_EQ(column(t, "title"), expected);
}

// Pins down the order in which folders are searched for a news image.
TEST_F(News, ImageLookupOrder) {
  TempDir dir;
  const fs::path root = dir.path();
  struct Case {
    std::vector<std::string> files;
    std::string img;
    std::string expected;  // relative to root; "" for none
  };
  // Most cases hold the expected file and one from a later place, so each shows one step of the
  // order: assets/actu with the path, assets/actu with the bare name, the path itself, then
  // assets, actu and images, and at last the bare name in the root and in assets. A path with a
  // drive letter is found through its file name.
  const std::vector<Case> cases = {
      {{"assets/actu/a/x.jpg", "assets/actu/x.jpg", "a/x.jpg"}, "a/x.jpg", "assets/actu/a/x.jpg"},
      {{"assets/actu/x.jpg", "a/x.jpg"}, "a\\x.jpg", "assets/actu/x.jpg"},
      {{"a/x.jpg", "assets/a/x.jpg"}, " a/x.jpg ", "a/x.jpg"},
      {{"assets/a/x.jpg", "actu/a/x.jpg"}, "a/x.jpg", "assets/a/x.jpg"},
      {{"actu/a/x.jpg", "images/a/x.jpg"}, "a/x.jpg", "actu/a/x.jpg"},
      {{"images/a/x.jpg", "x.jpg"}, "a/x.jpg", "images/a/x.jpg"},
      {{"x.jpg", "assets/x.jpg"}, "C:\\Images\\x.jpg", "x.jpg"},
      {{"assets/x.jpg"}, "C:\\Images\\x.jpg", "assets/x.jpg"},
      {{"y.jpg"}, "x.jpg", ""},
      {{"y.jpg"}, "", ""},
  };
  for (const auto& c : cases) {
    // The folder is emptied for each case, since a file left from the case before could be found
    // first.
    fs::remove_all(root);
    fs::create_directories(root);
    for (const auto& f : c.files) test_support::write_file(root / f, "img");
    fs::create_directories(root / "assets/actu/dir.jpg");  // a folder is never an image
    const auto found = resolve_actu_image_source(root, c.img);
    // Compared in generic form, with forward slashes, so the expectations hold on Windows too.
    EXPECT_EQ(found ? fs::relative(*found, root).generic_string() : "", c.expected) << c.img;
  }
  // The folder dir.jpg is still there from the last round of the loop, so a lookup that only asked
  // for existence would return it.
  EXPECT_FALSE(resolve_actu_image_source(root, "dir.jpg").has_value());
}

// Runs copy_actualites_images several times on one output folder to check what is copied, what is
// kept and what is skipped.
TEST_F(News, ImageCopyKeepsTimesAndModesAndSkipsUpToDateTargets) {
  TempDir dir;
  const fs::path excel = dir / "site/catalogue.xlsx";
  const fs::path out = dir / "out";
  test_support::write_file(dir / "site/assets/actu/salon.jpg", "salon");
  test_support::write_file(dir / "site/images/b/foire.png", "foire");
  // Moves the source two days back. A copy that received the current time could then not be
  // mistaken for one that keeps the time of its source.
  const auto old_time = fs::last_write_time(dir / "site/assets/actu/salon.jpg") - std::chrono::hours(48);
  fs::last_write_time(dir / "site/assets/actu/salon.jpg", old_time);
  // Read and write for the owner and read for the group, a combination a newly written file is
  // unlikely to have by itself.
  fs::permissions(dir / "site/images/b/foire.png", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // Four rows: a plain file name, one in a subfolder, one whose file does not exist, and one
  // without an image. The last two must be passed over without an error.
  Table items({"title", "image"});
  items.add_row({core::Cell::text("A"), core::Cell::text("salon.jpg")});
  items.add_row({core::Cell::text("B"), core::Cell::text("b/foire.png")});
  items.add_row({core::Cell::text("C"), core::Cell::text("absente.jpg")});
  items.add_row({core::Cell::text("D"), core::Cell()});
  copy_actualites_images(excel, out, items);

  EXPECT_EQ(test_support::read_file(out / "assets/actu/salon.jpg"), "salon");
  EXPECT_EQ(fs::last_write_time(out / "assets/actu/salon.jpg"), old_time);
  // The source lay in a subfolder b, but the copy is found directly in assets/actu under its file
  // name.
  EXPECT_EQ(fs::status(out / "assets/actu/foire.png").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_FALSE(fs::exists(out / "assets/actu/absente.jpg"));

  // Same size and not older: left alone. Same size but older: copied again.
  test_support::write_file(out / "assets/actu/salon.jpg", "SALON");
  // "SALON" has as many letters as "salon" and was written just now, so size and time both say the
  // target is up to date and the capitals survive.
  copy_actualites_images(excel, out, items);
  EXPECT_EQ(test_support::read_file(out / "assets/actu/salon.jpg"), "SALON");
  // Equal times are the boundary case: the target is not older than the source, so it is still
  // left alone.
  fs::last_write_time(out / "assets/actu/salon.jpg", old_time);
  copy_actualites_images(excel, out, items);
  EXPECT_EQ(test_support::read_file(out / "assets/actu/salon.jpg"), "SALON");
  // One hour older than the source is enough to bring the original content back.
  fs::last_write_time(out / "assets/actu/salon.jpg", old_time - std::chrono::hours(1));
  copy_actualites_images(excel, out, items);
  EXPECT_EQ(test_support::read_file(out / "assets/actu/salon.jpg"), "salon");

  // The folder is created even with nothing to copy; a file in its way is the caller's problem.
  copy_actualites_images(excel, dir / "out2", Table());
  EXPECT_TRUE(fs::is_directory(dir / "out2/assets/actu"));
  // A regular file called assets stands where a folder is needed, so the folders cannot be created
  // and the exception reaches the caller.
  test_support::write_file(dir / "out3/assets", "not a folder");
  EXPECT_THROW(copy_actualites_images(excel, dir / "out3", items), fs::filesystem_error);
}

// ---- Social links ----

TEST(SocialLinks, UsableSlotsInOrder) {
  SiteConfig cfg;
  cfg.social_1_name = "Instagram";
  cfg.social_1_url = "https://instagram.com/zelq";
  cfg.social_1_icon = "instagram";
  cfg.social_3_name = "Blog";
  cfg.social_3_url = "www.example.org/blog";
  cfg.social_4_name = "Compte";
  cfg.social_4_url = "@zelq";
  cfg.social_5_name = "Espace";
  cfg.social_5_url = "https://example.org/a b";
  cfg.social_6_url = "https://sans-nom.example.org";
  EXPECT_EQ(get_social_links(cfg), (std::vector<SocialLink>{{"Instagram", "https://instagram.com/zelq", "instagram"},
                                                            {"Blog", "https://www.example.org/blog", ""}}));
}

TEST(SocialLinks, IconSourceLookupOrder) {
  TempDir dir;
  const fs::path root = dir.path();
  struct Case {
    std::vector<std::string> files;
    std::string icon;
    std::string expected;  // relative to root; "" for none
  };
  // Logical names ignore case, and .svg comes before .png even from a later folder. A name with an
  // extension is looked up as a file, with backslashes read as separators. A .gif is not found by
  // a logical name because that extension is not among the known ones.
  const std::vector<Case> cases = {
      {{"assets/social/instagram.png", "assets/social/instagram.svg"}, "instagram", "assets/social/instagram.svg"},
      {{"assets/social/instagram.png", "assets/social/instagram.svg"}, "Instagram", "assets/social/instagram.svg"},
      // The extension order comes before the folder order.
      {{"assets/social/fb.png", "social/fb.svg"}, "fb", "social/fb.svg"},
      {{"social/fb.svg", "fb.svg"}, "fb", "social/fb.svg"},
      {{"fb.jpeg"}, "FB", "fb.jpeg"},
      {{"assets/social/insta.png", "insta.png"}, "insta.png", "assets/social/insta.png"},
      {{"icones/insta.png"}, "icones\\insta.png", "icones/insta.png"},
      {{"fb.gif"}, "fb", ""},
      {{"fb.svg"}, "", ""},
  };
  for (const auto& c : cases) {
    // Starts each case with an empty folder, so only the files it lists can be found.
    fs::remove_all(root);
    fs::create_directories(root);
    for (const auto& f : c.files) test_support::write_file(root / f, "icon");
    const auto found = resolve_social_icon_source(root, c.icon);
    EXPECT_EQ(found ? fs::relative(*found, root).generic_string() : "", c.expected) << c.icon;
  }
}

TEST(SocialLinks, PublishedIconPath) {
  TempDir out;
  // The output has one logical name in two formats, to test the preference, and one icon outside
  // the social icons folder.
  test_support::write_file(out / "assets/social/insta.png", "icon");
  test_support::write_file(out / "assets/social/instagram.png", "icon");
  test_support::write_file(out / "assets/social/instagram.webp", "icon");
  test_support::write_file(out / "icones/logo-fb.png", "icon");
  // A path is first reduced to its file name, so an unknown folder does no harm if the icon was
  // published. "logo-fb.png" alone is not found, because its file lies in icones and a bare name
  // is not searched there. The logical name prefers .png to .webp.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"insta.png", "assets/social/insta.png"},
      {"autre/dossier/insta.png", "assets/social/insta.png"},
      {"icones/logo-fb.png", "icones/logo-fb.png"},
      {"icones\\logo-fb.png", "icones/logo-fb.png"},
      {"logo-fb.png", ""},
      {"Instagram", "assets/social/instagram.png"},
      {"twitter", ""},
      {"", ""},
  };
  for (const auto& [icon, expected] : cases) EXPECT_EQ(find_social_icon_public_path(out.path(), icon), expected) << icon;
}

// Checks the complete markup, since the order of the attributes and the escaping are part of the
// result.
TEST(SocialLinks, Strip) {
  TempDir out;
  test_support::write_file(out / "assets/social/instagram.svg", "<svg/>");
  SiteConfig cfg;
  EXPECT_EQ(render_social_strip(cfg, out.path()), "");
  cfg.social_intro = "Rejoignez-nous";
  // An introduction without links must still produce nothing.
  EXPECT_EQ(render_social_strip(cfg, out.path()), "");

  cfg.social_1_name = "Instagram";
  cfg.social_1_url = "https://instagram.com/zelq";
  cfg.social_1_icon = "instagram";
  // The second link has no icon and puts "&" in both name and address, so it shows the badge
  // without an image and the escaping of text and attribute.
  cfg.social_2_name = "Lettre & actus";
  cfg.social_2_url = "https://example.org/?a=1&b=2";
  EXPECT_EQ(render_social_strip(cfg, out.path()),
            "<div class='social-strip'><div class='social-strip-title'>Rejoignez-nous</div><div class='social-links'>"
            "<a class='social-badge' href='https://instagram.com/zelq' target='_blank' rel='noopener'>"
            "<img src='./assets/social/instagram.svg' alt='' loading='lazy' decoding='async'><span>Instagram</span></a>"
            "<a class='social-badge' href='https://example.org/?a=1&amp;b=2' target='_blank' rel='noopener'>"
            "<span>Lettre &amp; actus</span></a></div></div>");
  // An empty introduction is replaced by the default sentence. Only that part is searched for, as
  // the rest was compared above.
  cfg.social_intro = "";
  EXPECT_NE(render_social_strip(cfg, out.path()).find("<div class='social-strip-title'>Suivez les ZELQ</div>"),
            std::string::npos);
}

// ---- Real workbooks ----

TEST(RealWorkbook, WithoutAnyExpectedSheetNothingThrows) {
  // A workbook made for other purposes stands in for whatever a user may open: the loaders must
  // cope with it without throwing.
  const auto corpus = test_support::shared_path("xlsx-corpus");
  // The corpus is found through an environment setting and may be absent, in which case the test
  // is skipped rather than failed.
  if (!corpus || !fs::exists(*corpus / "rxl_types.xlsx")) GTEST_SKIP() << "xlsx-corpus absent (FENDRIL_SHARED_DIR)";
  const auto wb = xlsx::Workbook::open(*corpus / "rxl_types.xlsx");
  const std::string sheet = detect_books_sheet(wb, "");
  // No sheet qualifies as a catalogue, so the first one is returned and is then loaded as books.
  EXPECT_EQ(sheet, wb.sheet_names().front());
  const Table books = load_books(wb, sheet);
  for (const auto& c : BOOK_EXPECTED_COLUMNS) EXPECT_TRUE(books.has_column(c)) << c;
  // With neither title nor ISBN to draw on, each row falls back on the same word.
  for (std::size_t r = 0; r < books.row_count(); ++r) EXPECT_EQ(cell(books, r, "slug"), "ouvrage");
  // None of the editorial sheets exists in this workbook, so these loaders return tables without
  // columns.
  EXPECT_EQ(load_pages(wb, "PAGES").column_count(), 0u);
  EXPECT_EQ(load_collections(wb, "COLLECTIONS").column_count(), 0u);
  EXPECT_EQ(load_contacts(wb, "CONTACTS").column_count(), 0u);
  EXPECT_EQ(load_revues(wb, "REVUES").column_count(), 0u);
  EXPECT_EQ(load_actualites(wb).column_count(), 0u);
}
