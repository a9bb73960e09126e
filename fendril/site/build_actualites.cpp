// The news feed actualites.json (read by the home page's carousel) and the news page.
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/html_sanitizer.h"
#include "core/unicode.h"
#include "fendril/site/build.h"
#include "fendril/site/build_internal.h"
#include "fendril/workbook/data_models.h"
#include "fendril/site/html_templates.h"
#include "fendril/site/routes.h"
#include "fendril/workbook/utils.h"

namespace fendril {

namespace fs = std::filesystem;
namespace uni = core::unicode;
using nlohmann::ordered_json;

namespace {

// Turns the news rows into a JSON feed, then turns that feed into an HTML page. The two steps
// share no memory, only the file actualites.json in out_dir, so the JSON step has to run first in
// the same folder. Texts are converted from Markdown and sanitized when the feed is written, and
// the page step sanitizes them again because it takes them from a file. The newest item's place is
// not worked out here: rows keep their table order.
constexpr std::size_t EXCERPT_LENGTH = 220;

// Cut inside a word when needed: the feed's excerpt is a teaser, not a description.
std::string excerpt(std::string_view text, std::size_t limit) {
  const std::string s = uni::trim(text);
  if (uni::length(s) <= limit) return s;
  // The ellipsis counts towards the limit: with 220, a text of 220 stays whole, while one of 221
  // is cut to 219 plus the ellipsis. The limit must be at least 1, since the subtraction is
  // unsigned.
  return uni::trim_right(uni::substr(s, 0, limit - 1)) + "…";
}

// Strings come back bare, whereas dump() would put quotes around them; a number such as 12 becomes
// "12". A missing key, a null or an item that is not an object gives "". The contains() test has
// to come first, because operator[] on a const object must not be given an absent key.
std::string member_text(const ordered_json& item, const char* key) {
  if (!item.is_object() || !item.contains(key)) return {};
  const auto& v = item[key];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

// Title and date are escaped as they are read and must not be escaped again below; href, image, id
// and link are still raw and go through e() where they are inserted. The html member is markup, so
// it is sanitized instead.
std::string news_card(const ordered_json& item) {
  const std::string title = e(member_text(item, "title"));
  const std::string date = e(member_text(item, "date"));
  const std::string image = uni::trim(member_text(item, "image"));
  std::string href = uni::trim(member_text(item, "href"));
  if (href.empty()) href = "./actualites.html";
  const std::string id = uni::trim(member_text(item, "id"));
  const std::string link = _safe_href(member_text(item, "link"));
  const std::string html = core::sanitize_html(sanitize_actu_html(uni::trim(member_text(item, "html"))));

  const std::string image_block = image.empty() ? std::string()
                                                : "<a href='" + e(href) + "' style='display:block'><img class='news-img' src='./" +
                                                      e(image) + "' alt='' loading='lazy' decoding='async'></a>";
  const std::string title_block = "<a href='" + e(href) +
                                  "' style='color:inherit;text-decoration:none'><div style='font-weight:750;font-size:1.15rem;line-height:1.2'>" +
                                  title + "</div></a>";
  const std::string date_block = date.empty() ? std::string() : "<div class='small' style='margin-top:6px'>" + date + "</div>";
  const std::string body_block = html.empty() ? std::string() : "<div style='margin-top:10px'>" + html + "</div>";
  const std::string link_block = link.empty() ? std::string()
                                              : "<div class='small' style='margin-top:12px'><strong>Lien :</strong> <a href='" +
                                                    e(link) + "' target='_blank' rel='noopener'>" + e(link) + "</a></div>";
  const std::string lf8 = "\n        ", lf10 = "\n          ", lf12 = "\n            ";
  return lf8 + "<article id=\"actu-" + e(id) + "\" class=\"card news-card\" style=\"flex-direction:column\">" + lf10 + image_block +
         lf10 + "<div class=\"meta\">" + lf12 + title_block + lf12 + date_block + lf12 + body_block + lf12 + link_block + lf10 +
         "</div>" + lf8 + "</article>" + lf8;
}

}  // namespace

void build_actualites_json(const core::Table* actualites, const fs::path& out_dir, const core::Table* books,
                           std::size_t max_items) {
  std::map<std::string, std::string> slug_by_id13;
  if (books) {
    for (std::size_t r = 0; r < books->row_count(); ++r) {
      const std::string id = _cell_text(*books, r, "id13"), slug = _cell_text(*books, r, "slug");
      // Rows without an id or slug are left out, so a news item with no id13 can never match a
      // book. When an id occurs twice, the later row wins.
      if (!id.empty() && !slug.empty()) slug_by_id13[id] = slug;
    }
  }
  ordered_json feed = ordered_json::array();
  std::set<std::string> used_ids;
  const std::size_t count = actualites ? std::min(actualites->row_count(), max_items) : 0;
  for (std::size_t r = 0; r < count; ++r) {
    const core::Table& news = *actualites;
    const std::string img = _cell_text(news, r, "image");
    const std::string text = _cell_text(news, r, "text");
    ordered_json item;
    item["title"] = _cell_text(news, r, "title");
    item["date"] = fmt_display_date(news.at(r, "date"));
    // Only the file name is kept: "photos/a.jpg" becomes "assets/actu/a.jpg".
    item["image"] = img.empty() ? std::string() : "assets/actu/" + _file_name_of(img);
    std::string html, teaser;
    if (!text.empty()) {
      html = core::sanitize_html(sanitize_actu_html(md_to_html(text)));
      // Taken from the sanitized HTML turned into text, so tags and Markdown signs do not use up
      // the length.
      teaser = excerpt(html_to_text(html), EXCERPT_LENGTH);
    }
    item["html"] = html;
    item["excerpt"] = teaser;
    const auto book = slug_by_id13.find(_cell_text(news, r, "id13"));
    item["href"] = book == slug_by_id13.end() ? actualites_href(".") : actualite_book_href(_text_cell(book->second), ".");
    // The set outlives the loop, so ids handed out for earlier items are known when the next one
    // is made.
    item["id"] = actualite_anchor_id(news.at(r, "title"), used_ids);
    item["link"] = normalize_external_url(news.at(r, "link"));
    feed.push_back(std::move(item));
  }
  // Accented letters are written as they are, and invalid UTF-8 is replaced; the default handler
  // would throw and leave no feed.
  write_file(out_dir / "actualites.json", feed.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

void build_actualites_page(const SiteConfig& cfg, const fs::path& out_dir) {
  ordered_json items = ordered_json::array();
  const fs::path feed = out_dir / "actualites.json";
  std::error_code ec;
  if (fs::exists(feed, ec)) {
    std::ifstream in(feed, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // A missing feed leaves the empty array and gives the "no news" page, but malformed JSON
    // throws out of this function.
    items = ordered_json::parse(content.str());
  }
  const std::string heading = "<h1>" + e(cfg.menu_label_actualites) + "</h1>";
  std::string body, description;
  if (!items.is_array() || items.empty()) {
    body = heading + "<p class='small'>Aucune actualité.</p>";
  } else {
    std::vector<std::string> cards;
    for (const auto& item : items) cards.push_back(news_card(item));
    body = "\n" + heading + "\n\n<div class=\"grid\">\n" + _join(cards, "\n") + "\n</div>\n";
    // The first item describes the whole page: its excerpt, or its title when that is empty. The
    // site title is the last resort, also when there are no items.
    description = clean_description(member_text(items.front(), "excerpt"));
    if (description.empty()) description = clean_description(member_text(items.front(), "title"));
  }
  if (description.empty()) description = "Actualités de " + uni::trim(cfg.site_title);
  write_file(out_dir / "actualites.html",
             page_shell(cfg, page_title(cfg, cfg.menu_label_actualites), "actualites", body, ".",
                        _generic_page_seo(cfg, out_dir, actualites_public_path(), description)));
}

}  // namespace fendril
