// News sheet, read tolerantly: any header spelling of the aliases, any subset of the columns;
// rows are filtered and sorted here rather than checked.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <system_error>

#include "core/file_copy.h"
#include "core/regex.h"
#include "core/unicode.h"
#include "fendril/workbook/excel_data.h"
#include "fendril/workbook/excel_data_internal.h"
#include "fendril/workbook/utils.h"

namespace fendril {

namespace fs = std::filesystem;
namespace uni = core::unicode;
using core::Cell;
using core::Table;

namespace {

// Tested in this order; the first list that holds a header's slug names its field.
const std::vector<HeaderAliases> ACTU_HEADER_ALIASES = {
    {"title", {"titre", "title"}},
    {"image", {"cover-file", "image-file", "visuel", "image"}},
    {"date", {"date-publication", "date", "datepub"}},
    {"is_active", {"active", "is-active", "actif"}},
    {"text", {"text", "contenu", "resume", "texte", "content", "description"}},
    {"id13", {"isbn", "gtin", "isbn-13", "ean13", "isbn13", "ean-13", "id13"}},
    {"link", {"lien", "url", "lien-externe", "link"}},
};
// load_actualites looks up each of these names without checking the result, which is sound only
// because the missing ones are added first.
const std::vector<std::string> ACTU_COLUMNS = {"title", "image", "date", "text", "is_active", "id13", "link"};

// Counts days from 1 January 1970 in the Gregorian calendar. Years are taken to start in March,
// which puts the leap day last. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe
// 135080; 4 * 146097 + 135080 - 719468 is 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // January of year 0 makes y equal to -1; subtracting 399 makes the division round down instead
  // of toward zero.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The formula gives the days before each month counted from March: 0 for March, 31 for April, 61
  // for May.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The month is checked first, so days_in_month is never called with one outside 1 to 12.
bool valid_date(int y, int m, int d) { return m >= 1 && m <= 12 && d >= 1 && d <= core::days_in_month(y, m); }

// Publication time of an item, in microseconds (UTC when an offset is given); nullopt when the
// text is not an ISO 8601 date or date-time. The time of day matters for items of the same day.
std::optional<std::int64_t> actu_sort_key(const std::string& text) {
  // Groups 1 to 3 hold a dashed date, 4 to 6 a compact one, 7 to 10 the time and 11 the offset.
  // The time may stop after the hour, and fraction digits beyond the sixth are matched but
  // dropped.
  static const core::Regex iso(
      R"(^(?:(\d{4})-(\d{2})-(\d{2})|(\d{4})(\d{2})(\d{2}))(?:[T ](\d{2})(?::(\d{2})(?::(\d{2})(?:[.,](\d{1,6})\d*)?)?)?)"
      R"((Z|[+-]\d{2}(?::?\d{2})?)?)?$)");
  const std::string trimmed = uni::trim(text);
  const auto m = iso.search(trimmed);
  if (!m) return std::nullopt;
  // A group that did not take part counts as 0, so a date without a time stands for midnight.
  auto num = [&](std::size_t g) { return m->matched(g) ? std::stoi(std::string(m->group(g))) : 0; };
  const bool dashed = m->matched(1);
  const int y = num(dashed ? 1 : 4), mo = num(dashed ? 2 : 5), d = num(dashed ? 3 : 6);
  const int h = num(7), mi = num(8), s = num(9);
  if (!valid_date(y, mo, d) || h > 23 || mi > 59 || s > 59) return std::nullopt;
  std::int64_t micros = 0;
  if (m->matched(10)) {
    std::string frac(m->group(10));
    // Zeros are added on the right, because the digits are a fraction: ".5" becomes 500000
    // microseconds, not 5.
    frac.resize(6, '0');
    micros = std::stoll(frac);
  }
  std::int64_t offset_seconds = 0;
  if (m->matched(11) && m->group(11) != "Z") {
    const std::string off(m->group(11));
    const int oh = std::stoi(off.substr(1, 2));
    // The last two characters are the minutes in both "+0230" and "+02:30"; a bare "+02" has none.
    const std::string rest = off.size() > 3 ? off.substr(off.size() - 2) : "0";
    // The sign covers hours and minutes together: "-03:30" gives -(10800 + 1800) = -12600 seconds.
    offset_seconds = (oh * 3600 + std::stoi(rest) * 60) * (off[0] == '-' ? -1 : 1);
  }
  // The offset is subtracted to reach UTC, so 12:00+02:00 sorts as 10:00. A time without an offset
  // is used as it stands.
  const std::int64_t seconds = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offset_seconds;
  return seconds * 1000000 + micros;
}

}  // namespace

// The first matching sheet in workbook order is returned; the order of ACTU_SHEET_SLUGS has no
// influence.
std::string detect_actualites_sheet(const xlsx::Workbook& wb) {
  for (const auto& name : wb.sheet_names()) {
    const std::string slug = slugify(name);
    if (std::find(ACTU_SHEET_SLUGS.begin(), ACTU_SHEET_SLUGS.end(), slug) != ACTU_SHEET_SLUGS.end()) return name;
  }
  return "";
}

Table load_actualites(const xlsx::Workbook& wb) {
  const std::string sheet = detect_actualites_sheet(wb);
  if (sheet.empty()) return Table();
  Table t = wb.read_sheet(sheet);
  _trim_column_names(t);
  // Renaming must come before adding the missing columns: a freshly added empty "title" would
  // count as an exact match and win over the sheet's "Titre".
  _rename_columns_by_slug(t, ACTU_HEADER_ALIASES);
  _add_missing_columns(t, ACTU_COLUMNS);

  const std::size_t c_title = *t.column_index("title");
  const std::size_t c_image = *t.column_index("image");
  const std::size_t c_date = *t.column_index("date");
  const std::size_t c_text = *t.column_index("text");
  const std::size_t c_active = *t.column_index("is_active");
  const std::size_t c_id13 = *t.column_index("id13");
  const std::size_t c_link = *t.column_index("link");
  const std::size_t n = t.row_count();
  std::vector<bool> published(n);
  std::vector<std::optional<std::int64_t>> keys(n);
  for (std::size_t r = 0; r < n; ++r) {
    t.at(r, c_title) = Cell::text(normalize_excel_text(t.at(r, c_title)));
    t.at(r, c_text) = Cell::text(normalize_excel_text(t.at(r, c_text)));
    // Turning these cells into text here is what allows the as_text() calls below, even for cells
    // that were empty or numeric.
    for (std::size_t c : {c_image, c_date, c_link}) t.at(r, c) = Cell::text(as_str(t.at(r, c)));
    // An empty flag publishes the item.
    const Cell& flag = t.at(r, c_active);
    const bool active = is_na(flag) || norm_bool(flag);
    t.at(r, c_active) = Cell::boolean(active);
    t.at(r, c_id13) = Cell::text(normalize_id13(t.at(r, c_id13)).value_or(""));

    // A title, a text or an image makes an item worth showing; a row with only a date, link or
    // identifier is left out.
    const bool has_content = !uni::trim(t.at(r, c_title).as_text()).empty() ||
                             !uni::trim(t.at(r, c_text).as_text()).empty() ||
                             !uni::trim(t.at(r, c_image).as_text()).empty();
    published[r] = active && has_content;
    keys[r] = actu_sort_key(t.at(r, c_date).as_text());
  }

  // Only published rows are listed, so the final reordering also removes the others.
  std::vector<std::size_t> order;
  for (std::size_t r = 0; r < n; ++r) {
    if (published[r]) order.push_back(r);
  }
  // Newest first; undated items (or dates that are not ISO) after every dated one.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    // Two undated items compare as equal, and the stable sort then keeps their sheet order; the
    // same holds for identical times.
    if (!keys[b]) return keys[a].has_value();
    return keys[a] && *keys[a] > *keys[b];
  });
  t.reorder_rows(order);
  return t;
}

std::optional<fs::path> resolve_actu_image_source(const fs::path& excel_dir, std::string_view img) {
  std::string rel(img);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  rel = uni::trim(rel);
  if (rel.empty()) return std::nullopt;
  const std::string name = _last_path_component(rel);
  // Places are tried in this order and the first existing file wins: the news folder comes before
  // the general ones, and there the path as typed comes before its bare file name.
  const fs::path candidates[] = {
      excel_dir / "assets" / "actu" / rel,
      excel_dir / "assets" / "actu" / name,
      excel_dir / rel,
      excel_dir / "assets" / rel,
      excel_dir / "actu" / rel,
      excel_dir / "images" / rel,
      excel_dir / name,
      excel_dir / "assets" / name,
  };
  for (const auto& candidate : candidates) {
    // With an error code, a path that cannot be examined counts as not found instead of throwing.
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

void copy_actualites_images(const fs::path& excel_path, const fs::path& out_dir, const Table& actualites) {
  const fs::path excel_dir = excel_path.parent_path();
  const fs::path dest = out_dir / ACTU_IMAGES_DIR;
  // Created before the column check, so the folder exists even when the table has no image column.
  fs::create_directories(dest);
  const auto c_image = actualites.column_index("image");
  if (!c_image) return;
  for (std::size_t r = 0; r < actualites.row_count(); ++r) {
    const std::string img = as_str(actualites.at(r, *c_image));
    if (img.empty()) continue;
    const auto src = resolve_actu_image_source(excel_dir, img);
    // An image that cannot be found is skipped without stopping the copy of the remaining ones.
    if (!src) continue;
    // The destination is flat: an image found as "2024/a.png" is published as assets/actu/a.png.
    core::copy_file_if_changed(*src, dest / src->filename());
  }
}

}  // namespace fendril
