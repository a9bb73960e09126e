/*
 * Pins the results of the SEO helpers on small inputs built in memory: literal strings, one book
 * table and a default SiteConfig. The groups start with URL and image path clean-up, go on to
 * descriptions, dates and formats, and end with what gets published: JSON-LD, head tags, sitemap
 * and robots.txt. Input that cannot be used is expected back as an empty string, a missing key or
 * a missing line, not as an exception. Each test builds its own data, so they can run in any
 * order.
 */
#include "fendril/site/seo.h"

#include <gtest/gtest.h>

#include "core/unicode.h"
#include "fendril/workbook/data_models.h"

namespace fendril {
namespace {

// Each pair is input and expected result. Doubled slashes collapse in the path, the scheme is
// lowercased and the final slash goes. A query, a fragment, a space, another scheme, a missing
// scheme or a missing host rejects the whole value.
TEST(SeoUrls, SiteUrlIsNormalisedOrRejected) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://presses.example.org", "https://presses.example.org"},
      {"https://presses.example.org//catalogue//2024/", "https://presses.example.org/catalogue/2024"},
      {"HTTP://x.org/", "http://x.org"},
      {"https://x.org/?q=1", ""},
      {"https://x.org/#top", ""},
      {"https://x .org", ""},
      {"ftp://x.org", ""},
      {"x.org", ""},
      {"https:///path", ""},
      {"", ""},
  };
  // All cases share this one assertion, so the input is printed to show which one failed.
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_site_url(in), out) << in;
}

TEST(SeoUrls, PublicUrlsKeepTheSubPath) {
  // The root index.html becomes the folder URL itself, while an index.html in a subfolder keeps
  // its file name, as the collections case shows.
  EXPECT_EQ(absolute_public_url("https://x.org/presses/", "index.html"), "https://x.org/presses/");
  // The path starts with a backslash, yet it is joined below /presses and does not replace it.
  EXPECT_EQ(absolute_public_url("https://x.org/presses", "\\livres\\a.html"), "https://x.org/presses/livres/a.html");
  EXPECT_EQ(absolute_public_url("https://x.org", "collections/index.html"), "https://x.org/collections/index.html");
  // Without a valid site URL the result is empty, not a relative link.
  EXPECT_EQ(absolute_public_url("", "index.html"), "");
  EXPECT_EQ(absolute_http_url("https://cdn.x.org/a.png"), "https://cdn.x.org/a.png");
  EXPECT_EQ(absolute_http_url("javascript:alert(1)"), "");
}

TEST(SeoUrls, ImagePaths) {
  // A bare file name is placed under assets/, but a path that already has a folder keeps it.
  EXPECT_EQ(public_image_path("share.png"), "assets/share.png");
  EXPECT_EQ(public_image_path("/img\\share.png"), "img/share.png");
  // One ".." segment empties the whole path; it is not resolved to a shorter one.
  EXPECT_EQ(public_image_path("img/../../etc/passwd"), "");
  EXPECT_EQ(public_image_path("https://cdn.x.org/s.png"), "https://cdn.x.org/s.png");
  EXPECT_EQ(public_image_path(""), "");
}

TEST(SeoDescriptions, LongTextIsCutAtAWordBoundaryWithinTheLimit) {
  // Each phrase is 21 code points but 22 bytes, because of the "é", so a limit counted in bytes
  // would cut at another place than one counted in code points.
  std::string text;
  while (core::unicode::length(text) < 300) text += "Histoire économique, ";
  const std::string d = clean_description(text);
  EXPECT_LE(core::unicode::length(d), 180u);
  // ASSERT ends the test here, since size() - 3 would wrap around on a shorter string.
  ASSERT_GE(d.size(), 3u);
  // The ellipsis is a single character of three UTF-8 bytes, hence the 3; it counts towards the
  // limit of 180.
  EXPECT_EQ(d.substr(d.size() - 3), "…");
  const std::string before = d.substr(0, d.size() - 3);
  EXPECT_NE(before.back(), ',');
  EXPECT_NE(before.back(), ' ');
  // The cut falls after a whole word.
  EXPECT_EQ(text.rfind(before, 0), 0u);
  // The byte after the kept prefix must be a separator. Eight phrases make 168 code points and
  // "Histoire" brings them to 176, so a cut there is followed by a space.
  EXPECT_TRUE(text[before.size()] == ',' || text[before.size()] == ' ');
}

TEST(SeoDescriptions, MarkupIsReducedToPlainText) {
  // The script element goes with its content, whereas em and the Markdown marks lose only their
  // markup. A link keeps its label, an image its alternative text, and the entity is decoded.
  EXPECT_EQ(clean_description("<script>alert(1)</script>**Un** [lien](http://x) et ![logo](a.png) &amp; <em>fin</em>"),
            "Un lien et logo & fin");
  EXPECT_EQ(clean_description("   "), "");
  // A single word longer than the limit is cut inside it.
  EXPECT_EQ(clean_description(std::string(30, 'a'), 10), std::string(9, 'a') + "…");
  // Text of exactly the limit stays whole, with no ellipsis.
  EXPECT_EQ(clean_description(std::string(10, 'a'), 10), std::string(10, 'a'));
}

TEST(SeoBooks, DatesAndFormats) {
  EXPECT_EQ(schema_date_published(core::Cell::text("2024")), "");
  EXPECT_EQ(schema_date_published(core::Cell::text("2024-05")), "");
  EXPECT_EQ(schema_date_published(core::Cell::text("2024-05-02")), "2024-05-02");
  EXPECT_EQ(schema_date_published(core::Cell::text("2024-05-02T10:00:00Z")), "2024-05-02");
  // Well formed but not a real day, so matching the pattern alone is not enough.
  EXPECT_EQ(schema_date_published(core::Cell::text("2024-02-30")), "");
  EXPECT_EQ(schema_date_published(core::Cell::date({2023, 11, 5})), "2023-11-05");
  EXPECT_EQ(schema_date_published(core::Cell::datetime({2023, 11, 5, 8, 0, 0})), "2023-11-05");
  EXPECT_EQ(schema_book_format(" Broché "), "https://schema.org/Paperback");
  EXPECT_EQ(schema_book_format("Relié"), "https://schema.org/Hardcover");
  EXPECT_EQ(schema_book_format("NUMÉRIQUE"), "https://schema.org/EBook");
  EXPECT_EQ(schema_book_format("Poche"), "");
}

TEST(SeoBooks, BookRecordEscapesAClosingScriptTagInTheTitle) {
  core::Table books({"titre_norm", "id13", "date_parution_norm", "format_site", "openedition_url"});
  books.add_row({core::Cell::text("Fin </script><script>alert(1)</script> & co"), core::Cell::text("9782753512345"),
                 core::Cell::text("2024"), core::Cell::text("Broché"), core::Cell::text("books.openedition.org/x/1")});
  SiteConfig cfg;
  cfg.site_url = "https://x.org";
  const auto record = book_json_ld(cfg, books, 0, "livres/fin.html", "Desc", "", std::nullopt);
  EXPECT_EQ(record["@id"], "https://x.org/livres/fin.html");
  // With a site URL set, the publisher is only a reference to the organization's @id, not a copy
  // of its record.
  EXPECT_EQ(record["publisher"], nlohmann::ordered_json({{"@id", "https://x.org#organization"}}));
  // The bare year "2024" gives no full date, so the key is left out instead of being written
  // empty.
  EXPECT_FALSE(record.contains("datePublished"));
  EXPECT_EQ(record["bookFormat"], "https://schema.org/Paperback");
  EXPECT_EQ(record["sameAs"], "https://books.openedition.org/x/1");

  const std::string script = json_ld_script(record);
  // 35 is the length of the opening script tag and 9 that of the closing one, which leaves the
  // JSON alone.
  const std::string inner = script.substr(35, script.size() - 35 - 9);
  EXPECT_EQ(script.rfind("<script type=\"application/ld+json\">", 0), 0u);
  EXPECT_EQ(inner.find('<'), std::string::npos);
  EXPECT_EQ(inner.find('&'), std::string::npos);
  EXPECT_NE(inner.find("\\u003c/script\\u003e"), std::string::npos);
  // Still the same data once parsed back.
  EXPECT_EQ(nlohmann::ordered_json::parse(inner)["name"], "Fin </script><script>alert(1)</script> & co");
}

TEST(SeoHead, EmptyDescriptionKeepsCanonicalAndImageOnly) {
  SiteConfig cfg;
  cfg.site_url = "https://x.org";
  PageSeo seo;
  seo.public_path = "catalogue.html";
  seo.image_url = "https://x.org/assets/s.png";
  const std::string head = seo_head_html(cfg, "Catalogue", seo);
  EXPECT_NE(head.find("<link rel=\"canonical\" href=\"https://x.org/catalogue.html\">"), std::string::npos);
  EXPECT_NE(head.find("og:image"), std::string::npos);
  // Without a description the title and card tags are left out, even though a title was passed.
  EXPECT_EQ(head.find("og:title"), std::string::npos);
  EXPECT_EQ(head.find("twitter:card"), std::string::npos);
  EXPECT_EQ(seo_head_html(cfg, "x", std::nullopt), "");

  seo.description = "Un \"beau\" <livre>";
  const std::string full = seo_head_html(cfg, "T'itre", seo);
  // "<livre>" is removed as a tag along with the space before it, and the quotes are escaped for
  // the attribute.
  EXPECT_NE(full.find("<meta name=\"description\" content=\"Un &quot;beau&quot;\">"), std::string::npos) << full;
  EXPECT_NE(full.find("content=\"T&#x27;itre\""), std::string::npos);
  EXPECT_NE(full.find("<meta name=\"twitter:card\" content=\"summary_large_image\">"), std::string::npos);
}

TEST(SeoFiles, SitemapAndRobots) {
  // The repeated index.html is listed once. The output follows the final URLs: sorted by file
  // name, catalogue.html would come before index.html.
  const std::string xml = sitemap_xml("https://x.org/p/", {"index.html", "livres/b&c.html", "catalogue.html", "index.html"});
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
            "  <url><loc>https://x.org/p/</loc></url>\n"
            "  <url><loc>https://x.org/p/catalogue.html</loc></url>\n"
            "  <url><loc>https://x.org/p/livres/b&amp;c.html</loc></url>\n"
            "</urlset>\n");
  EXPECT_EQ(robots_txt("https://x.org/p"), "User-agent: *\nAllow: /\n\nSitemap: https://x.org/p/sitemap.xml\n");
  EXPECT_EQ(robots_txt("not a url"), "User-agent: *\nAllow: /\n");
}

TEST(SeoRecords, OrganizationAndWebsite) {
  SiteConfig cfg;
  cfg.site_title = "Presses";
  auto org = organization_json_ld(cfg, "", {"https://social.example/p", "pas une url"});
  // Comparing the dump also fixes the key order. The second social link is not a URL and is
  // dropped, and without a site URL there is no @id.
  EXPECT_EQ(org.dump(), R"({"@context":"https://schema.org","@type":"Organization","name":"Presses","sameAs":["https://social.example/p"]})");
  // With no @id to refer to, the publisher is written inline, without @context and sameAs.
  EXPECT_EQ(website_json_ld(cfg, org)["publisher"], nlohmann::ordered_json({{"@type", "Organization"}, {"name", "Presses"}}));
  cfg.site_url = "https://x.org/";
  org = organization_json_ld(cfg, "https://x.org/assets/logo.png");
  EXPECT_EQ(org["@id"], "https://x.org#organization");
  EXPECT_EQ(org["logo"], "https://x.org/assets/logo.png");
  EXPECT_EQ(page_title(cfg, "Catalogue"), "Catalogue — Presses");
  EXPECT_EQ(page_title(cfg, "Catalogue", true), "Presses");
}

}  // namespace
}  // namespace fendril
