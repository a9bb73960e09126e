// Social links of the configuration: the usable links, their icon files near the workbook and
// in the output, and the home page's strip of badges.
#include <algorithm>
#include <system_error>

#include "core/unicode.h"
#include "fendril/workbook/data_models.h"
#include "fendril/workbook/excel_data.h"
#include "fendril/workbook/excel_data_internal.h"
#include "fendril/workbook/utils.h"

namespace fendril {

namespace fs = std::filesystem;
namespace uni = core::unicode;
using core::Cell;

namespace {

// Pointers to the three SiteConfig members of one link, which let get_social_links loop over
// fields that are numbered one by one in the configuration.
struct SocialSlot {
  std::string SiteConfig::*name;
  std::string SiteConfig::*url;
  std::string SiteConfig::*icon;
};

// The order here is the order of the badges. A further numbered link in SiteConfig stays without
// effect until it has a row here.
const SocialSlot SOCIAL_SLOTS[] = {
    {&SiteConfig::social_1_name, &SiteConfig::social_1_url, &SiteConfig::social_1_icon},
    {&SiteConfig::social_2_name, &SiteConfig::social_2_url, &SiteConfig::social_2_icon},
    {&SiteConfig::social_3_name, &SiteConfig::social_3_url, &SiteConfig::social_3_icon},
    {&SiteConfig::social_4_name, &SiteConfig::social_4_url, &SiteConfig::social_4_icon},
    {&SiteConfig::social_5_name, &SiteConfig::social_5_url, &SiteConfig::social_5_icon},
    {&SiteConfig::social_6_name, &SiteConfig::social_6_url, &SiteConfig::social_6_icon},
};

std::string icon_spec_text(std::string_view icon_spec) {
  std::string icon = as_str(Cell::text(std::string(icon_spec)));
  // Backslashes become slashes first, so the code after this has a single separator to look for.
  std::replace(icon.begin(), icon.end(), '\\', '/');
  return icon;
}

// A file name or relative path, as opposed to a logical name such as "instagram".
bool is_explicit_icon(const std::string& icon) {
  // A slash is enough, even without a known extension. Extensions are compared in lower case, so
  // "Logo.PNG" is a file name too.
  if (icon.find('/') != std::string::npos) return true;
  const std::string lower = uni::to_lower(icon);
  return std::any_of(SOCIAL_ICON_EXTS.begin(), SOCIAL_ICON_EXTS.end(),
                     [&](const std::string& ext) { return lower.ends_with(ext); });
}

// The error_code overload reports a failed lookup as false instead of throwing.
bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

std::vector<SocialLink> get_social_links(const SiteConfig& cfg) {
  std::vector<SocialLink> links;
  for (const auto& slot : SOCIAL_SLOTS) {
    SocialLink link{as_str(Cell::text(cfg.*slot.name)), normalize_external_url(Cell::text(cfg.*slot.url)),
                    as_str(Cell::text(cfg.*slot.icon))};
    // An address that normalize_external_url turns into an empty string drops the whole link; a
    // missing icon does not.
    if (!link.name.empty() && !link.url.empty()) links.push_back(std::move(link));
  }
  return links;
}

// Looks for the icon beside the workbook. Explicit paths go to resolve_asset_source, logical names
// are slugified and tried with each known extension.
std::optional<fs::path> resolve_social_icon_source(const fs::path& excel_dir, std::string_view icon_spec) {
  const std::string icon = icon_spec_text(icon_spec);
  if (icon.empty()) return std::nullopt;
  if (is_explicit_icon(icon)) {
    // A bare file name is taken to be in the social icons folder; one with a folder is passed on
    // as written.
    const std::string rel = icon.find('/') != std::string::npos ? icon : SOCIAL_ICONS_DIR + "/" + icon;
    return resolve_asset_source(excel_dir, rel);
  }
  const std::string key = slugify(icon);
  // The extension loop is the outer one, so a preferred extension in a later folder wins:
  // social/fb.svg is chosen over assets/social/fb.png.
  for (const auto& ext : SOCIAL_ICON_EXTS) {
    for (const fs::path& candidate : {excel_dir / SOCIAL_ICONS_DIR / (key + ext), excel_dir / "social" / (key + ext),
                                      excel_dir / (key + ext)}) {
      if (is_regular(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

// Counterpart of resolve_social_icon_source for the output folder. Returns a path relative to
// out_dir, or an empty string if the icon is not there.
std::string find_social_icon_public_path(const fs::path& out_dir, std::string_view icon_spec) {
  const std::string icon = icon_spec_text(icon_spec);
  if (icon.empty()) return "";
  if (is_explicit_icon(icon)) {
    const std::string name = _last_path_component(icon);
    // The file name alone is tried first in the social icons folder, so "autre/dossier/insta.png"
    // finds assets/social/insta.png. The path as written comes second.
    if (!name.empty() && path_exists(out_dir / SOCIAL_ICONS_DIR / name)) return SOCIAL_ICONS_DIR + "/" + name;
    if (icon.find('/') != std::string::npos && path_exists(out_dir / icon)) return icon;
    return "";
  }
  const std::string key = slugify(icon);
  for (const auto& ext : SOCIAL_ICON_EXTS) {
    if (path_exists(out_dir / SOCIAL_ICONS_DIR / (key + ext))) return SOCIAL_ICONS_DIR + "/" + key + ext;
  }
  return "";
}

std::string render_social_strip(const SiteConfig& cfg, const fs::path& out_dir) {
  const auto links = get_social_links(cfg);
  // Without a usable link there is no strip at all, even if an introduction is configured.
  if (links.empty()) return "";
  std::string intro = as_str(Cell::text(cfg.social_intro));
  if (intro.empty()) intro = DEFAULT_SOCIAL_INTRO;

  std::string badges;
  for (const auto& link : links) {
    const std::string icon_path = find_social_icon_public_path(out_dir, link.icon);
    // A link whose icon is not in the output keeps its badge with the name only, which avoids a
    // broken image. Configured values pass through e() before they enter the markup.
    const std::string icon =
        icon_path.empty() ? "" : "<img src='./" + e(icon_path) + "' alt='' loading='lazy' decoding='async'>";
    badges += "<a class='social-badge' href='" + e(link.url) + "' target='_blank' rel='noopener'>" + icon + "<span>" +
              e(link.name) + "</span></a>";
  }
  return "<div class='social-strip'><div class='social-strip-title'>" + e(intro) +
         "</div><div class='social-links'>" + badges + "</div></div>";
}

}  // namespace fendril
