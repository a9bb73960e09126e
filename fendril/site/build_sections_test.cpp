/*
 * Runs the site's section builders on small in-memory tables and checks the HTML, CSV, XML and
 * text they leave in a temporary directory. A test usually builds its tables with table_of or
 * books_of, calls a builder on the fixture's output directory, then reads a file back through
 * page() and searches it. Markup is matched byte for byte, so a change of French wording,
 * attribute order or whitespace in a builder shows up here. Some tests call a builder twice on the
 * same directory, so the second run meets the files of the first.
 */
#include <gtest/gtest.h>

#include "fendril/site/build.h"
#include "fendril/site/build_test_tables.h"
#include "fendril/workbook/data_models.h"
#include "tests/support/test_support.h"

namespace fendril {
namespace {

using namespace fendril::testing;
namespace fs = std::filesystem;

bool has(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

// GoogleTest builds a new fixture object for each test, so cfg starts from its defaults and out is
// a separate directory. A value set in cfg by one test does not reach another.
class Sections : public ::testing::Test {
 protected:
  std::string page(const std::string& rel) { return test_support::read_file(out / rel); }
  SiteConfig cfg;
  test_support::TempDir out;
};

TEST_F(Sections, CollectionsDerivedFromBooksListByIdentifier) {
  // Books 1 and 3 share both name and identifier; book 2 has the same name under another
  // identifier, which shows that grouping goes by collection_id and not by the displayed name.
  const core::Table books = books_of({
      book(1, {{"collection", T("Histoire & Sociétés")}, {"collection_id", T("histoire-societes")}, {"year", core::Cell::integer(2020)}}),
      book(2, {{"collection", T("Histoire & Sociétés")}, {"collection_id", T("autre-id")}}),
      book(3, {{"collection", T("Histoire & Sociétés")}, {"collection_id", T("histoire-societes")}, {"year", core::Cell::integer(2023)}}),
  });
  // The empty collections table leaves the books as the only source of collections.
  build_collections(cfg, books, core::Table(), out.path());
  EXPECT_TRUE(has(page("collections/index.html"), "<li><a href=\"./histoire-societes.html\">Histoire &amp; Sociétés</a></li>"));
  EXPECT_TRUE(has(page("collections/index.html"), "href=\"../catalogue.html\""));
  const std::string html = page("collections/histoire-societes.html");
  // The newer book comes first: book 3 is from 2023, book 1 from 2020, although the table lists
  // them the other way round.
  EXPECT_LT(html.find("livre-3.html"), html.find("livre-1.html"));
  EXPECT_FALSE(has(html, "livre-2.html"));
  EXPECT_TRUE(has(html, "class=\"active\" href=\"../collections/index.html\""));
}

TEST_F(Sections, LongCollectionDescriptionsAreClamped) {
  // The two lengths sit on either side of the limit: 600 letters are shown whole, 601 are clamped
  // and get the button. The letter is plain ASCII, so bytes and characters count the same.
  for (const std::size_t length : {std::size_t{600}, std::size_t{601}}) {
    const core::Table collections = table_of({{{"collection_id", T("c")}, {"slug", T("c")}, {"name", T("C")},
                                               {"description_md", T(std::string(length, 'e'))}, {"issn_print", T("1234-5678")},
                                               {"is_active", T("oui")}}});
    build_collections(cfg, books_of({}), collections, out.path());
    const std::string html = page("collections/c.html");
    EXPECT_EQ(has(html, "collection-desc clamped"), length == 601) << length;
    EXPECT_EQ(has(html, ">Lire la suite</button>"), length == 601) << length;
    EXPECT_TRUE(has(html, "<div class=\"small collection-issn\">ISSN : 1234-5678</div>"));
    EXPECT_TRUE(has(html, "<div class=\"kv\"><div class=\"k\">ISSN</div><div>1234-5678</div></div>"));
    // A collection without books still gets its page, with this message in place of the list.
    EXPECT_TRUE(has(html, "Aucun ouvrage rattaché trouvé (vérifier collection_id dans le catalogue)."));
  }
}

TEST_F(Sections, InactiveCollectionsAreLeftOut) {
  // A blank is_active cell means inactive and "1" means active. Neither row has a slug, yet the
  // active one is expected at b.html.
  const core::Table collections = table_of({{{"collection_id", T("a")}, {"name", T("A")}, {"is_active", T("")}},
                                            {{"collection_id", T("b")}, {"name", T("B")}, {"is_active", T("1")}}});
  build_collections(cfg, books_of({}), collections, out.path());
  EXPECT_FALSE(fs::exists(out / "collections/a.html"));
  EXPECT_TRUE(fs::exists(out / "collections/b.html"));
}

TEST_F(Sections, JournalsSortByOrderThenTitle) {
  // The rows cover each kind of order cell: the integer 2, the text "1", none at all, and "n/a",
  // which is no number. Numbered journals come first, so r1 precedes r2; zz and aa follow, sorted
  // by title, Alpha before zèta.
  const core::Table revues = table_of({
      {{"journal_id", T("r2")}, {"title", T("Deuxième")}, {"order", core::Cell::integer(2)}, {"is_active", core::Cell::boolean(true)}},
      {{"journal_id", T("zz")}, {"title", T("zèta")}, {"is_active", core::Cell::boolean(true)}},
      {{"journal_id", T("r1")}, {"title", T("Première")}, {"order", T("1")}, {"is_active", core::Cell::boolean(true)},
       {"url", T("javascript:alert(1)")}, {"contact_email", T("r@x.org")}},
      {{"journal_id", T("aa")}, {"title", T("Alpha")}, {"order", T("n/a")}, {"is_active", core::Cell::boolean(true)}},
      {{"journal_id", T("off")}, {"title", T("Éteinte")}, {"is_active", core::Cell::boolean(false)}},
  });
  // A book belongs to a journal when its collection_id equals the journal_id, here r1.
  const core::Table books = books_of({book(1, {{"collection_id", T("r1")}})});
  build_revues(cfg, books, revues, out.path());
  const std::string index = page("revues/index.html");
  const auto p1 = index.find("Première"), p2 = index.find("Deuxième"), pa = index.find("Alpha"), pz = index.find("zèta");
  EXPECT_LT(p1, p2);
  EXPECT_LT(p2, pa);
  EXPECT_LT(pa, pz);
  EXPECT_FALSE(has(index, "Éteinte"));
  // The file is named after the title "Première" with its accent dropped, not after the identifier
  // r1.
  const std::string first = page("revues/premiere.html");
  EXPECT_TRUE(has(first, "../livres/livre-1.html"));
  // The row's url is not a web address, so it must not appear anywhere in the page, while the
  // e-mail still becomes a link.
  EXPECT_FALSE(has(first, "javascript"));
  EXPECT_TRUE(has(first, "<a href=\"mailto:r@x.org\">r@x.org</a>"));
  EXPECT_TRUE(has(page("revues/deuxieme.html"), "Aucun numéro rattaché trouvé."));

  // The second run has no journals and must replace the index left by the first.
  build_revues(cfg, books, core::Table(), out.path());
  EXPECT_TRUE(has(page("revues/index.html"), "Aucune revue renseignée dans l’onglet REVUES."));
}

TEST_F(Sections, FreePagesAndPlaceholders) {
  // Four cases: a slug that needs normalising, the slug actus, which gets no file even though its
  // row is published, a page with neither title nor text, and an unpublished page. Both "oui" and
  // "x" count as published.
  const core::Table pages = table_of({
      {{"slug", T("Mentions légales")}, {"title", T("Mentions")}, {"content_md", T("Texte **gras**")}, {"is_published", T("oui")}},
      {{"slug", T("actus")}, {"title", T("Ne pas construire")}, {"is_published", T("oui")}},
      {{"slug", T("commander")}, {"title", T("")}, {"content_md", T("")}, {"is_published", T("x")}},
      {{"slug", T("brouillon")}, {"title", T("B")}, {"is_published", T("non")}},
  });
  const core::Table contacts = table_of({{{"label", T("Diffusion")}, {"name", T("Marie")}, {"is_active", T("oui")}}});
  build_pages(cfg, pages, contacts, out.path());

  const std::string legal = page("mentions-legales.html");
  EXPECT_TRUE(has(legal, "<strong>gras</strong>"));
  EXPECT_TRUE(has(legal, "<a class=\"active\" href=\"./index.html\" aria-current=\"page\">Nouveautés</a>"));
  EXPECT_TRUE(has(legal, "<div id=\"newsbar\"></div>"));
  EXPECT_FALSE(fs::exists(out / "actus.html"));
  EXPECT_FALSE(fs::exists(out / "brouillon.html"));
  const std::string order = page("commander.html");
  // With an empty title the heading falls back to the slug, and the contacts follow the text on
  // this page.
  EXPECT_TRUE(has(order, "<h1>commander</h1>\n<p class=\"small\">(contenu vide)</p><hr>\n<h2>Nous contacter</h2>"));
  EXPECT_TRUE(has(order, "Marie"));
  EXPECT_FALSE(has(order, "id=\"newsbar\""));
  // No row has the slug open-access, so a placeholder page is written.
  EXPECT_TRUE(has(page("open-access.html"), "Page non renseignée dans l’onglet PAGES."));
  EXPECT_FALSE(fs::exists(out / "actualites.html"));
}

TEST_F(Sections, WithoutPagesTheNewsPageIsKept) {
  // The test writes this file itself, so finding the same content afterwards shows that
  // build_pages left it alone.
  test_support::write_file(out / "actualites.html", "news page");
  build_pages(cfg, core::Table(), core::Table(), out.path());
  EXPECT_EQ(page("actualites.html"), "news page");
  EXPECT_TRUE(has(page("open-access.html"), "<h1>Open Access</h1>"));

  // A defined open-access page is not replaced by the placeholder.
  const core::Table pages = table_of({{{"slug", T("open-access")}, {"title", T("Libre accès")}, {"content_md", T("Nos livres")}}});
  // The table has no is_published column at all, and the page is still built.
  build_pages(cfg, pages, core::Table(), out.path());
  EXPECT_TRUE(has(page("open-access.html"), "<h1>Libre accès</h1>"));
}

TEST_F(Sections, ContactsPage) {
  // The only row is inactive, so the page must read as if there were no contacts.
  build_contacts(cfg, table_of({{{"label", T("X")}, {"name", T("Y")}, {"is_active", T("")}}}), out.path());
  EXPECT_TRUE(has(page("contact.html"), "Aucun contact renseigné."));
  const core::Table contacts = table_of({
      {{"label", T("Presse")}, {"name", T("B")}, {"order", core::Cell::integer(2)}, {"is_active", T("oui")}},
      {{"label", T("Diffusion")}, {"name", T("A <a>")}, {"email", T("a@x.org")}, {"order", core::Cell::integer(1)}, {"is_active", T("oui")}},
  });
  build_contacts(cfg, contacts, out.path());
  const std::string html = page("contact.html");
  // Order 1 comes before order 2, against the order of the rows.
  EXPECT_LT(html.find(">Diffusion</div>"), html.find(">Presse</div>"));
  EXPECT_TRUE(has(html, "<div><strong>A &lt;a&gt;</strong></div><div class=\"small\"><a href=\"mailto:a@x.org\">a@x.org</a></div>"));
}

TEST_F(Sections, ValidationReportOfTheBooks) {
  // Both rows carry the slug livre-1, and the report must name it.
  build_validation_report(books_of({book(1), book(1)}), out.path());
  const std::string csv = page("validation.csv");
  EXPECT_NE(csv.find("livre-1"), std::string::npos) << csv;
}

TEST_F(Sections, SeoFilesListBuiltPagesOnly) {
  // Only the first two files belong in the sitemap: assets and covers are skipped as folders, and
  // notes.txt has the wrong extension.
  test_support::write_file(out / "index.html", "x");
  test_support::write_file(out / "livres/a.html", "x");
  test_support::write_file(out / "assets/doc.html", "x");
  test_support::write_file(out / "covers/c.html", "x");
  test_support::write_file(out / "notes.txt", "x");
  cfg.site_url = "https://presses.example/site/";
  build_seo_files(cfg, out.path());
  // Comparing the whole text also proves that nothing else is listed. The home page appears as the
  // bare site address, without index.html.
  EXPECT_EQ(page("sitemap.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
            "  <url><loc>https://presses.example/site/</loc></url>\n"
            "  <url><loc>https://presses.example/site/livres/a.html</loc></url>\n</urlset>\n");
  EXPECT_EQ(page("robots.txt"), "User-agent: *\nAllow: /\n\nSitemap: https://presses.example/site/sitemap.xml\n");

  // Without a site address, the sitemap from the call above must disappear and robots.txt must
  // lose its Sitemap line.
  cfg.site_url = "";
  build_seo_files(cfg, out.path());
  EXPECT_FALSE(fs::exists(out / "sitemap.xml"));
  EXPECT_EQ(page("robots.txt"), "User-agent: *\nAllow: /\n");
}

}  // namespace
}  // namespace fendril
