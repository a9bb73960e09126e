/*
 * Builds small tables of books, runs the listing functions on them and checks the text of the
 * files they write. Tests that write files use temporary folders, so they don't depend on one
 * another. The JSON test also fills a shared set of covers, which its fixture empties afterwards.
 * Most page checks look for exact pieces of markup, so a change of spacing or attribute order in
 * the builders shows up here.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fendril/site/build.h"
#include "fendril/site/build_test_tables.h"
#include "fendril/workbook/data_models.h"
#include "fendril/site/default_assets.h"
#include "fendril/workbook/utils.h"
#include "tests/support/test_support.h"

namespace fendril {
namespace {

using namespace fendril::testing;
namespace fs = std::filesystem;

bool has(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }
// The search resumes one character after each match, so overlapping matches would count too. The
// needles used here can't overlap themselves.
std::size_t count_of(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (auto pos = haystack.find(needle); pos != std::string::npos; pos = haystack.find(needle, pos + 1)) ++n;
  return n;
}

// AVAILABLE_COVERS is global. Clearing it after each test, even a failed one, keeps its names from
// reaching the tests that follow.
class AvailableCovers : public ::testing::Test {
 protected:
  void TearDown() override { AVAILABLE_COVERS.clear(); }
};

TEST_F(AvailableCovers, CatalogueJsonHasTheFixedMembersInOrder) {
  // Only the cover of the first book is declared available; the second book names a file that
  // isn't in the set.
  AVAILABLE_COVERS = {"9782753512345.jpg"};
  // The first book has a decimal year and a cover path with a backslash. The second has missing
  // cells and an integer identifier, to show how each kind is written.
  const core::Table books = books_of({
      book(1, {{"id13", T("9782753512345")}, {"titre_norm", T("Économie « sociale »")}, {"year", core::Cell::floating(2024.0)},
               {"cover_file", T("covers\\9782753512345.jpg")}, {"price_str", T("12,5 €")}}),
      book(2, {{"year", core::Cell::missing_number()}, {"cover_file", T("absente.jpg")}, {"excerpt", core::Cell::missing_number()},
               {"collection_id", core::Cell::integer(7)}}),
  });
  test_support::TempDir out;
  build_catalogue_json(books, out.path());
  const std::string text = test_support::read_file(out / "catalogue.json");
  // The first 60 characters fix the two-space indent and the place of id13 and slug at the head of
  // the record.
  EXPECT_EQ(text.substr(0, 60), "[\n  {\n    \"id13\": \"9782753512345\",\n    \"slug\": \"livre-1\",\n  ");
  EXPECT_TRUE(has(text, "\"title\": \"Économie « sociale »\""));
  // A missing number must not be written as NaN, which is not valid JSON.
  EXPECT_EQ(text.find("NaN"), std::string::npos);
  EXPECT_NE(text.back(), '\n');

  // The ordered type is needed to read the keys in file order; plain nlohmann::json would sort
  // them by name and hide a change.
  const auto records = nlohmann::ordered_json::parse(text);
  ASSERT_EQ(records.size(), 2u);
  std::vector<std::string> keys;
  for (const auto& [k, v] : records[0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id13", "slug", "title", "subtitle", "credit", "collection", "collection_id", "format",
                                            "year", "price", "currency", "availability", "physical", "cover", "excerpt", "order_url",
                                            "openedition_url"}));
  // The cell holds 2024.0, yet the record has the text "2024", the same form as in the year
  // filter.
  EXPECT_EQ(records[0]["year"], "2024");
  EXPECT_EQ(records[0]["cover"], "9782753512345.jpg");
  EXPECT_EQ(records[0]["price"], "12,5 €");
  EXPECT_EQ(records[1]["year"], "");
  // "absente.jpg" is not among the available covers, so the name is dropped instead of leading to
  // a broken image.
  EXPECT_EQ(records[1]["cover"], "");
  EXPECT_EQ(records[1]["excerpt"], "");
  EXPECT_EQ(records[1]["id13"], "");
  // Identifiers are not turned into text: an integer cell stays a JSON number.
  EXPECT_EQ(records[1]["collection_id"], 7);
}

TEST(CatalogueYear, ValuesAndFilterOrder) {
  EXPECT_EQ(_catalogue_year_value(core::Cell::floating(2024.0)), "2024");
  EXPECT_EQ(_catalogue_year_value(core::Cell::integer(2023)), "2023");
  // Text that spells a number is treated like a number cell, while "s.d." on the next line is kept
  // word for word.
  EXPECT_EQ(_catalogue_year_value(core::Cell::text(" 2022.0 ")), "2022");
  EXPECT_EQ(_catalogue_year_value(core::Cell::text("s.d.")), "s.d.");
  EXPECT_EQ(_catalogue_year_value(core::Cell::missing_number()), "");

  std::vector<std::string> years = {"2019", "s.d.", "2024", "Automne", "2020"};
  // The same "greater than" comparison as in the catalogue page: years from newest to oldest, then
  // the other texts in reverse order, so "s.d." precedes "Automne".
  std::sort(years.begin(), years.end(), [](const auto& a, const auto& b) { return _catalogue_year_sort_key(a) > _catalogue_year_sort_key(b); });
  EXPECT_EQ(years, (std::vector<std::string>{"2024", "2020", "2019", "s.d.", "Automne"}));
}

TEST(ProgressiveGrid, ButtonAndScriptOnlyBeyondOnePage) {
  // The empty message is plain text, so its angle brackets must come out escaped.
  EXPECT_EQ(_progressive_cards_html({}, "Rien <ici>"), "<p class=\"small\">Rien &lt;ici&gt;</p>");
  // The values lie on both sides of the limit: 60 cards still fit on one page, and 61 is the first
  // number that needs the button.
  for (const std::size_t n : {std::size_t{1}, std::size_t{60}, std::size_t{61}}) {
    const std::vector<std::string> cards(n, "<div class=\"card\">x</div>");
    const std::string html = _progressive_cards_html(cards, "vide");
    // Every card is in the markup even beyond one page; the script only changes what is shown.
    EXPECT_EQ(count_of(html, "<div class=\"card\">"), n);
    EXPECT_EQ(has(html, "progressive-card-more"), n > 60) << n;
    EXPECT_EQ(has(html, PROGRESSIVE_CARDS_JS), n > 60) << n;
    // rfind with position 0 can match only at the start, so this checks that the text begins with
    // the grid.
    EXPECT_EQ(html.rfind("<div class=\"grid progressive-card-grid\">", 0), 0u);
  }
}

TEST(BookCard, OptionalLinesAndOptions) {
  SiteConfig cfg;
  // The book below has a price, so its absence from the card can come only from this switch.
  cfg.show_price = false;
  const core::Table books = books_of({book(1, {{"titre_norm", T("A & <B>")}, {"sous_titre_norm", T("Sous-titre")},
                                               {"collection", T("Histoire")}, {"format_site", T("Broché")},
                                               {"price_str", T("10 €")}, {"availability_label", T("Disponible")},
                                               {"openedition_url", T("https://books.openedition.org/x/1")},
                                               {"date_parution_norm", core::Cell::datetime({2024, 3, 5, 0, 0, 0})},
                                               {"cover_file", T("img/c1.jpg")}, {"excerpt", T("Extrait")}})});
  // Default options: no list of available covers, no lazy loading and no excerpt.
  const std::string plain = _book_card_html(books, 0, "..", cfg);
  EXPECT_TRUE(has(plain, "<a href=\"../livres/livre-1.html\"><strong>A &amp; &lt;B&gt;</strong></a>"));
  // The folder "img" of the cell is dropped. The file doesn't exist, but without a list of covers
  // the card still refers to it.
  EXPECT_TRUE(has(plain, "data-lightbox-src=\"../covers/c1.jpg\""));
  EXPECT_TRUE(has(plain, "onerror="));
  EXPECT_FALSE(has(plain, "loading=\"lazy\""));
  EXPECT_TRUE(has(plain, "<div class=\"small\">Parution : 2024-03-05</div>"));
  EXPECT_TRUE(has(plain, "<div class=\"badges\"><span class=\"badge\">Histoire</span><span class=\"badge\">Broché</span>"
                         "<a class=\"badge badge-oa\" href=\"https://books.openedition.org/x/1\" target=\"_blank\" rel=\"noopener\">Accès ouvert</a></div>"));
  EXPECT_FALSE(has(plain, "Prix"));
  EXPECT_TRUE(has(plain, "<div class=\"small\">Disponible</div>"));
  EXPECT_FALSE(has(plain, "Extrait"));

  // An empty set is not the same as no set: it says that no cover is available, so the card loses
  // its image.
  const std::set<std::string> none;
  CardOptions options{"catalogue-card", {{"data-search", "a \"b\""}}, true, true, &none};
  const std::string catalogue = _book_card_html(books, 0, ".", cfg, options);
  // The extra class follows "card", and the quotes inside the attribute value are escaped so that
  // they can't end it early.
  EXPECT_EQ(catalogue.rfind("\n<div class=\"card catalogue-card\" data-search=\"a &quot;b&quot;\">", 0), 0u);
  EXPECT_FALSE(has(catalogue, "cover-zoom"));
  EXPECT_TRUE(has(catalogue, "<div class=\"small\">Extrait</div>"));
}

TEST(CatalogueCardData, SearchTextJoinsEveryPart) {
  const core::Table books = books_of({book(1, {{"id13", T("9782753512345")}, {"collection", T("Histoire")}, {"year", core::Cell::floating(2021.0)}})});
  // The three spaces come from the empty subtitle and credit between title and ISBN, and the final
  // space from the empty format. The year has its own attribute and is not part of the search
  // text.
  EXPECT_EQ(_catalogue_card_data(books, 0),
            (DataAttributes{{"data-collection", "Histoire"}, {"data-format", ""}, {"data-year", "2021"},
                            {"data-search", "Livre 1   9782753512345 Histoire "}}));
}

TEST(ListingPages, CataloguePageFiltersAndCards) {
  SiteConfig cfg;
  test_support::TempDir out;
  // The collections mix upper and lower case, "Broché" occurs twice, and the years are an integer,
  // a text and a decimal, which exercises each sorting rule of the filters.
  const core::Table books = books_of({
      book(1, {{"collection", T("zèbre")}, {"format_site", T("Broché")}, {"year", core::Cell::integer(2020)}}),
      book(2, {{"collection", T("Alpha")}, {"format_site", T("Broché")}, {"year", T("s.d.")}}),
      book(3, {{"collection", T("beta")}, {"year", core::Cell::floating(2024.0)}}),
  });
  build_catalogue_page(cfg, books, out.path());
  const std::string html = test_support::read_file(out / "catalogue.html");
  // A plain byte order would also put "Alpha" first, but the expected list fixes the full sequence
  // and the placeholder with its empty value.
  EXPECT_TRUE(has(html, "<option value=\"\">Toutes les collections</option>\n  <option value=\"Alpha\">Alpha</option>\n  "
                        "<option value=\"beta\">beta</option>\n  <option value=\"zèbre\">zèbre</option>"));
  EXPECT_TRUE(has(html, "<option value=\"\">Toutes les années</option>\n  <option value=\"2024\">2024</option>\n  "
                        "<option value=\"2020\">2020</option>\n  <option value=\"s.d.\">s.d.</option>"));
  EXPECT_EQ(count_of(html, "class=\"card catalogue-card\""), 3u);
  EXPECT_TRUE(has(html, "<span id=\"count\">3</span> résultat(s)"));
  // The message is present but hidden while there are cards. The empty catalogue at the end of the
  // test shows it without the attribute.
  EXPECT_TRUE(has(html, "<p id=\"catalogue-empty\" class=\"small\" hidden>Aucun résultat.</p>"));
  EXPECT_TRUE(has(html, "<div id=\"catalogue-toolbar\" class=\"toolbar\" hidden>"));
  EXPECT_TRUE(has(html, DEFAULT_JS));
  EXPECT_TRUE(has(html, "<title>Catalogue — Presses universitaires</title>"));
  EXPECT_FALSE(has(html, "id=\"newsbar\""));

  // Built again into the same folder, so the second page replaces the first.
  build_catalogue_page(cfg, books_of({}), out.path());
  EXPECT_TRUE(has(test_support::read_file(out / "catalogue.html"), "<p id=\"catalogue-empty\" class=\"small\">Aucun résultat.</p>"));
}

// A long catalogue carries its first batch of cards; plain lists of titles link every book page.
TEST(ListingPages, LongCatalogueCarriesTheFirstBatchAndListsEveryTitle) {
  SiteConfig cfg;
  test_support::TempDir out;
  std::vector<Fields> rows;
  // 1205 books exceed both the first batch of cards and the 1000 titles of one list, so a second,
  // partly filled list is needed.
  for (int i = 1; i <= 1205; ++i) rows.push_back(book(i));
  const core::Table books = books_of(rows);
  build_catalogue_page(cfg, books, out.path());
  const std::string html = test_support::read_file(out / "catalogue.html");
  EXPECT_EQ(count_of(html, "class=\"card catalogue-card\""), static_cast<std::size_t>(CARD_PAGE_SIZE));
  // The count gives the whole catalogue, although only the first batch of cards is in the page.
  EXPECT_TRUE(has(html, "<span id=\"count\">1205</span> résultat(s)"));
  EXPECT_TRUE(has(html, "<a href=\"./catalogue/titres-1.html\">Titres 1 à 1000</a> · "
                        "<a href=\"./catalogue/titres-2.html\">Titres 1001 à 1205</a>"));
  EXPECT_TRUE(has(html, "\"total\":1205"));
  const std::string first = test_support::read_file(out / "catalogue/titres-1.html");
  const std::string second = test_support::read_file(out / "catalogue/titres-2.html");
  // The two lists hold 1000 and 205 links, 1205 in all, so no book is lost or repeated where they
  // meet.
  EXPECT_EQ(count_of(first, "<li><a href=\"../livres/"), 1000u);
  EXPECT_EQ(count_of(second, "<li><a href=\"../livres/"), 205u);
  EXPECT_TRUE(has(second, "href=\"../livres/livre-1205.html\">Livre 1205</a>"));
}

TEST(ListingPages, HomeShowsFeaturedFirstThenNewest) {
  SiteConfig cfg;
  // Three places for four books: the one whose date can't be read must be the one left out.
  cfg.home_feature_count = 3;
  test_support::TempDir out;
  // Book 2 is the oldest but is featured, so it leads. Book 3 has only a year and a month, yet
  // counts as newer than January 2024. "Printemps" can't be parsed and goes last.
  core::Table books = books_of({
      book(1, {{"date_parution_norm", T("2024-01-10")}}),
      book(2, {{"date_parution_norm", T("2020")}, {"home_featured", T("oui")}}),
      book(3, {{"date_parution_norm", T("2024-06")}}),
      book(4, {{"date_parution_norm", T("Printemps")}}),
  });
  build_home(cfg, books, out.path());
  const std::string html = test_support::read_file(out / "index.html");
  const auto p2 = html.find("livre-2.html"), p3 = html.find("livre-3.html"), p1 = html.find("livre-1.html");
  ASSERT_NE(p2, std::string::npos);
  // Positions in the page stand for the order of the cards: 2, then 3, then 1.
  EXPECT_LT(p2, p3);
  EXPECT_LT(p3, p1);
  EXPECT_FALSE(has(html, "livre-4.html\""));
  EXPECT_TRUE(has(html, "<div id=\"newsbar\"></div>"));
  EXPECT_TRUE(has(html, "<title>Presses universitaires</title>"));
  EXPECT_TRUE(has(html, "<a class=\"btn\" href=\"./catalogue.html\">Voir tout le catalogue</a>"));
}

TEST(ListingPages, NewAndUpcomingTitles) {
  SiteConfig cfg;
  // One place fewer than the three recent books below, so the oldest of them must drop out.
  cfg.new_titles_count = 2;
  test_support::TempDir out;
  // With an empty table, the number of months appears in the message that replaces the grid.
  build_new_titles(cfg, books_of({}), out.path(), 6);
  EXPECT_TRUE(has(test_support::read_file(out / "nouveautes.html"), "Aucun titre paru dans les 6 derniers mois."));

  const core::Table recent = books_of({book(1, {{"pub_date", core::Cell::date({2024, 1, 1})}}),
                                       book(2, {{"pub_date", core::Cell::date({2024, 5, 1})}}),
                                       book(3, {{"pub_date", core::Cell::date({2024, 3, 1})}})});
  // The 4 is only text for the page: rows dated from January to May all go in, and the limit of
  // two decides which remain.
  build_new_titles(cfg, recent, out.path(), 4);
  const std::string news = test_support::read_file(out / "nouveautes.html");
  EXPECT_TRUE(has(news, "Titres parus dans les 4 derniers mois."));
  EXPECT_LT(news.find("livre-2.html"), news.find("livre-3.html"));
  EXPECT_FALSE(has(news, "livre-1.html"));
  // No menu entry is marked as active on this page.
  EXPECT_FALSE(has(news, "class=\"active\""));

  // Book 1 has no date and stands first in the table, so only the sort can move it to the end,
  // after 2030 and 2031.
  const core::Table upcoming = books_of({book(1), book(2, {{"pub_date", core::Cell::date({2031, 5, 1})}}),
                                         book(3, {{"pub_date", core::Cell::date({2030, 1, 1})}})});
  build_upcoming_page(cfg, upcoming, out.path());
  const std::string next = test_support::read_file(out / "a-paraitre.html");
  EXPECT_LT(next.find("livre-3.html"), next.find("livre-2.html"));
  EXPECT_LT(next.find("livre-2.html"), next.find("livre-1.html"));
  EXPECT_TRUE(has(next, "Prochainement en librairie !"));
  build_upcoming_page(cfg, books_of({}), out.path());
  EXPECT_TRUE(has(test_support::read_file(out / "a-paraitre.html"), "Aucun titre “à paraître” détecté."));
}

TEST(Covers, CopiedOnlyWhenMissingOrDifferent) {
  test_support::TempDir src, out;
  // The upper-case extension checks that case is ignored when files are chosen and kept in the
  // name of the copy.
  test_support::write_file(src / "a.JPG", "aaaa");
  test_support::write_file(src / "b.png", "bbbb");
  test_support::write_file(src / "notes.txt", "x");
  fs::create_directories(src / "sub");
  // A cover in a subfolder must not be copied, because only the top level is read.
  test_support::write_file(src / "sub" / "c.jpg", "c");
  copy_covers(src.path(), out.path());
  EXPECT_TRUE(fs::exists(out / "covers/a.JPG"));
  EXPECT_FALSE(fs::exists(out / "covers/notes.txt"));
  EXPECT_FALSE(fs::exists(out / "covers/c.jpg"));

  // Same size and newer: kept; other size: replaced.
  test_support::write_file(out / "covers/a.JPG", "AAAA");
  // The target is made one hour newer than its source. With equal sizes it must be kept although
  // the contents differ, which shows that the bytes are not compared.
  fs::last_write_time(out / "covers/a.JPG", fs::last_write_time(src / "a.JPG") + std::chrono::hours(1));
  test_support::write_file(out / "covers/b.png", "old");
  // A file without a source must survive the second run: copying never cleans the target folder.
  test_support::write_file(out / "covers/kept.jpg", "k");
  copy_covers(src.path(), out.path());
  EXPECT_EQ(test_support::read_file(out / "covers/a.JPG"), "AAAA");
  EXPECT_EQ(test_support::read_file(out / "covers/b.png"), "bbbb");
  EXPECT_TRUE(fs::exists(out / "covers/kept.jpg"));
  // No folder given, then a folder that doesn't exist: both calls must return quietly, without
  // throwing.
  copy_covers(std::nullopt, out.path());
  copy_covers(src / "absent", out.path());
}

TEST(DeclaredAssets, CopiedBesideTheWorkbookPathsAndNeverOutside) {
  test_support::TempDir book_dir, out;
  test_support::write_file(book_dir / "assets/logo.png", "L");
  test_support::write_file(book_dir / "docs/bon.pdf", "P");
  test_support::write_file(book_dir / "secret.png", "S");
  SiteConfig cfg;
  cfg.logo_left = "assets/logo.png";
  // The path climbs two levels, so it must be refused before any copy is made.
  cfg.favicon = "../../secret.png";
  cfg.order_mode = "pdf";
  // The backslash checks the change of separators: the form must arrive as docs/bon.pdf under
  // assets/.
  cfg.order_pdf_filename = "docs\\bon.pdf";
  copy_declared_assets(book_dir / "catalogue.xlsx", out.path(), cfg);
  EXPECT_EQ(test_support::read_file(out / "assets/logo.png"), "L");
  EXPECT_EQ(test_support::read_file(out / "assets/docs/bon.pdf"), "P");
  // This is the place that "../../secret.png" would reach from the output folder.
  EXPECT_FALSE(fs::exists(out.path().parent_path().parent_path() / "secret.png"));
}

}  // namespace
}  // namespace fendril
