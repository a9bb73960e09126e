#pragma once
// Helpers SEO purs pour les pages statiques FENDRIL.
// Absolute public URLs, page titles, short descriptions, head tags, schema.org JSON-LD,
// sitemap and robots.txt. Nothing here raises on bad data: unusable values become empty.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/cell.h"
#include "core/table.h"

namespace fendril {

struct SiteConfig;

// Métadonnées d'une page publique, déjà ramenées à ses données fiables.
struct PageSeo {
  std::string description;
  std::string public_path;
  std::string og_type = "website";
  std::string image_url;
  std::string image_alt;
  std::vector<nlohmann::ordered_json> json_ld;
};

// Normalised format label -> schema.org BookFormatType member.
// Known as _SCHEMA_BOOK_FORMATS; C++ reserves names that start with an underscore and a capital.
extern const std::vector<std::pair<std::string, std::string>> SCHEMA_BOOK_FORMATS;

std::string normalize_site_url(std::string_view value);
std::string absolute_http_url(std::string_view value);
std::string absolute_public_url(std::string_view site_url, std::string_view public_path);
std::string public_image_path(std::string_view value);
std::string available_social_image_url(const SiteConfig& cfg, const std::filesystem::path& out_dir);

std::string clean_description(std::string_view value, std::size_t limit = 180);
// A book is one row of the books table.
std::string bibliographic_description(const core::Table& books, std::size_t row);
std::string book_description(const core::Table& books, std::size_t row);
std::string schema_book_format(std::string_view value);
std::string schema_date_published(const core::Cell& value);
std::string site_description(const SiteConfig& cfg);
std::string page_title(const SiteConfig& cfg, std::string_view distinctive, bool home = false);

// Compact JSON with "<", ">", "&", U+2028 and U+2029 escaped, so no text can end the script element.
std::string json_ld_script(const nlohmann::ordered_json& data);
std::string seo_head_html(const SiteConfig& cfg, std::string_view title, const std::optional<PageSeo>& seo);

nlohmann::ordered_json organization_json_ld(const SiteConfig& cfg, std::string_view logo_url = {},
                                            const std::vector<std::string>& social_urls = {});
nlohmann::ordered_json website_json_ld(const SiteConfig& cfg, const nlohmann::ordered_json& organization);
nlohmann::ordered_json book_json_ld(const SiteConfig& cfg, const core::Table& books, std::size_t row,
                                    std::string_view public_path, std::string_view description,
                                    std::string_view image_url = {},
                                    const std::optional<nlohmann::ordered_json>& part_of = std::nullopt);

std::string sitemap_xml(std::string_view site_url, const std::vector<std::string>& html_paths);
std::string robots_txt(std::string_view site_url);

}  // namespace fendril
