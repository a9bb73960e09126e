// Book pages and the news feed and page.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fendril/site/build.h"
#include "fendril/site/build_test_tables.h"
#include "fendril/workbook/data_models.h"
#include "tests/support/test_support.h"

namespace fendril {
namespace {

using namespace fendril::testing;
namespace fs = std::filesystem;

// Builds book pages, the news feed and the news page into a temporary directory, then searches the
// written text for exact fragments. The fixture supplies the configuration and the output
// directory, tests prepare workbook tables in memory, and page() reads the results back. Order
// matters in the news tests: build_actualites_page reads the actualites.json found in the output
// directory, so the feed has to be built, or planted by hand, before the page.
bool has(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

// GoogleTest creates a new fixture object for each test, so settings changed on cfg and files
// written under out do not carry over to the next one.
class BookPages : public ::testing::Test {
 protected:
  std::string page(const std::string& rel) { return test_support::read_file(out / rel); }
  SiteConfig cfg;
  test_support::TempDir out;
};

TEST_F(BookPages, BadgesAndStructuredDataFollowTheMaps) {
  cfg.site_url = "https://presses.example";
  // The cover is put in place before the build. The workbook cell holds a full Windows path, and
  // only its file name survives in the expected ../covers/c1.jpg.
  test_support::write_file(out / "covers/c1.jpg", "jpg");
  const core::Table books = books_of({
      book(1, {{"collection", T("Revue X")}, {"collection_id", T("revue-x")}, {"cover_file", T("C:\\img\\c1.jpg")},
               {"Description courte", T("Courte")}, {"Description longue", T("**Longue**")}}),
      book(2, {{"collection", T("Essais")}, {"collection_id", T("essais")}, {"Description courte", T("Seule la courte")},
               {"Table des matières", T("1. Début\n2. Fin")}}),
      book(3, {{"collection", T("Inconnue")}, {"collection_id", T("inconnue")}, {"availability_label", T("Épuisé")}}),
  });
  // Both maps go from collection_id to public slug, and the map that holds the id decides the
  // folder: revue-x leads to ../revues/la-revue-x.html, essais to
  // ../collections/essais-et-etudes.html. The id inconnue is in neither, so book 3 gets a plain
  // badge without a link.
  const SlugMap revues = {{"revue-x", "la-revue-x"}};
  const SlugMap collections = {{"essais", "essais-et-etudes"}};
  cfg.show_availability = false;
  build_book_pages(cfg, books, out.path(), &revues, &collections);

  const std::string issue = page("livres/livre-1.html");
  EXPECT_TRUE(has(issue, "<a class='badge' href='../revues/la-revue-x.html'>Revue X</a>"));
  EXPECT_TRUE(has(issue, "\"isPartOf\":{\"@type\":\"Periodical\",\"name\":\"Revue X\"}"));
  EXPECT_TRUE(has(issue, "src=\"../covers/c1.jpg\" alt=\"Couverture de Livre 1\""));
  EXPECT_TRUE(has(issue, "<meta property=\"og:image\" content=\"https://presses.example/covers/c1.jpg\">"));
  EXPECT_TRUE(has(issue, "<strong>Longue</strong>"));
  // A long description replaces the short one. The angle brackets limit the search to an element
  // whose whole text is the short description; book 2, with only a short one, must show it.
  EXPECT_FALSE(has(issue, ">Courte<"));
  EXPECT_TRUE(has(issue, "<meta property=\"og:type\" content=\"book\">"));
  EXPECT_TRUE(has(issue, "<link rel=\"canonical\" href=\"https://presses.example/livres/livre-1.html\">"));
  EXPECT_TRUE(has(issue, "href=\"../index.html\""));

  const std::string essay = page("livres/livre-2.html");
  EXPECT_TRUE(has(essay, "<a class='badge' href='../collections/essais-et-etudes.html'>Essais</a>"));
  EXPECT_TRUE(has(essay, "\"@type\":\"CreativeWorkSeries\""));
  EXPECT_TRUE(has(essay, "Seule la courte"));
  EXPECT_TRUE(has(essay, "<h2 class='section-heading'>Table des matières</h2>\n<pre>1. Début\n2. Fin</pre>"));
  // Book 2 has no cover, yet the layout keeps an empty first child where the image would be.
  EXPECT_TRUE(has(essay, "<div style='display:flex;gap:18px;align-items:flex-start;flex-wrap:wrap'>\n  <div></div>"));

  const std::string other = page("livres/livre-3.html");
  EXPECT_TRUE(has(other, "<span class='badge'>Inconnue</span>"));
  EXPECT_FALSE(has(other, "isPartOf"));
  // The row does carry this label; it stays out because show_availability is false.
  EXPECT_FALSE(has(other, "Épuisé"));
  EXPECT_FALSE(has(other, "<details"));
  EXPECT_FALSE(has(other, "Commander"));
}

TEST_F(BookPages, WithoutMapsTheIdentifierIsLinked) {
  const core::Table books = books_of({book(1, {{"collection", T("Essais")}, {"collection_id", T("essais")}, {"id13", T("9782753512345")}})});
  cfg.contact_email = "c@x.org";
  // With the map arguments left out, collection_id itself becomes the slug: essais gives
  // ../collections/essais.html.
  build_book_pages(cfg, books, out.path());
  const std::string html = page("livres/livre-1.html");
  EXPECT_TRUE(has(html, "<a class='badge' href='../collections/essais.html'>Essais</a>"));
  EXPECT_TRUE(has(html, "<span class='meta-label'>ISBN/GTIN :</span> 9782753512345"));
  EXPECT_TRUE(has(html, "q=9782753512345"));
  EXPECT_TRUE(has(html, "Commander / contacter"));
}

TEST_F(BookPages, HostileWorkbookTextStaysText) {
  // The text starts with both quote characters and a closing bracket, so unescaped it would end an
  // attribute delimited either way before opening its own tags.
  const std::string evil = "\"'><script>alert(1)</script><img src=x onerror=alert(2)>";
  const core::Table books = books_of({book(1, {{"titre_norm", T(evil)}, {"sous_titre_norm", T(evil)}, {"credit_ligne", T(evil)},
                                               {"collection", T(evil)}, {"format_site", T(evil)}, {"id13", T(evil)},
                                               {"openedition_url", T("javascript:alert(3)")}, {"price_str", T(evil)},
                                               {"Description longue", T(evil)}, {"Table des matières", T(evil)},
                                               {"order_url", T("javascript:alert(4)")}})});
  cfg.order_mode = "url";
  cfg.contact_email = evil;
  build_book_pages(cfg, books, out.path());
  const std::string html = page("livres/livre-1.html");
  EXPECT_FALSE(has(html, "<script>alert"));
  // Escaped text may spell the attack out; no live tag or attribute carries it.
  EXPECT_FALSE(has(html, "<img src=x"));
  // The input has no quote after onerror=, so this form could only come from markup that was
  // parsed and written back as a real attribute.
  EXPECT_FALSE(has(html, "onerror=\""));
  // Escaping leaves a javascript: scheme unchanged, so the two URLs have to be dropped rather than
  // escaped.
  EXPECT_FALSE(has(html, "javascript:"));
}

TEST_F(BookPages, ASharedSlugKeepsTheLaterRow) {
  std::vector<Fields> rows;
  // Odd values of i all become id 1 and even ones keep their own, giving twenty rows for livre-1
  // and the ids 0 to 38. The row added afterwards is the last for livre-1, so writing rows out of
  // order could leave an earlier title there.
  for (int i = 0; i < 40; ++i) rows.push_back(book(i % 2 ? 1 : i));
  rows.push_back(book(1, {{"titre_norm", T("Dernière version")}}));
  build_book_pages(cfg, books_of(rows), out.path());
  EXPECT_TRUE(has(page("livres/livre-1.html"), "<h1>Dernière version</h1>"));
  EXPECT_TRUE(fs::exists(out / "livres/livre-38.html"));
}

class NewsFeed : public BookPages {};

TEST_F(NewsFeed, FeedRecordsAndAnchors) {
  const core::Table books = books_of({book(7, {{"id13", T("9782753512345")}})});
  const core::Table news = table_of({
      {{"title", T("Salon du livre")}, {"date", T("2024-05-02 00:00:00")}, {"image", T("C:\\Images\\salon.jpg")},
       {"text", T(std::string(300, 'a'))}, {"id13", T("9782753512345")}, {"link", T("www.salon.example")}},
      {{"title", T("Salon du livre")}, {"date", T("01/06/2024")}, {"text", T("Un <a href='javascript:x()'>lien</a> *fin*")},
       {"link", T("javascript:alert(1)")}},
      {{"title", T("Trois")}},
  });
  // The limit of 2 drops the third row, "Trois".
  build_actualites_json(&news, out.path(), &books, 2);
  const std::string text = page("actualites.json");
  EXPECT_NE(text.back(), '\n');
  // ordered_json keeps the keys as they stand in the file; the plain json type would sort them and
  // hide a change of order.
  const auto feed = nlohmann::ordered_json::parse(text);
  ASSERT_EQ(feed.size(), 2u);
  std::vector<std::string> keys;
  for (const auto& [k, v] : feed[0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"title", "date", "image", "html", "excerpt", "href", "id", "link"}));
  EXPECT_EQ(feed[0]["date"], "2024-05-02");
  EXPECT_EQ(feed[0]["image"], "assets/actu/salon.jpg");
  // 219 letters plus the ellipsis make 220 characters out of the 300 given.
  EXPECT_EQ(feed[0]["excerpt"], std::string(219, 'a') + "…");
  // The ISBN of the news row matches book 7, so the item leads to that book; the second row has no
  // ISBN and leads to the news page.
  EXPECT_EQ(feed[0]["href"], "./livres/livre-7.html");
  EXPECT_EQ(feed[0]["link"], "https://www.salon.example");
  EXPECT_EQ(feed[1]["href"], "./actualites.html");
  // Both rows share a title, but the ids serve as anchors on the news page and must differ.
  EXPECT_NE(feed[0]["id"], feed[1]["id"]);
  EXPECT_EQ(feed[1]["link"], "");
  EXPECT_FALSE(has(feed[1]["html"].get<std::string>(), "javascript"));
  // A date in this form passes through unchanged, while the first row's timestamp loses its time
  // part.
  EXPECT_EQ(feed[1]["date"], "01/06/2024");

  build_actualites_page(cfg, out.path());
  const std::string html = page("actualites.html");
  EXPECT_TRUE(has(html, "<article id=\"actu-" + feed[1]["id"].get<std::string>() + "\" class=\"card news-card\""));
  EXPECT_TRUE(has(html, "<img class='news-img' src='./assets/actu/salon.jpg' alt='' loading='lazy' decoding='async'>"));
  EXPECT_TRUE(has(html, "<strong>Lien :</strong> <a href='https://www.salon.example' target='_blank' rel='noopener'>"));
  EXPECT_TRUE(has(html, "class=\"active\" href=\"./actualites.html\""));
  EXPECT_TRUE(has(html, "<meta name=\"description\" content=\"" + std::string(179, 'a') + "…\">"));
}

TEST_F(NewsFeed, NoNewsGivesAnEmptyFeedAndPage) {
  // A null table and an empty one must both write a valid empty array, which the page builder can
  // then read.
  build_actualites_json(nullptr, out.path());
  EXPECT_EQ(page("actualites.json"), "[]");
  const core::Table empty;
  build_actualites_json(&empty, out.path());
  EXPECT_EQ(page("actualites.json"), "[]");
  build_actualites_page(cfg, out.path());
  EXPECT_TRUE(has(page("actualites.html"), "<h1>Actualités</h1><p class='small'>Aucune actualité.</p>"));
  EXPECT_TRUE(has(page("actualites.html"), "content=\"Actualités de Presses universitaires\""));

  // A damaged feed must raise the parser's exception instead of passing for an empty one.
  test_support::write_file(out / "actualites.json", "{pas du json");
  EXPECT_THROW(build_actualites_page(cfg, out.path()), nlohmann::json::exception);
}

}  // namespace
}  // namespace fendril
