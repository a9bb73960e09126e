/*
 * Builds the HTML of the site by joining strings: page_shell wraps a body in head, header, menu
 * and footer, and the other public functions return fragments for the book page. Link targets from
 * the configuration or a book pass _safe_href first, and its empty result makes the caller drop
 * the link or take its next choice. Attribute values and labels are escaped at the point where
 * they are inserted, so callers pass plain text. An unset cfg.published_pages means that the list
 * of pages is unknown and fixed file names apply, while an empty list means that no free page
 * exists. Between calls only compiled patterns and a style sheet cache per thread are kept.
 */
#include "fendril/site/html_templates.h"

#include <array>
#include <optional>

#include "core/regex.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "fendril/workbook/data_models.h"
#include "fendril/site/default_assets.h"
#include "fendril/workbook/utils.h"

namespace fendril {
namespace {

namespace uni = core::unicode;
using core::replace_all;

// Puts one slash between the parts, so rel must not end with one: ".." and "catalogue.html" give
// "../catalogue.html". Nothing is escaped here; callers escape path where it comes from data.
std::string rel_path(std::string_view rel, std::string_view path) { return std::string(rel) + "/" + std::string(path); }

// Only href is escaped. inner must be finished HTML, and attrs must start with its own space
// because it directly follows the closing quote of href.
std::string new_tab_link(std::string_view href, std::string_view inner, std::string_view attrs = {}) {
  return "<a href=\"" + e(href) + "\"" + std::string(attrs) + " target=\"_blank\" rel=\"noopener\">" + std::string(inner) + "</a>";
}

// The pointer leads into cfg.published_pages and is valid only while that list is unchanged. Null
// covers both an unknown list and a slug that is not in it, so callers that must tell these apart
// test the list themselves.
const PublishedPage* published_page(const SiteConfig& cfg, std::string_view slug) {
  if (!cfg.published_pages) return nullptr;
  for (const auto& page : *cfg.published_pages) {
    if (page.slug == slug) return &page;
  }
  return nullptr;
}

// The free page the order entry leads to: "commander", else "commandes"; none when neither exists.
// Without the list of pages the fixed "commander.html" is kept.
std::optional<std::string> order_page_path(const SiteConfig& cfg) {
  if (!cfg.published_pages) return "commander.html";
  // The order of the slugs is the priority when both pages are published.
  for (const char* slug : {"commander", "commandes"}) {
    if (const PublishedPage* page = published_page(cfg, slug)) return page->path;
  }
  return std::nullopt;
}

// An unknown list counts as yes and keeps the entry; a known one must contain the page.
bool presentation_in_menu(const SiteConfig& cfg) {
  return !cfg.published_pages || published_page(cfg, "presentation") != nullptr;
}

// Collects the entries in display order, then draws them. An active value that matches no key,
// such as "nouveautes", leaves the whole menu without highlight.
std::string menu_html(const SiteConfig& cfg, std::string_view active, std::string_view rel) {
  struct Entry {
    std::string href, label, key;
  };
  std::vector<Entry> entries = {{"index.html", "Nouveautés", "home"}};
  if (presentation_in_menu(cfg)) {
    // Null here can only mean an unknown list, since presentation_in_menu has ruled out a known
    // list without the page.
    const PublishedPage* page = published_page(cfg, "presentation");
    entries.push_back({page ? page->path : "presentation.html", cfg.menu_label_presentation, "presentation"});
  }
  entries.push_back({"catalogue.html", cfg.menu_label_catalogue, "catalogue"});
  entries.push_back({"a-paraitre.html", cfg.menu_label_a_paraitre, "a_paraitre"});
  entries.push_back({"collections/index.html", cfg.menu_label_collections, "collections"});
  entries.push_back({"revues/index.html", cfg.menu_label_revues, "revues"});
  if (const auto order = order_page_path(cfg)) entries.push_back({*order, cfg.menu_label_commandes, "commandes/contacts"});
  entries.push_back({"actualites.html", cfg.menu_label_actualites, "actualites"});
  std::string out;
  for (const auto& [href, label, key] : entries) {
    // The order pages and the contact page share the order entry.
    const bool on = key == active || (key == "commandes/contacts" && (active == "commandes" || active == "contact"));
    if (!out.empty()) out += "\n";
    out += std::string("<a class=\"") + (on ? "active" : "") + "\" href=\"" + rel_path(rel, e(href)) + "\"" +
           (on ? " aria-current=\"page\"" : "") + ">" + e(label) + "</a>";
  }
  return out;
}

// Published free pages that the menu does not show (legal notice, submission guide...).
std::string footer_pages_html(const SiteConfig& cfg, std::string_view rel) {
  if (!cfg.published_pages) return {};
  const auto order = order_page_path(cfg);
  std::string links;
  for (const auto& page : *cfg.published_pages) {
    // The order page is recognised by its path, as order_page_path returns no slug. With both
    // commander and commandes published, only commander is skipped and commandes gets its link
    // here.
    if ((page.slug == "presentation") || (order && page.path == *order)) continue;
    links += (links.empty() ? "" : "\n      ") + std::string("<a href=\"") + rel_path(rel, e(page.path)) + "\">" +
             e(page.title) + "</a>";
  }
  // When the menu already shows all the published pages, no empty navigation block is left behind.
  if (links.empty()) return {};
  return "    <nav class=\"footer-pages\" aria-label=\"Autres pages\">\n      " + links + "\n    </nav>\n";
}

// A blank path gives nothing, even when a link is set. A link refused by _safe_href costs only the
// anchor: the image is still returned.
std::string logo_html(std::string_view path, std::string_view link, std::string_view rel) {
  if (uni::trim(path).empty()) return {};
  const std::string img = "<img src=\"" + std::string(rel) + "/" + e(path) + "\" alt=\"Logo\">";
  const std::string href = _safe_href(link);
  return href.empty() ? img : new_tab_link(href, img);
}

// Works by replacing exact pieces of DEFAULT_CSS, so the two declarations searched for must be
// spelled the same there, spaces included; otherwise the configured colour has no effect. A
// refused colour skips its replacement and the default stays.
std::string customised_css_uncached(const SiteConfig& cfg) {
  std::string css = DEFAULT_CSS;
  if (_is_safe_css_color(cfg.accent_color)) css = replace_all(css, "--accent: #005a9c", "--accent: " + uni::trim(cfg.accent_color));
  if (_is_safe_css_color(cfg.header_bg)) css = replace_all(css, "--header: #2e2a22", "--header: " + uni::trim(cfg.header_bg));
  // The match ends at the first closing brace, so one rule is replaced whole. Selectors such as
  // ".brand-logos > img" do not match and keep their own height.
  static const core::Regex logo_rule(R"(\.brand-logos img \{[^}]*\})");
  const std::string rule = ".brand-logos img { display:block; height: " + std::to_string(cfg.logo_height) + "px; width: auto; }";
  return logo_rule.replace(css, [&](const core::RegexMatch&) { return rule; });
}

// Every page of a build has the same style sheet: it is made once per configuration and thread.
const std::string& customised_css(const SiteConfig& cfg) {
  struct Cached {
    std::string accent, header, css;
    int logo_height = -1;
  };
  thread_local Cached cached;
  // These three settings are the whole cache key because customised_css_uncached reads no others.
  // A setting added there must be compared here too, or later pages would get a stale sheet.
  if (cached.logo_height != cfg.logo_height || cached.accent != cfg.accent_color || cached.header != cfg.header_bg) {
    cached = {cfg.accent_color, cfg.header_bg, customised_css_uncached(cfg), cfg.logo_height};
  }
  // The reference points into the cache: a later call on this thread with other settings
  // overwrites the text, so it must be used or copied before then.
  return cached.css;
}

std::string footer_html(const SiteConfig& cfg, std::string_view rel) {
  std::string left;
  bool first = true;
  // A blank slot still leaves its line break and indent, so the number of lines in the left column
  // does not depend on the texts.
  for (const std::string* value : {&cfg.footer_text, &cfg.footer_conceptor, &cfg.footer_copyright, &cfg.footer_legal}) {
    if (!first) left += "\n        ";
    first = false;
    // footer_rich returns finished HTML, which must not be escaped a second time.
    if (!uni::trim(*value).empty()) left += "<div>" + footer_rich(core::Cell::text(*value), rel) + "</div>";
  }
  std::string right;
  if (!uni::trim(cfg.footer_logo).empty()) {
    right = "<img src=\"" + std::string(rel) + "/" + e(cfg.footer_logo) + "\" alt=\"" + e(cfg.footer_logo_alt) + "\">";
    if (const std::string href = _safe_href(cfg.footer_logo_href); !href.empty()) right = new_tab_link(href, right);
  }
  return "<footer>\n  <div class=\"wrap\">\n    <div class=\"footer-grid\">\n      <div class=\"footer-left\">\n        " + left +
         "\n      </div>\n      <div class=\"footer-right\">" + right + "</div>\n    </div>\n" + footer_pages_html(cfg, rel) +
         "  </div>\n</footer>\n";
}

// mailto: parts keep their text readable; only what would break the address is encoded.
std::string mail_encode(std::string s) {
  // The percent sign must go first. Done later, it would encode the signs added by the other
  // steps, and a space would end up as %2520.
  s = replace_all(s, "%", "%25");
  // Both kinds of line end become a single newline first, so each break gives one %0D%0A.
  s = replace_all(s, "\r\n", "\n");
  s = replace_all(s, "\n", "%0D%0A");
  s = replace_all(s, " ", "%20");
  // A bare ampersand would start another mailto parameter and a bare # a fragment, either of which
  // would cut the text short.
  s = replace_all(s, "&", "%26");
  return replace_all(s, "#", "%23");
}

// Must run before mail_encode, so that an ampersand or percent sign inside the title is encoded
// with the rest.
std::string fill_placeholders(std::string s, const OrderRecord& rec) {
  s = replace_all(s, "{title}", rec.title);
  return replace_all(s, "{id13}", rec.id13);
}

}  // namespace

// The scheme is compared in lower case, so " JavaScript:alert(1)" gives "", but an accepted
// address keeps its own spelling. The result is trimmed, not HTML-escaped.
std::string _safe_href(std::string_view url) {
  const std::string u = uni::trim(url);
  // A slash is not allowed in the name, so the colon of a relative link such as "docs/a:b" does
  // not make a scheme.
  static const core::Regex scheme(R"(^\s*([A-Za-z][A-Za-z0-9+.\-]*):)");
  auto m = scheme.search(u);
  if (!m) return u;
  const std::string name = uni::to_lower(m->group(1));
  return name == "http" || name == "https" || name == "mailto" ? u : std::string();
}

// Both ends are anchored, so contains acts as a full match: "red;}" fails at the semicolon. Outer
// blanks are accepted, hence the trim before a colour is inserted. Names are checked only for 3 to
// 30 letters, not against the CSS list.
bool _is_safe_css_color(std::string_view value) {
  static const core::Regex color(R"(^\s*(#[0-9A-Fa-f]{3,8}|[A-Za-z]{3,30}|(rgb|rgba|hsl|hsla)\([0-9.,%\s/]+\))\s*$)");
  return color.contains(value);
}

// active does two jobs: it picks the highlighted menu entry and, when it is "home", adds the news
// bar. rel must match the folder depth at which the caller writes the page.
std::string page_shell(const SiteConfig& cfg, std::string_view title, std::string_view active,
                       std::string_view body_html, std::string_view rel, const std::optional<PageSeo>& seo) {
  const std::string favicon = uni::trim(cfg.favicon).empty()
                                  ? std::string()
                                  : "<link rel=\"icon\" href=\"" + std::string(rel) + "/" + e(cfg.favicon) + "\">";
  const std::string seo_tags = seo_head_html(cfg, title, seo);
  // The div precedes the script because an inline script runs as soon as it is parsed and can find
  // only elements above it.
  const std::string newsbar =
      active == "home" ? "<div id=\"newsbar\"></div>\n<script>\n" + NEWS_CAROUSEL_JS + "</script>\n" : std::string();

  std::string html;
  // A size estimate to limit reallocations: 4096 bytes stand for head, menu and footer, and a
  // longer page simply grows.
  html.reserve(DEFAULT_CSS.size() + LIGHTBOX_HTML.size() + body_html.size() + 4096);
  html += "<!doctype html>\n<html lang=\"fr\">\n<head>\n  <meta charset=\"utf-8\">\n";
  html += "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  html += "  <title>" + e(title) + "</title>\n";
  // Known before the body is drawn, so room kept for what the scripts show does not move the page.
  html += "  <script>document.documentElement.className += ' js';</script>\n";
  if (!favicon.empty()) html += "  " + favicon + "\n";
  if (!seo_tags.empty()) html += "  " + seo_tags + "\n";
  html += "  <style>\n";
  html += customised_css(cfg);
  html += "  </style>\n</head>\n<body>\n";
  // The target is the id of the main element below; the two must change together.
  html += "<a class=\"skip-link\" href=\"#contenu\">Aller au contenu</a>\n";
  html += "<header>\n  <div class=\"wrap\">\n    <div class=\"brand\">\n      <div class=\"brand-left\">\n";
  html += "        <div class=\"brand-logos\">" + logo_html(cfg.logo_left, cfg.logo_left_link, rel) + "</div>\n";
  html += "        <div class=\"brand-text\">\n          <div class=\"brand-title\">" + e(cfg.site_title) + "</div>\n";
  html += "          <div class=\"brand-sub\"><div class=\"brand-subrow\"><span class=\"brand-subtitle-text\">" +
          e(cfg.site_subtitle) + "</span><span class=\"brand-search-wrap\">Rechercher : <a class=\"brand-search\" href=\"" +
          rel_path(rel, "catalogue.html") +
          "\" title=\"Rechercher dans le catalogue\" aria-label=\"Rechercher dans le catalogue\">🔍</a></span></div></div>\n";
  html += "        </div>\n      </div>\n";
  html += "      <div class=\"brand-logos\">" + logo_html(cfg.logo_right, cfg.logo_right_link, rel) + "</div>\n";
  html += "    </div>\n    <nav class=\"nav\" aria-label=\"Menu principal\">\n" + menu_html(cfg, active, rel) + "\n    </nav>\n";
  html += "  </div>\n</header>\n";
  html += newsbar;
  html += "<main class=\"wrap\" id=\"contenu\">\n";
  html += body_html;
  html += "\n</main>\n";
  html += footer_html(cfg, rel);
  // At the end of the body, the overlay's script runs once the page content has been parsed.
  html += LIGHTBOX_HTML;
  html += "</body>\n</html>\n";
  return html;
}

std::string order_pdf_rel(std::string_view value) {
  std::string rel = uni::trim(replace_all(std::string(value), "\\", "/"));
  // For an empty text or one made only of slashes the search returns npos, and erase then clears
  // the string.
  rel.erase(0, rel.find_first_not_of('/'));
  // Tested only after the leading slashes are gone, so "/assets/docs/f.pdf" also loses its prefix;
  // 7 is the length of "assets/".
  if (rel.rfind("assets/", 0) == 0) rel.erase(0, 7);
  return rel;
}

// Tries the configured mode, then falls back to the e-mail button: "pdf" without a file name,
// "url" without a usable address and any other mode all end there. Without a contact address the
// result is empty.
std::string book_order_block(const SiteConfig& cfg, const OrderRecord& rec) {
  const std::string mode = uni::trim(cfg.order_mode);
  if (mode == "pdf" && !uni::trim(cfg.order_pdf_filename).empty()) {
    // The fixed "../" ties this block to pages one folder below the site root.
    return "<p><a class=\"btn\" href=\"../assets/" + e(order_pdf_rel(cfg.order_pdf_filename)) +
           "\">Commander (bon de commande)</a></p>";
  }
  if (mode == "url") {
    std::string url = uni::trim(rec.order_url);
    // The template serves only books without a link of their own. A link that _safe_href refuses
    // does not bring it back; the e-mail button follows.
    if (url.empty() && !uni::trim(cfg.order_url_template).empty()) {
      url = replace_all(uni::trim(cfg.order_url_template), "{id13}", rec.id13);
    }
    url = _safe_href(url);
    if (!url.empty()) return new_tab_link(url, "Commander", " class=\"btn\"");
  }
  const std::string email = uni::trim(cfg.contact_email);
  if (!email.empty()) {
    const std::string subject = mail_encode(fill_placeholders(cfg.order_mail_subject, rec));
    const std::string body = mail_encode(fill_placeholders(cfg.order_mail_body, rec));
    // Two layers of encoding: mail_encode has protected the text inside the address, and e() now
    // protects the whole address inside the attribute, including the ampersand before body.
    return "<a class=\"btn\" href=\"" + e("mailto:" + email + "?subject=" + subject + "&body=" + body) +
           "\">Commander / contacter</a>";
  }
  return {};
}

std::vector<BooksellerSearch> bookseller_searches(const SiteConfig& cfg) {
  // Each search path begins with a slash, so those at the end of the host are cut to avoid a
  // double one.
  auto host = [](const std::string& h) {
    std::string out = uni::trim(h);
    while (!out.empty() && out.back() == '/') out.pop_back();
    return out;
  };
  return {
      {"Decitre", host(cfg.bookseller_decitre_host) + "/rechercher/result?q="},
      {"Fnac", host(cfg.bookseller_fnac_host) + "/SearchResult/ResultList.aspx?Search="},
      {"Place des Libraires", host(cfg.bookseller_placedeslibraires_host) + "/listeliv.php?mots_recherche="},
      {"Cultura", host(cfg.bookseller_cultura_host) + "/catalogsearch/result/?q="},
      {"LCDPU (Comptoir des PU)", host(cfg.bookseller_lcdpu_host) + "/livre/?isbn="},
  };
}

// Needs an ISBN or an accepted open access link; with neither, the block is left out. Open access
// comes first, then the booksellers in the order given.
std::string book_retailers_block(std::string_view id13, std::string_view openedition_url,
                                 const std::vector<BooksellerSearch>& booksellers) {
  const std::string isbn = uni::trim(id13);
  const std::string oa = _safe_href(openedition_url);
  if (isbn.empty() && oa.empty()) return {};
  // Single-quoted attributes rely on e() encoding apostrophes as well as double quotes.
  auto item = [](const std::string& href, std::string_view label) {
    return "<li><a href='" + e(href) + "' target='_blank' rel='noopener'>" + e(label) + "</a></li>";
  };
  std::vector<std::string> items;
  if (!oa.empty()) items.push_back(item(oa, "Lire en accès ouvert (OpenEdition)"));
  if (!isbn.empty()) {
    for (const auto& seller : booksellers) items.push_back(item(seller.search_url + isbn, seller.label));
  }
  std::string list;
  for (const auto& i : items) list += (list.empty() ? "" : "\n") + i;
  return "<details style='margin-top:8px'><summary class='small' style='cursor:pointer'>"
         "Trouver ce livre chez des libraires en ligne ou en libre accès</summary>"
         "<ul style='margin:8px 0 0 18px'>\n" + list + "\n</ul></details>";
}

}  // namespace fendril
