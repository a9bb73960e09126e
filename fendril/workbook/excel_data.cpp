// Catalogue sheet: detection and loading of the book table; helpers shared by the other loaders.
#include "fendril/workbook/excel_data.h"

#include <algorithm>
#include <set>

#include "core/unicode.h"
#include "fendril/workbook/excel_data_internal.h"
#include "fendril/site/routes.h"
#include "fendril/workbook/utils.h"

namespace fendril {

namespace uni = core::unicode;
using core::Cell;
using core::Table;

// load_books dereferences column_index() for several of these names without checking, so a name it
// uses must not be removed from this list.
const std::vector<std::string> BOOK_EXPECTED_COLUMNS = {
    "id13",
    "slug",
    "titre_norm",
    "sous_titre_norm",
    "credit_ligne",
    "collection",
    "collection_id",
    "date_parution_norm",
    "format_site",
    "price",
    "availability",
    "prix_ttc",
    "devise",
    "availability_label",
    "cover_file",
    "Description courte",
    "Description longue",
    "Table des matières",
    "order_url",
    "openedition_url",
    "home_featured",
    "Largeur",
    "Hauteur",
    "Epaisseur",
    "Poids",
    "Nombre de pages (pages totales imprimées)",
    "Nombre de pages",
    "Actif pour site",
};

// Works from a copy of the names, because renaming changes the table's own list during the loop.
void _trim_column_names(Table& table) {
  const std::vector<std::string> names = table.columns();
  for (const auto& name : names) {
    std::string trimmed = uni::trim(name);
    if (trimmed != name) table.rename_column(name, trimmed);
  }
}

void _add_missing_columns(Table& table, const std::vector<std::string>& columns) {
  for (const auto& c : columns) table.add_column(c);
}

// Picks at most one column for each alias entry, then renames the winners. A column that already
// bears the target name wins outright; otherwise the leftmost header whose slug is listed does.
// With "Titre" and "title" both present, "title" is kept as the field and "Titre" stays an
// ordinary column under its own name.
void _rename_columns_by_slug(Table& table, const std::vector<HeaderAliases>& aliases) {
  const std::vector<std::string> names = table.columns();
  std::vector<std::string> winner(aliases.size());
  for (std::size_t a = 0; a < aliases.size(); ++a) {
    for (const auto& name : names) {
      if (name == aliases[a].column) winner[a] = name;
    }
  }
  std::set<std::size_t> taken;
  for (const auto& name : names) {
    const std::string slug = slugify(name);
    for (std::size_t a = 0; a < aliases.size(); ++a) {
      const auto& slugs = aliases[a].slugs;
      if (std::find(slugs.begin(), slugs.end(), slug) == slugs.end()) continue;
      if (winner[a].empty()) winner[a] = name;
      // Leaves the search even when the entry already has a winner: a header belongs to the first
      // entry that lists its slug and is not offered to later ones.
      break;
    }
  }
  for (std::size_t a = 0; a < aliases.size(); ++a) {
    if (!winner[a].empty() && winner[a] != aliases[a].column) table.rename_column(winner[a], aliases[a].column);
  }
}

// Accepts both kinds of separator whatever the platform and ignores trailing ones: "img\a.png"
// gives "a.png", "covers/" gives "covers", and a path made only of slashes gives "".
std::string _last_path_component(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  while (!p.empty() && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

namespace {

// Header texts of a sheet, trimmed and lower-cased; nullopt when the sheet cannot be read.
std::optional<std::set<std::string>> lowered_headers(const xlsx::Workbook& wb, const std::string& sheet) {
  try {
    Table head = wb.read_sheet(sheet, 1);
    std::set<std::string> cols;
    for (const auto& c : head.columns()) cols.insert(uni::to_lower(uni::trim(c)));
    return cols;
  } catch (const std::exception&) {
    // An unreadable sheet merely drops out of the detection, so one bad sheet does not prevent
    // finding the catalogue among the others.
    return std::nullopt;
  }
}

// Scores run from 0 to 5: two points for a title column, two for an identifier, one for an
// activity flag. The names compared must be in lower case, as the headers have been lowered.
int book_sheet_score(const std::set<std::string>& cols) {
  auto any = [&](std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return cols.count(n) > 0; });
  };
  int score = 0;
  if (any({"titre_norm", "titre"})) score += 2;
  if (any({"id13", "isbn-13", "gtin/ean-13"})) score += 2;
  if (any({"actif pour site", "active_site"})) score += 1;
  return score;
}

// Card text: line feeds become spaces; past 180 characters, 177 are kept and an ellipsis added.
std::string book_excerpt(const Cell& short_desc, const Cell& long_desc) {
  std::string text = as_str(short_desc);
  // The long description replaces the short one only when the latter is empty; the two are never
  // combined.
  if (text.empty()) text = as_str(long_desc);
  std::replace(text.begin(), text.end(), '\n', ' ');
  if (uni::length(text) <= 180) return text;
  // Trimming comes after the cut, so that no space is left before the ellipsis; the result may
  // then be shorter than 178 characters.
  return uni::trim_right(uni::substr(text, 0, 177)) + "…";
}

// Builds one line from whichever measures are filled, always in the order format, pages,
// thickness, weight. A width of 16, a height of 24 and 320 pages give "16 × 24 cm — 320 p."; a
// lone width or height is named, since the number by itself would be ambiguous.
std::string physical_description(const Table& t, std::size_t r) {
  const std::string w = fmt_cm_guess(t.at(r, "Largeur"));
  const std::string h = fmt_cm_guess(t.at(r, "Hauteur"));
  const std::string ep = fmt_int(t.at(r, "Epaisseur"));
  const std::string poids = fmt_int(t.at(r, "Poids"));
  const Cell& printed_pages = t.at(r, "Nombre de pages (pages totales imprimées)");
  // The choice depends on the cell being blank, not on the formatted result: a printed-pages cell
  // with unusable content does not fall back to the other column.
  const std::string pages = fmt_int(as_str(printed_pages).empty() ? t.at(r, "Nombre de pages") : printed_pages);

  std::vector<std::string> parts;
  if (!w.empty() && !h.empty()) {
    parts.push_back(w + " × " + h + " cm");
  } else if (!w.empty()) {
    parts.push_back("Largeur " + w + " cm");
  } else if (!h.empty()) {
    parts.push_back("Hauteur " + h + " cm");
  }
  if (!pages.empty()) parts.push_back(pages + " p.");
  if (!ep.empty()) parts.push_back("ép. " + ep + " cm");
  if (!poids.empty()) parts.push_back(poids + " g");

  std::string joined;
  for (const auto& p : parts) joined += (joined.empty() ? "" : " — ") + p;
  return joined;
}

Cell text_or_absent(const std::optional<std::string>& s) { return s ? Cell::text(*s) : Cell(); }

}  // namespace

// An existing preferred sheet is taken without looking at its headers. Otherwise the best-scoring
// sheet is used, then the first sheet of the workbook, so "" is returned only when there are no
// sheets.
std::string detect_books_sheet(const xlsx::Workbook& wb, std::string_view preferred) {
  const auto& names = wb.sheet_names();
  if (!preferred.empty() && wb.has_sheet(preferred)) return std::string(preferred);

  std::vector<std::pair<int, std::string>> candidates;
  for (const auto& name : names) {
    auto cols = lowered_headers(wb, name);
    if (!cols) continue;
    int score = book_sheet_score(*cols);
    // Three points need at least two kinds of evidence: a title with a flag (2 + 1) is enough, a
    // title alone (2) is not.
    if (score >= 3) candidates.emplace_back(score, name);
  }
  if (!candidates.empty()) {
    // Highest score first; between equal scores the name greatest in code-point order
    // (byte order of UTF-8 is code-point order).
    return std::max_element(candidates.begin(), candidates.end())->second;
  }
  return names.empty() ? std::string() : names.front();
}

// Cleans the source columns first, then derives slug, dates, excerpt and display texts from the
// cleaned cells, and drops inactive books at the very end. The order matters, because each stage
// reads what the previous one has written.
Table load_books(const xlsx::Workbook& wb, std::string_view sheet) {
  Table t = wb.read_sheet(sheet);
  // Has to precede the addition of missing columns; otherwise a header typed "id13 " would not be
  // recognised and an empty id13 column would be added beside it.
  _trim_column_names(t);
  _add_missing_columns(t, BOOK_EXPECTED_COLUMNS);

  normalize_editorial_columns(
      t, {"titre_norm", "sous_titre_norm", "Description courte", "Description longue", "Table des matières"});

  const std::size_t n = t.row_count();
  const std::size_t c_credit = *t.column_index("credit_ligne");
  const std::size_t c_id13 = *t.column_index("id13");
  const std::size_t c_openedition = *t.column_index("openedition_url");
  const std::size_t c_cover = *t.column_index("cover_file");
  const std::size_t c_collection_id = *t.column_index("collection_id");
  for (std::size_t r = 0; r < n; ++r) {
    t.at(r, c_credit) = Cell::text(format_credit_line(t.at(r, c_credit)));
    // Normalised in this first loop because the slug functions in the next one receive this cell.
    t.at(r, c_id13) = text_or_absent(normalize_id13(t.at(r, c_id13)));
    t.at(r, c_openedition) = Cell::text(as_str(t.at(r, c_openedition)));

    const std::string cover = as_str(t.at(r, c_cover));
    t.at(r, c_cover) = Cell::text(cover.empty() ? "" : _last_path_component(cover));

    // Without an identifier a book points to its collection by the collection's name.
    std::string cid = as_str(t.at(r, c_collection_id));
    if (cid.empty()) cid = as_str(t.at(r, "collection"));
    // The identifier is slugified to match the form of the keys in the collection slug map.
    t.at(r, c_collection_id) = Cell::text(cid.empty() ? "" : slugify(cid));
  }

  const std::size_t c_year = t.add_column("year");
  const std::size_t c_pub_date = t.add_column("pub_date");
  const std::size_t c_raw_slug = t.add_column("_source_slug_raw");
  const std::size_t c_source_slug = t.add_column("_source_slug");
  const std::size_t c_origin = t.add_column("_slug_origin");
  const std::size_t c_candidate = t.add_column("_slug_candidate");
  const std::size_t c_uniquified = t.add_column("_slug_was_uniquified");
  const std::size_t c_excerpt = t.add_column("excerpt");
  const std::size_t c_price_str = t.add_column("price_str");
  const std::size_t c_currency_str = t.add_column("currency_str");
  const std::size_t c_physical = t.add_column("physical_str");
  const std::size_t c_slug = *t.column_index("slug");

  for (std::size_t r = 0; r < n; ++r) {
    const Cell& date = t.at(r, "date_parution_norm");
    const auto year = parse_year(date);
    t.at(r, c_year) = year ? Cell::integer(*year) : Cell();
    const auto pub_date = parse_pub_date(date);
    t.at(r, c_pub_date) = pub_date ? Cell::date(*pub_date) : Cell();

    // A copy, not a reference: the slug cell is overwritten below, while the typed value is still
    // needed to determine the slug's origin.
    const Cell typed_slug = t.at(r, c_slug);
    t.at(r, c_raw_slug) = Cell::text(as_str(typed_slug));
    t.at(r, c_source_slug) = Cell::text(explicit_book_slug(typed_slug));

    std::string title = as_str(t.at(r, "titre_norm"));
    if (title.empty()) title = as_str(t.at(r, "Titre"));
    // A last resort that gives the slug a title to build on; titre_norm itself stays empty.
    if (title.empty()) title = "ouvrage";
    const Cell& id13 = t.at(r, c_id13);
    const std::string slug = book_slug_candidate(typed_slug, Cell::text(title), id13);
    t.at(r, c_slug) = Cell::text(slug);
    t.at(r, c_origin) = Cell::text(book_slug_origin(typed_slug, id13));
    // Candidate and slug start out equal and the flag starts false. Nothing in this function makes
    // slugs unique, so two books may leave it with the same one.
    t.at(r, c_candidate) = Cell::text(slug);
    t.at(r, c_uniquified) = Cell::boolean(false);

    t.at(r, c_excerpt) = Cell::text(book_excerpt(t.at(r, "Description courte"), t.at(r, "Description longue")));
    const Cell& price = t.at(r, "price");
    // prix_ttc is read only when price is blank.
    t.at(r, c_price_str) = Cell::text(fmt_eur(as_str(price).empty() ? t.at(r, "prix_ttc") : price));
    t.at(r, c_currency_str) = Cell::text("");
    t.at(r, c_physical) = Cell::text(physical_description(t, r));
  }

  // The availability column, when used anywhere, supersedes the typed labels on every row.
  const std::size_t c_availability = *t.column_index("availability");
  const std::size_t c_label = *t.column_index("availability_label");
  bool any_availability = false;
  for (std::size_t r = 0; r < n; ++r) any_availability = any_availability || !is_na(t.at(r, c_availability));
  for (std::size_t r = 0; r < n; ++r) {
    // If a single book has an availability, a book with none gets an empty label, even where one
    // was typed. If no book has any, the typed labels are simply turned into text.
    t.at(r, c_label) = Cell::text(as_str(t.at(r, any_availability ? c_availability : c_label)));
  }

  const std::size_t c_sheet_index = t.add_column(BOOK_SHEET_INDEX_COLUMN);
  for (std::size_t r = 0; r < n; ++r) {
    // Blank sheet rows are not table rows: the position comes from the row's own sheet row number.
    const std::size_t sheet_row = t.sheet_row(r);
    // With the header on sheet row 2 and the book on row 5, the index is 5 - 2 - 1 = 2, even if
    // row 4 was blank. The comparison guards the unsigned subtraction against wrapping round; r is
    // used instead.
    const std::size_t index = sheet_row > t.header_sheet_row() ? sheet_row - t.header_sheet_row() - 1 : r;
    t.at(r, c_sheet_index) = Cell::integer(static_cast<std::int64_t>(index));
  }

  const std::size_t c_active = *t.column_index("Actif pour site");
  if (auto c_active_site = t.column_index("active_site")) {
    for (std::size_t r = 0; r < n; ++r) {
      // The active_site column only fills blanks, row by row, and does so before the flags are
      // counted, so it can by itself bring the filter into play.
      if (as_str(t.at(r, c_active)).empty()) t.at(r, c_active) = t.at(r, *c_active_site);
    }
  }
  bool any_flag = false;
  // Decisions are gathered before filtering, since n and the row numbers used throughout describe
  // the unfiltered table.
  std::vector<bool> active(n);
  for (std::size_t r = 0; r < n; ++r) {
    any_flag = any_flag || !is_na(t.at(r, c_active));
    // Once one book carries a flag, blank cells are judged by norm_bool like all others.
    active[r] = norm_bool(t.at(r, c_active));
  }
  // A flag column left empty everywhere means the sheet does not use it: every book stays.
  if (any_flag) t.filter_rows([&](std::size_t r) { return active[r]; });
  return t;
}

}  // namespace fendril
