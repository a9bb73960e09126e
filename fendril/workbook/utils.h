#pragma once
// The toolbox that turns raw workbook cells into clean values and safe HTML. Every loader, the
// validator and every page builder read cells through these functions, so that one cell reads the
// same everywhere. Nothing here throws on cell content: what cannot be read gives "", none or false.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell.h"
#include "core/files.h"
#include "core/regex.h"
#include "core/table.h"

namespace fendril {

// Cover file extensions, lower case.
inline const std::set<std::string> ALLOWED_COVER_EXTS = {".jpg", ".jpeg", ".png", ".webp"};
// Cover file names present in the output being written: the orchestrator fills it once per build,
// before pages are written; page builders only read it.
extern std::set<std::string> AVAILABLE_COVERS;

// Words read as "yes" by norm_bool (after trimming and lower-casing).
inline const std::set<std::string> NORM_BOOL_TRUE_WORDS = {"1", "true", "vrai", "oui", "yes", "y", "x"};
// Role codes that make a credit line a direction credit ("Sous la direction de ...").
inline const std::set<std::string> DIRECTION_ROLE_CODES = {"B01", "B15"};

// An undecoded workbook carriage-return escape that is not itself escaped, with what follows it.
extern const core::Regex OOXML_CR_RE;
// A closing block tag followed by blank lines and another tag.
extern const core::Regex BLOCK_TAG_TRANSITION_RE;
// A Markdown link: label in group 1, target in group 2.
extern const core::Regex MD_LINK_RE;
extern const core::Regex TAG_STRIP_RE;

// --- Values and flags
bool is_na(const core::Cell& v);
// Trimmed text form; "" for is_na values.
std::string as_str(const core::Cell& v);
bool norm_bool(const core::Cell& v);
// The cell itself, or the empty text for is_na values (no not-a-number reaches JSON).
core::Cell clean_json_value(const core::Cell& v);

// --- Identifiers
// Thirteen digits of an ISBN/EAN cell, or none.
std::optional<std::string> normalize_id13(const core::Cell& v);

// --- Slugs
// URL slug, never empty ("item" when nothing is left).
std::string slugify(std::string_view s, std::size_t max_len = 80);
// The slug without the "item" fallback: "" when nothing is left (for callers with their own fallback).
std::string _slug_or_empty(std::string_view s, std::size_t max_len = 80);
// slug, or slug-2, slug-3, ... : the first not yet in used, which is then added to it.
std::string ensure_unique_slug(const std::string& slug, std::set<std::string>& used);

// --- Dates
std::optional<int> parse_year(const core::Cell& date_str);
std::optional<core::Date> parse_pub_date(const core::Cell& v);
std::string fmt_display_date(const core::Cell& v);
core::Date months_ago(const core::Date& d, int months);

// --- Numbers
std::optional<double> to_float(const core::Cell& v);
// "12,5 €"; "" when unreadable.
std::string fmt_eur(const core::Cell& v);
// Centimetres ("15,5"), values above 100 read as millimetres; "" when unreadable.
std::string fmt_cm_guess(const core::Cell& v);
// Rounded half to even; "" when unreadable.
std::string fmt_int(const core::Cell& v);

// --- People and credits
// "Dupont, Marie" -> "Marie Dupont".
std::string pretty_person_name(std::string_view s);
std::string format_credit_line(const core::Cell& raw);
// True when s holds "%0d", "%0a" or "%20" in any case.
bool looks_urlencoded(std::string_view s);

// --- Editorial text from the workbook
std::string normalize_excel_text(const core::Cell& v);
// Cleans the listed columns in place (names that are not columns are skipped); returns df.
core::Table& normalize_editorial_columns(core::Table& df, const std::vector<std::string>& cols);

// --- HTML output
// HTML escape of as_str(s), quotes included (attribute values are written between apostrophes).
std::string e(const core::Cell& s);
// A text is read like a text cell (trimmed).
std::string e(std::string_view s);
// CommonMark with tables, strikethrough, autolinks and footnotes; raw HTML kept. Without a working
// converter: "<p>" + escaped text with "<br>" + "</p>".
std::string md_to_html(const core::Cell& text);
std::string md_to_html(std::string_view text);
// Light clean-up: drops script/style elements and quoted event attributes; nothing else.
std::string sanitize_html_fragment(std::string_view s);
// News text: only http(s) links (opened in a new tab) and small-caps spans keep attributes.
std::string sanitize_actu_html(std::string_view s);
std::string html_to_text(std::string_view s);
std::string toc_to_html(const core::Cell& toc);

// --- Links
// Absolute link text, or "" when the cell is not a usable link.
std::string normalize_external_url(const core::Cell& v);
// Link target adjusted to the page's depth; rel is "." at the root, ".." one folder down.
std::string _href_with_rel(std::string_view href, std::string_view rel);
// Footer cell with Markdown links, as inline HTML.
std::string footer_rich(const core::Cell& s, std::string_view rel);
std::string render_contacts_block(const core::Table& contacts, std::string_view heading = "Nous contacter");

// --- Files
// Cover file names directly inside out_dir/covers; empty when that folder does not exist.
std::set<std::string> compute_available_covers(const std::filesystem::path& out_dir);
// A CONFIG asset (logo, favicon, ...) found relative to the workbook's folder, or none.
std::optional<std::filesystem::path> resolve_asset_source(const std::filesystem::path& excel_dir,
                                                          std::string_view asset_rel);
// Parents created, file replaced, UTF-8 without BOM; file-system errors are thrown.
using core::write_file;

}  // namespace fendril
