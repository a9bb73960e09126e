#pragma once
// The workbook's sheets read as tables: catalogue, free pages, collections, journals, contacts
// and news items, plus the social links of the configuration. Loaders never fail on odd cell
// content: besides the workbook's read errors, only the two conflicts below stop loading.
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/table.h"
#include "xlsx/workbook.h"

namespace fendril {

struct SiteConfig;

// Contradictory editorial data that the generator cannot settle by itself (French message).
class SheetConflictError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- Catalogue sheet ----

// Columns every book table has, added empty when the sheet lacks them.
extern const std::vector<std::string> BOOK_EXPECTED_COLUMNS;
// Each book's position in the catalogue sheet (0 for the first data row), kept as an integer when
// inactive rows are dropped, so that messages can name the sheet row.
inline const std::string BOOK_SHEET_INDEX_COLUMN = "_sheet_index";

std::string detect_books_sheet(const xlsx::Workbook& wb, std::string_view preferred);
core::Table load_books(const xlsx::Workbook& wb, std::string_view sheet);

// ---- Editorial sheets ----

extern const std::vector<std::string> PAGE_COLUMNS;
extern const std::vector<std::string> COLLECTION_COLUMNS;
extern const std::vector<std::string> CONTACT_COLUMNS;
extern const std::vector<std::string> REVUE_COLUMNS;

// A missing sheet gives an empty table without columns.
core::Table load_pages(const xlsx::Workbook& wb, std::string_view sheet);
core::Table load_collections(const xlsx::Workbook& wb, std::string_view sheet);
core::Table load_contacts(const xlsx::Workbook& wb, std::string_view sheet);

// Empty when the workbook has no journals sheet.
std::string detect_revues_sheet(const xlsx::Workbook& wb, std::string_view preferred);
// Throws SheetConflictError when the sheet has several identifier columns.
core::Table load_revues(const xlsx::Workbook& wb, std::string_view sheet);

// Slugified identifier -> public slug of the generated page; "" means no page (badge without link).
using SlugMap = std::map<std::string, std::string>;
SlugMap build_revue_slug_map(const core::Table& revues);
// Throws SheetConflictError when two active rows with one identifier lead to different pages.
SlugMap build_collection_slug_map(const core::Table& collections, const core::Table* books = nullptr);

// ---- News items ----

inline const std::vector<std::string> ACTU_SHEET_SLUGS = {"actualites", "actus", "news"};
inline const std::string ACTU_IMAGES_DIR = "assets/actu";

std::string detect_actualites_sheet(const xlsx::Workbook& wb);
// Published items only, newest first; no sheet gives an empty table without columns.
core::Table load_actualites(const xlsx::Workbook& wb);
std::optional<std::filesystem::path> resolve_actu_image_source(const std::filesystem::path& excel_dir,
                                                               std::string_view img);
// Copies the items' images into out_dir/assets/actu; file-system errors reach the caller.
void copy_actualites_images(const std::filesystem::path& excel_path, const std::filesystem::path& out_dir,
                            const core::Table& actualites);

// ---- Social links ----

inline const std::vector<std::string> SOCIAL_ICON_EXTS = {".svg", ".png", ".webp", ".jpg", ".jpeg"};
inline const std::string SOCIAL_ICONS_DIR = "assets/social";
inline const std::string DEFAULT_SOCIAL_INTRO = "Suivez les ZELQ";

struct SocialLink {
  std::string name;
  std::string url;   // already normalised
  std::string icon;  // as written in the configuration, possibly empty
  bool operator==(const SocialLink&) const = default;
};

std::vector<SocialLink> get_social_links(const SiteConfig& cfg);
std::optional<std::filesystem::path> resolve_social_icon_source(const std::filesystem::path& excel_dir,
                                                                std::string_view icon_spec);
// Path from the site root of the icon already published in out_dir, or "".
std::string find_social_icon_public_path(const std::filesystem::path& out_dir, std::string_view icon_spec);
// The home page's strip of social badges, or "" when no link is usable.
std::string render_social_strip(const SiteConfig& cfg, const std::filesystem::path& out_dir);

}  // namespace fendril
