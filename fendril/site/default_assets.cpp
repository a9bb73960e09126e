/*
 * Prepares the stylesheet, scripts and lightbox markup as process-wide strings from the embedded
 * assets. Two scripts get the card page size written in; the lightbox markup is assembled around
 * its own script. The strings are filled during static initialization, so initializers in other
 * source files must not read them.
 */
#include "fendril/site/default_assets.h"

#include <string_view>

#include "fendril/embedded_assets.h"

namespace fendril {
namespace {

std::string with_page_size(std::string_view script) {
  static constexpr std::string_view placeholder = "__CARD_PAGE_SIZE__";
  const std::string size = std::to_string(CARD_PAGE_SIZE);
  std::string out(script);
  // The search resumes after the inserted digits, so replaced text is not scanned again.
  for (auto pos = out.find(placeholder); pos != std::string::npos; pos = out.find(placeholder, pos + size.size())) {
    out.replace(pos, placeholder.size(), size);
  }
  return out;
}

// The viewer needs a valid src before the first opening; a transparent pixel keeps the markup valid.
constexpr std::string_view BLANK_IMAGE = "data:image/gif;base64,R0lGODlhAQABAAAAACH5BAEKAAEALAAAAAABAAEAAAICTAEAOw==";

std::string lightbox_html() {
  std::string html =
      "<div id=\"lightbox\" class=\"lightbox\" aria-hidden=\"true\">\n"
      "  <button type=\"button\" class=\"lightbox-close\" id=\"lightboxClose\" title=\"Fermer\" aria-label=\"Fermer\">×</button>\n"
      "  <img id=\"lightboxImg\" src=\"";
  html += BLANK_IMAGE;
  html += "\" alt=\"\">\n</div>\n<script>\n";
  // The script is inlined as it stands, so it must not contain a closing script tag.
  html += embedded::lightbox_js;
  html += "</script>\n";
  return html;
}

}  // namespace

const std::string DEFAULT_CSS{embedded::default_css};
const std::string DEFAULT_JS = with_page_size(embedded::catalogue_js);
const std::string PROGRESSIVE_CARDS_JS = with_page_size(embedded::progressive_cards_js);
const std::string NEWS_CAROUSEL_JS{embedded::news_carousel_js};
const std::string LIGHTBOX_HTML = lightbox_html();

}  // namespace fendril
