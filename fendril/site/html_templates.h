#pragma once
// The common document around every generated page, and the two configuration-driven blocks of
// the book page (how to order it, where else to find it).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fendril/site/seo.h"

namespace fendril {

struct SiteConfig;

// Wraps a page body in the full document. `rel` leads from the page to the site root ("." or "..");
// `body_html` is inserted unchanged, `title` is plain text.
std::string page_shell(const SiteConfig& cfg, std::string_view title, std::string_view active,
                       std::string_view body_html, std::string_view rel = ".",
                       const std::optional<PageSeo>& seo = std::nullopt);

// Path of the order form inside the site's assets/ folder ("assets/docs/f.pdf" and "docs\f.pdf"
// both give "docs/f.pdf").
std::string order_pdf_rel(std::string_view value);

// What the order button needs to know about a book.
struct OrderRecord {
  std::string title;
  std::string id13;
  std::string order_url;  // the book's own order link, possibly empty
};
std::string book_order_block(const SiteConfig& cfg, const OrderRecord& rec);

// One bookseller: its label and the search address the ISBN is appended to.
struct BooksellerSearch {
  std::string label;
  std::string search_url;
};
// The five booksellers, their hosts taken from the configuration.
std::vector<BooksellerSearch> bookseller_searches(const SiteConfig& cfg);
std::string book_retailers_block(std::string_view id13, std::string_view openedition_url,
                                 const std::vector<BooksellerSearch>& booksellers);

// A workbook link that can safely become an href: relative links and the http, https and mailto
// schemes pass unchanged; any other scheme (javascript:, data:, ...) gives "".
std::string _safe_href(std::string_view url);
// A colour from the workbook, accepted only when it cannot leave the CSS declaration.
bool _is_safe_css_color(std::string_view value);

}  // namespace fendril
