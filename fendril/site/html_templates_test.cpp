/*
 * Checks the generated HTML as text, looking for exact fragments, so a change of attribute order,
 * quotes or spacing in the templates fails here even where a browser would show no difference.
 * Tests that need settings build their own SiteConfig and leave the rest at its defaults, which
 * the expected labels and hosts rely on. They share only the style sheet cached behind page_shell,
 * which is rebuilt when a colour or the logo height differs.
 */
#include "fendril/site/html_templates.h"

#include <gtest/gtest.h>

#include "fendril/workbook/data_models.h"
#include "fendril/site/default_assets.h"

namespace fendril {
namespace {

bool has(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

// The ".." has to reach the menu, logo, icon and search link, while the absolute address behind
// the logo stays as it is.
TEST(PageShell, LinksFromOneFolderDownGoUpToTheRoot) {
  SiteConfig cfg;
  cfg.logo_left = "assets/logo.png";
  cfg.logo_left_link = "https://univ.example";
  cfg.favicon = "assets/fav.ico";
  const std::string html = page_shell(cfg, "Livre", "catalogue", "<p>corps</p>", "..");
  EXPECT_TRUE(has(html, "<a class=\"\" href=\"../index.html\">Nouveautés</a>"));
  EXPECT_TRUE(has(html, "<a class=\"active\" href=\"../catalogue.html\" aria-current=\"page\">Catalogue</a>"));
  EXPECT_TRUE(has(html, "href=\"../revues/index.html\""));
  EXPECT_TRUE(has(html, "<a href=\"https://univ.example\" target=\"_blank\" rel=\"noopener\"><img src=\"../assets/logo.png\" alt=\"Logo\"></a>"));
  EXPECT_TRUE(has(html, "<link rel=\"icon\" href=\"../assets/fav.ico\">"));
  EXPECT_TRUE(has(html, "class=\"brand-search\" href=\"../catalogue.html\""));
  EXPECT_EQ(html.rfind("<!doctype html>\n<html lang=\"fr\">", 0), 0u);
  // The closing tag has seven characters and the newline is the eighth, so nothing may follow the
  // document.
  EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
}

// The div and its script are checked separately, since one without the other would be useless.
// Only the exact value "home" brings them.
TEST(PageShell, NewsBarOnlyOnHomePages) {
  SiteConfig cfg;
  for (const std::string active : {"home", "catalogue", "actualites", "nouveautes", "open_access"}) {
    const std::string html = page_shell(cfg, "T", active, "");
    EXPECT_EQ(has(html, "<div id=\"newsbar\"></div>"), active == "home") << active;
    EXPECT_EQ(has(html, NEWS_CAROUSEL_JS), active == "home") << active;
  }
}

// With no list of pages set, the entry leads to the fixed commander.html, and both values must
// highlight it.
TEST(PageShell, OrderMenuEntryIsHighlightedOnOrderAndContactPages) {
  SiteConfig cfg;
  for (const std::string active : {"commandes", "contact"}) {
    EXPECT_TRUE(has(page_shell(cfg, "T", active, ""), "class=\"active\" href=\"./commander.html\"")) << active;
  }
  // The home entry is labelled Nouveautés, but its key is "home", so this value highlights
  // nothing.
  EXPECT_FALSE(has(page_shell(cfg, "T", "nouveautes", ""), "class=\"active\""));
}

// The menu links only free pages that exist; the footer links the published pages the menu leaves out.
TEST(PageShell, MenuAndFooterLinkOnlyPagesThatExist) {
  struct Case {
    std::vector<PublishedPage> pages;
    // in_menu and in_footer hold whole link targets with their "../", while not_linked holds bare
    // file names that no link of the page may end with.
    std::vector<std::string> in_menu, not_linked, in_footer;
  };
  const PublishedPage presentation{"presentation", "presentation.html", "Présentation"};
  const PublishedPage commander{"commander", "commander.html", "Commander"};
  const PublishedPage commandes{"commandes", "commandes.html", "Commandes"};
  const PublishedPage legal{"mentions-legales", "mentions-legales.html", "Mentions légales"};
  // The first row sets an empty list, which is not the same as an unset one: even the fixed names
  // must disappear. The second has only the second-choice order page. In the third, commander
  // takes the menu entry, so commandes must turn up in the footer.
  const Case cases[] = {
      {{}, {}, {"presentation.html", "commander.html", "commandes.html"}, {}},
      {{commandes, legal}, {"../commandes.html"}, {"presentation.html", "commander.html"}, {"../mentions-legales.html"}},
      {{commander, commandes, presentation}, {"../commander.html", "../presentation.html"}, {}, {"../commandes.html"}},
  };
  for (const auto& c : cases) {
    SiteConfig cfg;
    cfg.published_pages = c.pages;
    const std::string html = page_shell(cfg, "T", "catalogue", "", "..");
    // Cuts from the main menu to the first closing nav tag. The footer has a nav of its own, but
    // it comes later and stays outside.
    const std::string nav = html.substr(html.find("<nav class=\"nav\""), html.find("</nav>") - html.find("<nav class=\"nav\""));
    const auto footer_at = html.find("<footer>");
    const std::string footer = html.substr(footer_at);
    for (const auto& href : c.in_menu) EXPECT_TRUE(has(nav, "href=\"" + href + "\"")) << href;
    // The quote after the name limits the search to the end of an attribute value, so a mention in
    // plain text would not count.
    for (const auto& file : c.not_linked) EXPECT_FALSE(has(html, file + "\"")) << file;
    for (const auto& href : c.in_footer) {
      EXPECT_TRUE(has(footer, "href=\"" + href + "\"")) << href;
      EXPECT_FALSE(has(nav, href)) << href;
    }
    // Without any link the whole block must be missing, not just empty.
    EXPECT_EQ(has(footer, "footer-pages"), !c.in_footer.empty());
  }
  // The order entry keeps its highlight on the page it now leads to.
  SiteConfig cfg;
  cfg.published_pages = std::vector<PublishedPage>{commandes};
  EXPECT_TRUE(has(page_shell(cfg, "T", "commandes", ""), "class=\"active\" href=\"./commandes.html\""));
}

TEST(PageShell, FooterSlotsAndEscaping) {
  SiteConfig cfg;
  cfg.footer_text = "";
  cfg.footer_conceptor = "Conçu par <b>nous</b>";
  cfg.site_title = "Presses & <Cie>";
  const std::string html = page_shell(cfg, "A <b>title</b>", "catalogue", "");
  // Only the second of the four footer slots has text. Each blank one still leaves its indent of
  // eight spaces, which gives one such line before the text and two after it.
  EXPECT_TRUE(has(html, "<div class=\"footer-left\">\n        \n        <div>Conçu par &lt;b&gt;nous&lt;/b&gt;</div>\n        \n        \n"));
  // The title is plain text, so markup in it must appear literally and not take effect.
  EXPECT_TRUE(has(html, "<title>A &lt;b&gt;title&lt;/b&gt;</title>"));
  EXPECT_TRUE(has(html, "<div class=\"brand-title\">Presses &amp; &lt;Cie&gt;</div>"));
}

TEST(PageShell, StyleSheetFollowsTheConfiguration) {
  SiteConfig cfg;
  cfg.accent_color = "#aa3300";
  cfg.header_bg = "rgb(10, 20, 30)";
  cfg.logo_height = 50;
  const std::string html = page_shell(cfg, "T", "home", "");
  EXPECT_TRUE(has(html, "--accent: #aa3300"));
  // The default must be gone, which shows that the value was replaced and not declared a second
  // time.
  EXPECT_FALSE(has(html, "--accent: #005a9c"));
  EXPECT_TRUE(has(html, "--header: rgb(10, 20, 30)"));
  const auto first = html.find(".brand-logos img {");
  // The new rule takes 62 characters, then come the newline and five characters of the next rule.
  // This shows that the replacement stopped at the rule's own brace and left what follows intact.
  EXPECT_EQ(html.substr(first, 68), ".brand-logos img { display:block; height: 50px; width: auto; }\n.bran");
  // This rule also sizes logos, but its selector differs, so the configured height of 50 must not
  // reach it.
  EXPECT_TRUE(has(html, ".brand-logos > img, .brand-logos > a > img { height: 28px; }"));

  // A colour that would leave the declaration keeps the default.
  cfg.accent_color = "red;} </style><script>alert(1)</script>";
  // The previous page left a sheet with #aa3300 in the cache; finding the default again also shows
  // that a changed colour rebuilds it.
  const std::string hostile = page_shell(cfg, "T", "home", "");
  EXPECT_TRUE(has(hostile, "--accent: #005a9c"));
  EXPECT_FALSE(has(hostile, "alert(1)"));
}

// The leading space and the mixed case of the first link must not hide its scheme.
TEST(PageShell, HostileLinksAreDropped) {
  SiteConfig cfg;
  cfg.logo_left = "logo.png";
  cfg.logo_left_link = " JavaScript:alert(1)";
  cfg.footer_logo = "f.png";
  cfg.footer_logo_href = "data:text/html,x";
  const std::string html = page_shell(cfg, "T", "home", "");
  EXPECT_FALSE(has(html, "alert(1)"));
  EXPECT_FALSE(has(html, "data:text/html"));
  // Refusing the link must not cost the logo itself.
  EXPECT_TRUE(has(html, "<img src=\"./logo.png\" alt=\"Logo\">"));
}

TEST(OrderBlock, ModesFallBackInOrder) {
  SiteConfig cfg;
  cfg.contact_email = "commandes@presses.example";
  cfg.order_mail_subject = "Commande {title}";
  // The body holds a line break, a percent sign, spaces and an ampersand, and the title an
  // apostrophe, so one expected text covers both mail_encode and the HTML escaping after it.
  cfg.order_mail_body = "Bonjour,\n100% {title} ({id13}) & merci";
  const OrderRecord rec{"L'été", "9782753512345", ""};

  struct Case {
    std::string mode, pdf, tpl, order_url, expected;
  };
  // The first two rows write the same file in two ways and expect one address. The last has both a
  // template and a link of the book, and the book's link must win.
  const std::vector<Case> cases = {
      {"pdf", "assets/docs/bon.pdf", "", "", "<p><a class=\"btn\" href=\"../assets/docs/bon.pdf\">Commander (bon de commande)</a></p>"},
      {"pdf", "docs\\bon.pdf", "", "", "<p><a class=\"btn\" href=\"../assets/docs/bon.pdf\">Commander (bon de commande)</a></p>"},
      {"url", "", "https://shop.example/{id13}?ref={id13}", "",
       "<a href=\"https://shop.example/9782753512345?ref=9782753512345\" class=\"btn\" target=\"_blank\" rel=\"noopener\">Commander</a>"},
      {"url", "", "https://shop.example/{id13}", "https://own.example/b",
       "<a href=\"https://own.example/b\" class=\"btn\" target=\"_blank\" rel=\"noopener\">Commander</a>"},
  };
  for (const auto& c : cases) {
    cfg.order_mode = c.mode;
    cfg.order_pdf_filename = c.pdf;
    cfg.order_url_template = c.tpl;
    EXPECT_EQ(book_order_block(cfg, {rec.title, rec.id13, c.order_url}), c.expected) << c.mode << " " << c.pdf;
  }

  // "pdf" without a file and "url" without any address fall back to the e-mail button.
  const std::string mail =
      "<a class=\"btn\" href=\"mailto:commandes@presses.example?subject=Commande%20L&#x27;été&amp;body=Bonjour,%0D%0A100%25%20"
      "L&#x27;été%20(9782753512345)%20%26%20merci\">Commander / contacter</a>";
  // "mailto" has no branch of its own in book_order_block: it stands for any mode other than "pdf"
  // and "url".
  for (const std::string mode : {"pdf", "url", "mailto"}) {
    cfg.order_mode = mode;
    cfg.order_pdf_filename = "";
    cfg.order_url_template = "";
    EXPECT_EQ(book_order_block(cfg, rec), mail) << mode;
  }
  cfg.order_mode = "url";
  // The template is still empty here, so once the book's link is refused only the e-mail button
  // remains.
  EXPECT_EQ(book_order_block(cfg, {rec.title, rec.id13, "javascript:alert(1)"}), mail);
  cfg.contact_email = "";
  // No link, no template and no address: the block disappears.
  EXPECT_EQ(book_order_block(cfg, rec), "");
}

TEST(OrderBlock, PdfPathForms) {
  EXPECT_EQ(order_pdf_rel("fichier.pdf"), "fichier.pdf");
  // Blanks, a leading slash and the prefix together check the order of the clean-up, as the prefix
  // shows only once the slash is gone.
  EXPECT_EQ(order_pdf_rel(" /assets/docs/f.pdf "), "docs/f.pdf");
  EXPECT_EQ(order_pdf_rel("docs\\f.pdf"), "docs/f.pdf");
}

TEST(RetailerBlock, ItemsDependOnIsbnAndOpenAccess) {
  SiteConfig cfg;
  // Ends with a slash on purpose: the search address must not contain two in a row.
  cfg.bookseller_fnac_host = "https://www.fnac.example/";
  const auto sellers = bookseller_searches(cfg);
  ASSERT_EQ(sellers.size(), 5u);
  EXPECT_EQ(sellers[1].search_url, "https://www.fnac.example/SearchResult/ResultList.aspx?Search=");

  // An ISBN made of blanks counts as none.
  EXPECT_EQ(book_retailers_block("  ", "", sellers), "");
  const std::string only_oa = book_retailers_block("", "https://books.openedition.org/p/1", sellers);
  // The booksellers are passed in but need an ISBN, so the open access link is the only item.
  EXPECT_EQ(only_oa,
            "<details style='margin-top:8px'><summary class='small' style='cursor:pointer'>Trouver ce livre chez des libraires "
            "en ligne ou en libre accès</summary><ul style='margin:8px 0 0 18px'>\n<li><a href='https://books.openedition.org/p/1' "
            "target='_blank' rel='noopener'>Lire en accès ouvert (OpenEdition)</a></li>\n</ul></details>");
  const std::string full = book_retailers_block("9782753512345", "", sellers);
  // Searching for two neighbours in one piece checks their order too. Only the Fnac host was set,
  // so the first address shows a default host.
  EXPECT_NE(full.find("<li><a href='https://www.decitre.fr/rechercher/result?q=9782753512345' target='_blank' rel='noopener'>Decitre</a></li>\n"
                      "<li><a href='https://www.fnac.example/SearchResult/ResultList.aspx?Search=9782753512345'"),
            std::string::npos);
  EXPECT_NE(full.find(">LCDPU (Comptoir des PU)</a></li>\n</ul>"), std::string::npos);
  EXPECT_EQ(full.find("OpenEdition"), std::string::npos);
}

// Settings can also be given by key name, and set must return true for both keys. Index 3 is
// Cultura, the fourth in the list.
TEST(RetailerBlock, HostsAreConfigurationKeys) {
  SiteConfig cfg;
  EXPECT_TRUE(cfg.set("bookseller_cultura_host", std::string("https://cultura.example")));
  EXPECT_TRUE(cfg.set("openedition_collection_url", std::string("https://books.openedition.org/zelq")));
  EXPECT_EQ(bookseller_searches(cfg)[3].search_url, "https://cultura.example/catalogsearch/result/?q=");
}

TEST(SafeValues, HrefsAndColours) {
  // A relative link passes because it has no scheme; blanks in front and capital letters do not
  // help a refused one.
  const std::vector<std::pair<std::string, std::string>> hrefs = {
      {"https://x.org/a", "https://x.org/a"}, {"mailto:a@b.c", "mailto:a@b.c"}, {"docs/a.html", "docs/a.html"},
      {" javascript:alert(1)", ""},         {"JAVASCRIPT:x", ""},             {"data:text/html,x", ""},
      {"vbscript:x", ""},
  };
  for (const auto& [in, out] : hrefs) EXPECT_EQ(_safe_href(in), out) << in;
  // The last value is the CSS form separated by blanks, which must pass like the one with commas.
  for (const std::string ok : {"#fff", "#005a9c", "teal", "rgb(1, 2, 3)", "hsl(10 20% 30%)"}) EXPECT_TRUE(_is_safe_css_color(ok)) << ok;
  // The empty value is refused, so the default colour stays. "url(x)" fails because only the
  // colour functions may have parentheses, and the value that begins with a valid #fff fails on
  // what follows it.
  for (const std::string bad : {"", "red;}", "url(x)", "#fff</style>", "expression(alert(1))"}) EXPECT_FALSE(_is_safe_css_color(bad)) << bad;
}

// The number is written out here, so a change of CARD_PAGE_SIZE must be made in this test as well.
TEST(DefaultAssets, PageSizeIsFilledIn) {
  EXPECT_EQ(DEFAULT_JS.find("__CARD_PAGE_SIZE__"), std::string::npos);
  EXPECT_NE(DEFAULT_JS.find("var PAGE = 60;"), std::string::npos);
  EXPECT_NE(PROGRESSIVE_CARDS_JS.find("var PAGE = 60;"), std::string::npos);
  // The accent colour is set by replacing exactly this text; with another spelling a configured
  // colour would silently do nothing.
  EXPECT_NE(DEFAULT_CSS.find("--accent: #005a9c"), std::string::npos);
  EXPECT_NE(LIGHTBOX_HTML.find("id=\"lightboxImg\""), std::string::npos);
  // A closing script tag ends the element even inside a string or a comment, and the rest of the
  // script would show up as page text.
  for (const std::string* script : {&DEFAULT_JS, &PROGRESSIVE_CARDS_JS, &NEWS_CAROUSEL_JS}) {
    EXPECT_EQ(script->find("</script"), std::string::npos);
  }
  // The first and last closing tags must be the same one, so a second one in the overlay fails.
  EXPECT_EQ(LIGHTBOX_HTML.find("</script"), LIGHTBOX_HTML.rfind("</script>"));
}

}  // namespace
}  // namespace fendril
