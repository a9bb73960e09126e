#pragma once
// Built-in style sheet and scripts inlined into every generated page. The sources are the files
// of fendril/assets/, compiled into the library.
#include <string>

namespace fendril {

// Cards shown at first and added by each "Afficher plus" click.
inline constexpr int CARD_PAGE_SIZE = 60;

extern const std::string DEFAULT_CSS;
// Catalogue search and filters.
extern const std::string DEFAULT_JS;
// Progressive display of long card grids.
extern const std::string PROGRESSIVE_CARDS_JS;
// News carousel of the home page.
extern const std::string NEWS_CAROUSEL_JS;
// Cover viewer overlay followed by its script.
extern const std::string LIGHTBOX_HTML;

}  // namespace fendril
