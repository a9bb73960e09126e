// Search-engine records of ordinary pages and of the home page, and the sitemap and robots files.
#include <algorithm>

#include "core/unicode.h"
#include "fendril/site/build.h"
#include "fendril/workbook/data_models.h"
#include "fendril/workbook/excel_data.h"
#include "fendril/workbook/utils.h"

namespace fendril {

namespace fs = std::filesystem;

// The alternative text is set only along with an image, so it never describes a picture that is
// absent.
PageSeo _generic_page_seo(const SiteConfig& cfg, const fs::path& out_dir, std::string_view public_path,
                          std::string_view description) {
  PageSeo seo;
  seo.description = clean_description(description);
  seo.public_path = std::string(public_path);
  seo.image_url = available_social_image_url(cfg, out_dir);
  if (!seo.image_url.empty()) seo.image_alt = "Image de partage de " + core::unicode::trim(cfg.site_title);
  return seo;
}

PageSeo _home_page_seo(const SiteConfig& cfg, const fs::path& out_dir) {
  const std::string logo = public_image_path(cfg.logo_left);
  std::string logo_url;
  if (logo.rfind("http://", 0) == 0 || logo.rfind("https://", 0) == 0) {
    logo_url = logo;
  } else if (!logo.empty()) {
    // A local logo counts only if its file is already in the output, so assets must be copied
    // before this runs. The error code overload keeps a failed lookup from throwing; the logo is
    // then left out.
    std::error_code ec;
    if (fs::exists(out_dir / logo, ec)) logo_url = absolute_public_url(cfg.site_url, logo);
  }
  std::vector<std::string> social_urls;
  for (const auto& link : get_social_links(cfg)) social_urls.push_back(link.url);
  const auto organization = organization_json_ld(cfg, logo_url, social_urls);

  // The empty description passed here is replaced on the next line by the site's own.
  PageSeo seo = _generic_page_seo(cfg, out_dir, "index.html", {});
  seo.description = site_description(cfg);
  seo.json_ld = {organization, website_json_ld(cfg, organization)};
  return seo;
}

// Lists what is on disk at the time of the call, so it has to run after the pages are written.
void build_seo_files(const SiteConfig& cfg, const fs::path& out_dir) {
  const std::string site = normalize_site_url(cfg.site_url);
  const fs::path sitemap = out_dir / "sitemap.xml";
  if (!site.empty()) {
    std::vector<std::string> pages;
    for (auto it = fs::recursive_directory_iterator(out_dir); it != fs::recursive_directory_iterator(); ++it) {
      const fs::path rel = fs::relative(it->path(), out_dir);
      // Only the first path component is tested: assets/doc.html is never reached, but a folder
      // such as livres/assets would still be walked.
      const std::string first = rel.begin()->string();
      if (it->is_directory() && (first == "assets" || first == "covers")) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file() && it->path().extension() == ".html") pages.push_back(rel.generic_string());
    }
    write_file(sitemap, sitemap_xml(site, pages));
  } else {
    // Drops the sitemap of an earlier build; removing a file that does not exist is not an error.
    fs::remove(sitemap);
  }
  write_file(out_dir / "robots.txt", robots_txt(site));
}

}  // namespace fendril
