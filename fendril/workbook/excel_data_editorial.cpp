// Editorial sheets: free pages, collections, journals and contacts, and the maps that let book
// badges link to the collection and journal pages really generated.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "core/unicode.h"
#include "fendril/workbook/excel_data.h"
#include "fendril/workbook/excel_data_internal.h"
#include "fendril/site/routes.h"
#include "fendril/workbook/utils.h"

namespace fendril {

namespace uni = core::unicode;
using core::Cell;
using core::Table;

// load_pages guarantees these columns whatever the sheet holds; any further column of the sheet is
// kept beside them.
const std::vector<std::string> PAGE_COLUMNS = {"slug",       "title",        "nav_label", "nav_order",
                                               "content_md", "is_published", "template"};
const std::vector<std::string> COLLECTION_COLUMNS = {"collection_id",       "name",       "slug",
                                                     "description_md",      "directeurs", "comite_scientifique",
                                                     "issn_print",          "issn_online", "is_active"};
const std::vector<std::string> CONTACT_COLUMNS = {"label", "name", "role", "email", "phone", "address", "order",
                                                  "is_active"};
// The journal columns after renaming and completion. load_revues adds four more, whose names start
// with an underscore, to record how each slug was obtained.
const std::vector<std::string> REVUE_COLUMNS = {"journal_id",     "title",     "slug",
                                                "url",            "issn_print", "issn_online",
                                                "description_md", "direction", "comite_scientifique",
                                                "contact_email",  "is_active", "order"};

namespace {

// Used both as the alias list of journal_id and by load_revues to refuse a sheet with two
// identifier columns. One shared list keeps the two checks in step.
const std::vector<std::string> REVUE_ID_SLUGS = {"revue-id", "id", "journal-id", "review-id"};

// Aliases are written in slug form because they are compared with the slugified header: "Site web"
// becomes "site-web" and so names url. A new spelling added here also counts in the detection of
// the journals sheet if its column is a typical one.
const std::vector<HeaderAliases> REVUE_HEADER_ALIASES = {
    {"journal_id", REVUE_ID_SLUGS},
    {"title", {"title", "nom", "titre", "name"}},
    {"slug", {"slug", "handle"}},
    {"url", {"lien", "site-web", "website-url", "url", "website", "link", "site"}},
    {"issn_print", {"issn-print", "issn-papier"}},
    {"issn_online", {"issn-en-ligne", "issn-online", "e-issn", "eissn"}},
    {"description_md", {"description-md", "description", "contenu", "texte", "content"}},
    {"direction", {"directeurs", "directeur", "direction", "editors", "editor"}},
    {"comite_scientifique", {"comite-scientifique", "scientific-board"}},
    {"contact_email", {"contact-email", "contact", "email", "mail"}},
    {"is_active", {"active", "is-active", "actif", "published"}},
    {"order", {"position", "sort-order", "order", "ordre"}},
};

// Compared with the slugified sheet name, so "Revue" and "REVUES" both match.
const std::set<std::string> REVUE_SHEET_SLUGS = {"revue", "revues", "journal", "journals"};
// Headers that hint at a journals sheet. None proves it alone, so detect_revues_sheet asks for
// three of them.
const std::set<std::string> TYPICAL_REVUE_COLUMN_SLUGS = {"name",       "title",       "url",      "website-url",
                                                          "issn-print", "issn-online", "revue-id", "journal-id"};

// `added_fill`: the value of a canonical column that the sheet lacks, when missing is not the right reading.
Table load_editorial_sheet(const xlsx::Workbook& wb, std::string_view sheet, bool trim_headers,
                           const std::vector<std::string>& columns, const std::vector<std::string>& text_columns,
                           const std::map<std::string, Cell>& added_fill = {}) {
  // An absent sheet gives a table without any column, not one with the canonical columns and no
  // rows, so callers can tell the two apart by the column count.
  if (!wb.has_sheet(sheet)) return Table();
  Table t = wb.read_sheet(sheet);
  // Trimming comes before any lookup by name. Otherwise " collection_id " would count as absent
  // and an empty collection_id would be added beside it.
  if (trim_headers) _trim_column_names(t);
  // The fills must go in before _add_missing_columns, which would create the same column with
  // missing values and leave nothing for this loop to add.
  for (const auto& [name, fill] : added_fill)
    if (!t.has_column(name)) t.add_column(name, fill);
  _add_missing_columns(t, columns);
  normalize_editorial_columns(t, text_columns);
  return t;
}

// A number cell, or a text that reads entirely as a number; anything else is missing.
Cell numeric_or_missing(const Cell& v) {
  // A numeric cell is passed on unchanged, so a floating 2.0 is not turned into an integer.
  if (v.is_number()) return v;
  if (!v.is_text()) return Cell();
  const std::string s = uni::trim(v.as_text());
  if (s.empty()) return Cell();
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // std::from_chars accepts a minus sign but no plus sign, hence this step: "+5" reads as 5. A
  // lone "+" leaves an empty range, which fails both readings and ends as missing.
  if (*first == '+') ++first;
  std::int64_t i = 0;
  // Integers are tried first so that "3" becomes the integer 3, not 3.0. The test on the end
  // pointer refuses partial readings such as "3 bis", and a number too large for 64 bits goes on
  // to the floating reading.
  if (auto [p, ec] = std::from_chars(first, last, i); ec == std::errc() && p == last) return Cell::integer(i);
  double d = 0;
  // from_chars also reads "inf" and "nan", which would be useless as a sort position, so only
  // finite values pass. "2,5" stops at the comma and is therefore missing.
  if (auto [p, ec] = std::from_chars(first, last, d); ec == std::errc() && p == last && std::isfinite(d)) {
    return Cell::floating(d);
  }
  return Cell();
}

// A header of the typical journal columns, also under one of its recognised spellings
// ("ISSN papier" stands for issn-print as the loader reads it).
bool is_typical_revue_header(const std::string& header) {
  const std::string slug = slugify(uni::trim(header));
  if (TYPICAL_REVUE_COLUMN_SLUGS.count(slug)) return true;
  // An alias counts only if its canonical column is typical: "ISSN papier" leads to issn_print and
  // counts, while "email" leads to contact_email and does not.
  for (const auto& alias : REVUE_HEADER_ALIASES) {
    if (std::find(alias.slugs.begin(), alias.slugs.end(), slug) != alias.slugs.end()) {
      return TYPICAL_REVUE_COLUMN_SLUGS.count(slugify(alias.column)) > 0;
    }
  }
  return false;
}

// The collections sheet carries name and ISSN columns too; its rows must never become journals.
bool is_collections_sheet(const std::string& name, const Table& head) {
  // The name catches a collections sheet that has no identifier column; the header test below
  // catches one that bears another name, such as "Séries".
  const std::string slug = slugify(name);
  if (slug == "collections" || slug == "collection") return true;
  return std::any_of(head.columns().begin(), head.columns().end(),
                     [](const std::string& h) { return slugify(h) == "collection-id"; });
}

// Returns the headers as they stand in the table, not their slugs, because load_revues quotes them
// in its error message.
std::vector<std::string> headers_with_slug_in(const Table& t, const std::vector<std::string>& slugs) {
  std::vector<std::string> found;
  for (const auto& c : t.columns()) {
    if (std::find(slugs.begin(), slugs.end(), slugify(c)) != slugs.end()) found.push_back(c);
  }
  return found;
}

}  // namespace

// Headers are matched without trimming here, so " title" stays an extra column and an empty
// canonical title is added next to it.
Table load_pages(const xlsx::Workbook& wb, std::string_view sheet) {
  // A sheet without a publication column publishes every page; an added column of missing values
  // would read as "unpublished" in the builder and the validator alike.
  return load_editorial_sheet(wb, sheet, false, PAGE_COLUMNS, {"title", "nav_label", "content_md"},
                              {{"is_published", Cell::boolean(true)}});
}

// An empty is_active cell stays missing here, and build_collection_slug_map then treats the
// collection as inactive. Journals follow the opposite rule in load_revues.
Table load_collections(const xlsx::Workbook& wb, std::string_view sheet) {
  return load_editorial_sheet(wb, sheet, true, COLLECTION_COLUMNS,
                              {"name", "description_md", "directeurs", "comite_scientifique"});
}

Table load_contacts(const xlsx::Workbook& wb, std::string_view sheet) {
  return load_editorial_sheet(wb, sheet, false, CONTACT_COLUMNS, {"label", "name", "role", "address"});
}

// Tries three things in order: the preferred name, a recognised sheet name, then the headers. The
// result is a name exactly as the workbook has it, or an empty string when nothing fits.
std::string detect_revues_sheet(const xlsx::Workbook& wb, std::string_view preferred) {
  const std::string wanted = uni::trim(preferred);
  if (!wanted.empty() && wb.has_sheet(wanted)) return wanted;

  const auto& names = wb.sheet_names();
  // All names are checked before any sheet is read, so a sheet called "Revue" wins over an earlier
  // one that merely has journal columns.
  for (const auto& name : names) {
    if (REVUE_SHEET_SLUGS.count(slugify(name))) return name;
  }
  for (const auto& name : names) {
    Table head;
    try {
      head = wb.read_sheet(name, 3);
    } catch (const std::exception&) {
      // A sheet that cannot be read is passed over, so that one failing sheet does not end the
      // search.
      continue;
    }
    // This test must come before the count: name, issn_print and issn_online already make three
    // typical headers.
    if (is_collections_sheet(name, head)) continue;
    const auto typical = std::count_if(head.columns().begin(), head.columns().end(), is_typical_revue_header);
    // With title, url and "ISSN papier" the count is 3 and the sheet is taken; with title, url and
    // "autre" it is 2 and the search goes on.
    if (typical >= 3) return name;
  }
  return "";
}

// Finds the sheet, settles its headers, then converts it row by row and derives titles and slugs.
// Throws SheetConflictError when several columns could be the identifier.
Table load_revues(const xlsx::Workbook& wb, std::string_view sheet) {
  const std::string sh = detect_revues_sheet(wb, sheet);
  if (sh.empty()) return Table();
  Table t = wb.read_sheet(sh);
  _trim_column_names(t);

  const auto id_headers = headers_with_slug_in(t, REVUE_ID_SLUGS);
  // Checked before the renaming, which would pick one of the columns and quietly leave the other
  // as an extra, so journals could end up under the wrong identifier.
  if (id_headers.size() >= 2) {
    std::string listed;
    for (const auto& h : id_headers) listed += (listed.empty() ? "" : " et ") + ("« " + h + " »");
    throw SheetConflictError("La feuille « " + sh + " » contient plusieurs colonnes servant d'identifiant de revue : " +
                             listed + ". Conservez une seule de ces colonnes.");
  }

  // Renaming precedes the completion. A canonical column added first would win over the typed
  // alias, since a header with the canonical name has priority, and the typed values would be
  // ignored.
  _rename_columns_by_slug(t, REVUE_HEADER_ALIASES);
  _add_missing_columns(t, REVUE_COLUMNS);

  // The lookups can be dereferenced because REVUE_COLUMNS contains each of these names and has
  // just been completed.
  const std::size_t c_id = *t.column_index("journal_id");
  const std::size_t c_title = *t.column_index("title");
  const std::size_t c_slug = *t.column_index("slug");
  const std::size_t c_active = *t.column_index("is_active");
  const std::size_t c_order = *t.column_index("order");
  // The title and slug columns are overwritten below, so these columns keep what the sheet really
  // said and which fallback was used.
  const std::size_t c_source_slug = t.add_column("_source_slug");
  const std::size_t c_source_title = t.add_column("_source_title");
  const std::size_t c_origin = t.add_column("_slug_origin");
  const std::size_t c_candidate = t.add_column("_slug_candidate");

  for (std::size_t r = 0; r < t.row_count(); ++r) {
    // Makes the cell a text cell whatever its type was. The as_text() calls further down depend on
    // that.
    auto to_text = [&](const char* column) {
      const std::size_t c = *t.column_index(column);
      t.at(r, c) = Cell::text(as_str(t.at(r, c)));
    };
    // For free text that may hold line breaks: "A\r\nB" comes out as "A\nB".
    auto to_clean_text = [&](const char* column) {
      const std::size_t c = *t.column_index(column);
      t.at(r, c) = Cell::text(normalize_excel_text(t.at(r, c)));
    };
    to_text("journal_id");
    to_text("title");
    to_text("slug");
    to_text("url");
    to_text("issn_print");
    to_text("issn_online");
    to_clean_text("description_md");
    to_clean_text("direction");
    to_clean_text("comite_scientifique");
    to_text("contact_email");
    // Journals are active unless the sheet says otherwise.
    const Cell& active = t.at(r, c_active);
    // A missing or empty cell means active; otherwise norm_bool decides, so "non" gives false.
    t.at(r, c_active) = Cell::boolean(is_na(active) || as_str(active).empty() || norm_bool(active));
    t.at(r, c_order) = numeric_or_missing(t.at(r, c_order));

    // These three are copies taken before title and slug are replaced, so the columns below can
    // still tell typed values from derived ones.
    const std::string id = t.at(r, c_id).as_text();
    const std::string typed_title = t.at(r, c_title).as_text();
    const std::string typed_slug = t.at(r, c_slug).as_text();
    const std::string source_slug = typed_slug.empty() ? "" : slugify(typed_slug);
    t.at(r, c_source_slug) = Cell::text(source_slug);
    t.at(r, c_source_title) = Cell::text(typed_title);
    // The first value present decides: slug, title, identifier, then nothing at all. A row with
    // only the identifier "Rev B" is marked fallback_journal_id.
    t.at(r, c_origin) = Cell::text(!typed_slug.empty()    ? "explicit"
                                   : !typed_title.empty() ? "fallback_title"
                                   : !id.empty()          ? "fallback_journal_id"
                                                          : "fallback_revue");
    t.at(r, c_candidate) =
        Cell::text(revue_public_slug(Cell::text(source_slug), Cell::text(typed_title), Cell::text(id)));

    // The identifier stands in for an empty title, while _source_title stays empty and shows that
    // none was typed.
    const std::string title = typed_title.empty() ? id : typed_title;
    t.at(r, c_title) = Cell::text(title);
    t.at(r, c_slug) = Cell::text(revue_public_slug(Cell::text(typed_slug), Cell::text(title), Cell::text(id)));
  }
  return t;
}

// Maps the slugified identifier to the page slug, or to an empty string when the journal exists
// but has no active row. Expects the table from load_revues, where is_active is already a boolean.
SlugMap build_revue_slug_map(const Table& revues) {
  SlugMap map;
  for (std::size_t r = 0; r < revues.row_count(); ++r) {
    const Cell& id = revues.at(r, "journal_id");
    const std::string raw_id = as_str(id);
    if (raw_id.empty()) continue;
    const std::string key = slugify(raw_id);
    if (norm_bool(revues.at(r, "is_active"))) {
      // Plain assignment, so an active row replaces an earlier inactive one, and the last of
      // several active rows wins.
      map[key] = revue_public_slug(revues.at(r, "slug"), revues.at(r, "title"), id);
    } else {
      // emplace leaves an existing entry alone, so an inactive row cannot wipe out the page of an
      // active one with the same identifier, whatever their order.
      map.emplace(key, "");
    }
  }
  return map;
}

// Same shape as the journal map, but two active rows leading to different pages are an error here.
// The books are consulted only when there are no collections, and may be null.
SlugMap build_collection_slug_map(const Table& collections, const Table* books) {
  SlugMap map;
  if (collections.empty()) {
    // Without a collections sheet, collection pages are named after the slugified names.
    if (books && !books->empty() && books->has_column("collection")) {
      for (std::size_t r = 0; r < books->row_count(); ++r) {
        const std::string name = as_str(books->at(r, "collection"));
        if (!name.empty()) map.emplace(slugify(name), slugify(name));
      }
    }
    return map;
  }

  for (std::size_t r = 0; r < collections.row_count(); ++r) {
    const std::string raw_cid = as_str(collections.at(r, "collection_id"));
    const std::string raw_slug = as_str(collections.at(r, "slug"));
    if (raw_cid.empty() && raw_slug.empty()) continue;
    // A row without an identifier is keyed by its slug: a lone "Seule" gives the key "seule".
    const std::string key = slugify(raw_cid.empty() ? raw_slug : raw_cid);
    const std::string target = norm_bool(collections.at(r, "is_active"))
                                   ? collection_public_slug(Cell::text(raw_slug), Cell::text(key))
                                   : std::string();
    auto it = map.find(key);
    // Only two non-empty, different targets conflict. Slugs "a" and "A" both lead to "a" and pass,
    // and an inactive row has an empty target.
    if (it != map.end() && !it->second.empty() && !target.empty() && it->second != target) {
      throw SheetConflictError("La feuille COLLECTIONS contient plusieurs lignes actives avec l'identifiant « " + key +
                               " » menant à des pages différentes (« " + it->second + ".html » et « " + target +
                               ".html »). Conservez une seule de ces lignes.");
    }
    // An empty target is stored only when the key is new, so inactive rows never hide an active
    // page.
    if (!target.empty() || it == map.end()) map[key] = target;
  }
  return map;
}

}  // namespace fendril
