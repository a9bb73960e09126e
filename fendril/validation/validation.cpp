// The checks run before a site is written, in their fixed order.

#include <map>

#include "core/html_sanitizer.h"
#include "core/os.h"
#include "core/paths.h"
#include "core/unicode.h"
#include "fendril/workbook/data_models.h"
#include "fendril/site/routes.h"
#include "fendril/site/seo.h"
#include "fendril/workbook/utils.h"
#include "fendril/validation/validation.h"

namespace fendril {

namespace fs = std::filesystem;

namespace {

// Used for table pointers that are null. It lives as long as the program, so validate_site_data
// can hand out references to it.
const core::Table EMPTY;

// One claim on an output file. Claims are compared by target alone; kind and identifier only name
// the claimant in the message, and field tells the editor which column to look at.
struct TargetEntry {
  std::string kind;
  std::string identifier;
  std::string target;
  std::string field;
};

// Appends to a report owned by the caller, which must outlive this object. Issues stay in the
// order of the add calls, so the order of the checks is the order of the report.
class Checks {
 public:
  explicit Checks(ValidationReport& r) : report_(r) {}
  void add(const std::string& severity, const std::string& code, const std::string& entity,
           const std::string& identifier, const std::string& field, const std::string& message) {
    // Filled by position, so the order must follow the members of ValidationIssue. They are all
    // strings, and a swapped pair would still compile.
    report_.issues.push_back({severity, code, entity, identifier, field, message});
  }

 private:
  ValidationReport& report_;
};

std::string text(const core::Table& t, std::size_t row, const char* column) { return as_str(t.at(row, column)); }

// The sheet row when the table knows it (blank rows are not table rows), else the position under a
// header on row 1.
std::string sheet_row_label(const core::Table& t, std::size_t row) {
  const std::size_t number = t.sheet_row(row);
  // Table rows count from 0, so without a sheet number the first row becomes "row-2", just under
  // the header.
  return "row-" + std::to_string(number ? number : row + 2);
}

// Takes the first column that has text, so a book without a slug is named by its id13. One list
// serves several kinds of table; changing its order changes the identifiers in the report.
std::string row_label(const core::Table& t, std::size_t row) {
  for (const char* column : {"slug", "id13", "collection_id", "journal_id", "title", "titre_norm"})
    if (auto v = text(t, row, column); !v.empty()) return v;
  return sheet_row_label(t, row);
}

// Reports at most one issue. The file-system queries take an error_code, so a path that cannot be
// read does not throw from them.
void check_output_folder(Checks& c, const fs::path& out_dir) {
  const std::string id = out_dir.string();
  std::error_code ec;
  if (fs::exists(out_dir, ec) && !fs::is_directory(out_dir, ec)) {
    c.add(SEVERITY_BLOCKING, "OUTPUT_PATH_NOT_DIRECTORY", "site", id, "out_dir",
          "Le chemin de sortie existe mais n'est pas un dossier.");
    // The walk below would stop at this same file and report it a second time.
    return;
  }
  // Made absolute so that a relative path such as "site" has parents to climb to.
  fs::path nearest = fs::absolute(out_dir, ec);
  // Climbs to the closest path that exists: for /srv/a/b with only /srv present, it ends at /srv.
  // The root is its own parent, so the last test is what ends the loop there.
  while (!fs::exists(nearest, ec) && nearest.has_parent_path() && nearest != nearest.parent_path())
    nearest = nearest.parent_path();
  if (!fs::is_directory(nearest, ec)) {
    c.add(SEVERITY_BLOCKING, "OUTPUT_PARENT_NOT_DIRECTORY", "site", id, "out_dir",
          "Un ancetre du chemin de sortie existe mais n'est pas un dossier.");
  } else if (!core::os::is_writable(nearest)) {
    c.add(SEVERITY_BLOCKING, "OUTPUT_PARENT_NOT_WRITABLE", "site", id, "out_dir",
          "Le dossier de sortie ou son parent n'est pas inscriptible.");
  }
}

// Reports each shared target once, however many entries claim it. Entry order matters: the first
// claimant is only mentioned in the message, and the issue carries the identifier and field of the
// second.
void report_duplicate_targets(Checks& c, const std::vector<TargetEntry>& entries, const std::string& entity) {
  // Points into entries, which must not change while this runs.
  std::map<std::string, const TargetEntry*> first;
  std::set<std::string> reported;
  for (const auto& entry : entries) {
    // An empty target means no file is written, so two of them do not collide.
    if (entry.target.empty()) continue;
    // emplace leaves an existing key alone, so the iterator still gives the first claimant. With
    // three claims on one file, the first is stored, the second is reported and the third is
    // skipped through reported.
    auto [it, inserted] = first.emplace(entry.target, &entry);
    if (inserted || reported.count(entry.target)) continue;
    reported.insert(entry.target);
    const TargetEntry& f = *it->second;
    c.add(SEVERITY_BLOCKING, "DUPLICATE_OUTPUT_TARGET", entity, entry.identifier, entry.field,
          "Plusieurs entites visent le meme fichier de sortie : " + entry.target + " (" + f.kind + ":" + f.identifier +
              " et " + entry.kind + ":" + entry.identifier + ").");
  }
}

// Values of a column shared by two or more rows, in ascending order.
std::vector<std::string> duplicated_values(const core::Table& t, const char* column) {
  // The map is sorted by key, which gives the ascending order. Empty cells are not counted, or two
  // books without an ISBN would pass for duplicates.
  std::map<std::string, int> counts;
  for (std::size_t r = 0; r < t.row_count(); ++r)
    if (auto v = text(t, r, column); !v.empty()) ++counts[v];
  std::vector<std::string> out;
  for (const auto& [v, n] : counts)
    if (n > 1) out.push_back(v);
  return out;
}

// Gathers the cover file names found directly in the folders; subfolders are not searched. known
// tells an empty folder from no folder at all, which the returned set alone cannot do.
std::set<std::string> cover_inventory(const std::vector<fs::path>& folders, bool& known) {
  std::set<std::string> names;
  known = false;
  for (const auto& folder : folders) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) continue;
    // Set before the listing, so a folder with no covers still counts as a known location.
    known = true;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (!entry.is_regular_file(ec)) continue;
      // Only the extension is lowercased for the lookup. The name is stored as it is on disk, so
      // the later comparison depends on case.
      std::string ext = core::unicode::to_lower(entry.path().extension().string());
      if (ALLOWED_COVER_EXTS.count(ext)) names.insert(entry.path().filename().string());
    }
  }
  return names;
}

// Ids are stored as slugs, so a value looked up in the set must go through slugify first, as
// check_books does.
std::set<std::string> known_ids(const core::Table& t, const char* column) {
  std::set<std::string> ids;
  for (std::size_t r = 0; r < t.row_count(); ++r)
    if (auto v = text(t, r, column); !v.empty()) ids.insert(slugify(v));
  return ids;
}

bool looks_like_journal_issue(const core::Table& books, std::size_t r) {
  // The spaces between the columns keep the end of one and the start of the next from forming a
  // search word.
  const std::string joined = core::unicode::to_lower(text(books, r, "collection") + " " +
                                                     text(books, r, "collection_id") + " " +
                                                     text(books, r, "titre_norm"));
  // Lowercasing does not remove accents, so both spellings of "numéro" are listed. Any occurrence
  // counts, even inside a longer word.
  for (const char* word : {"revue", "n°", "numero", "numéro"})
    if (joined.find(word) != std::string::npos) return true;
  return false;
}

// The inventory holds bare file names, so any folder in the declared value is dropped before the
// lookup.
std::string cover_name(const std::string& cover_file) { return core::last_path_component(cover_file); }

// Checks that need the whole table come first, then those on a single row. The other two tables
// serve only to tell whether a book's collection_id exists.
void check_books(Checks& c, const core::Table& books, const core::Table& collections, const core::Table& revues,
                 const std::optional<fs::path>& out_dir, const std::optional<fs::path>& covers_dir) {
  if (books.empty()) return;
  for (const auto& slug : duplicated_values(books, "slug"))
    c.add(SEVERITY_ALERT, "BOOK_SLUG_DUPLICATE", "book", slug, "slug", "Plusieurs livres portent le meme slug.");
  for (const auto& id : duplicated_values(books, "id13"))
    c.add(SEVERITY_ALERT, "BOOK_ID13_DUPLICATE", "book", id, "id13", "Plusieurs livres portent le meme ISBN/GTIN.");
  // Without this column a generated slug cannot be told from one typed by an editor, so no warning
  // is given.
  if (books.has_column("_source_slug")) {
    for (std::size_t r = 0; r < books.row_count(); ++r)
      if (text(books, r, "_source_slug").empty())
        c.add(SEVERITY_WARNING, "BOOK_SLUG_GENERATED", "book", row_label(books, r), "slug",
              "Slug absent : l'URL est generee depuis le titre et eventuellement l'ISBN. Il est recommande de "
              "renseigner le slug dans l'Excel.");
  }
  std::vector<TargetEntry> targets;
  for (std::size_t r = 0; r < books.row_count(); ++r)
    targets.push_back({"book", row_label(books, r), book_public_path(books.at(r, "slug")), "slug"});
  // Two rows with the same slug get the alert above and also a blocking issue here, as they would
  // write the same file. Only books are compared with each other in this call.
  report_duplicate_targets(c, targets, "book");

  // A cover found in either folder is enough, whether it is in the source folder or already in the
  // output.
  std::vector<fs::path> cover_folders;
  if (covers_dir) cover_folders.push_back(*covers_dir);
  if (out_dir) cover_folders.push_back(*out_dir / "covers");
  bool location_known = false;
  const auto inventory = cover_inventory(cover_folders, location_known);
  const auto collection_ids = known_ids(collections, "collection_id");
  const auto journal_ids = known_ids(revues, "journal_id");

  for (std::size_t r = 0; r < books.row_count(); ++r) {
    const std::string ident = row_label(books, r);
    // Fixes the entity and the identifier for the row, so each check below gives only what
    // differs.
    auto add = [&](const std::string& sev, const std::string& code, const std::string& field, const std::string& msg) {
      c.add(sev, code, "book", ident, field, msg);
    };
    if (text(books, r, "titre_norm").empty())
      add(SEVERITY_ALERT, "BOOK_TITLE_MISSING", "titre_norm", "Le titre du livre est absent.");
    if (text(books, r, "id13").empty()) add(SEVERITY_WARNING, "BOOK_ID13_MISSING", "id13", "ISBN/GTIN absent.");
    const std::string cover = cover_name(text(books, r, "cover_file"));
    // An undeclared cover is always reported. A declared one is looked for only if a covers folder
    // exists; otherwise every book with a cover would get a warning.
    if (cover.empty())
      add(SEVERITY_WARNING, "BOOK_COVER_MISSING", "cover_file", "Couverture absente.");
    else if (location_known && !inventory.count(cover))
      add(SEVERITY_WARNING, "BOOK_COVER_NOT_FOUND", "cover_file", "Couverture declaree introuvable : " + cover + ".");
    // Either description is enough; only a book with neither is reported.
    if (text(books, r, "Description courte").empty() && text(books, r, "Description longue").empty())
      add(SEVERITY_WARNING, "BOOK_DESCRIPTION_MISSING", "Description courte", "Resume absent.");
    // An empty date is accepted in silence; only text that cannot be read as a date is reported.
    // The two URL columns below follow the same rule.
    if (!text(books, r, "date_parution_norm").empty() && !parse_pub_date(books.at(r, "date_parution_norm")))
      add(SEVERITY_WARNING, "BOOK_DATE_INVALID", "date_parution_norm", "Date de parution non reconnue.");
    for (const char* column : {"order_url", "openedition_url"})
      if (!text(books, r, column).empty() && normalize_external_url(books.at(r, column)).empty())
        add(SEVERITY_WARNING, "BOOK_URL_INVALID", column, std::string("URL externe invalide dans ") + column + ".");
    // prix_ttc is read only when price is empty. The issue names the price field in both cases.
    const core::Cell& price = text(books, r, "price").empty() ? books.at(r, "prix_ttc") : books.at(r, "price");
    if (!as_str(price).empty() && !to_float(price))
      add(SEVERITY_WARNING, "BOOK_PRICE_INVALID", "price", "Prix non numerique ou incoherent.");
    const std::string raw_cid = text(books, r, "collection_id");
    const std::string cid = raw_cid.empty() ? "" : slugify(raw_cid);
    // The checks above apply to every book, those below only to books with a collection. A new
    // general check must go before this line or it will miss the others.
    if (cid.empty()) continue;
    // The id may name a revue as well as a collection. With an empty collections table there is
    // nothing to compare against, so no alert is raised.
    if (!collections.empty() && !collection_ids.count(cid) && !journal_ids.count(cid))
      add(SEVERITY_ALERT, "BOOK_COLLECTION_UNKNOWN", "collection_id",
          "Livre rattache a une collection inconnue : " + cid + ".");
    // Stricter than the check above: a book whose title contains "n° 12" needs an id from the
    // revues table, even if a collection has that id. An id found in neither table can raise both
    // alerts.
    if (!revues.empty() && looks_like_journal_issue(books, r) && !journal_ids.count(cid))
      add(SEVERITY_ALERT, "BOOK_REVUE_UNKNOWN", "collection_id",
          "Numero de revue rattache a une revue inconnue : " + cid + ".");
  }
}

// An empty flag counts as active, so a row is left out only when a value is given and norm_bool
// turns it down.
bool active_or_empty(const core::Table& t, std::size_t r) {
  const core::Cell& flag = t.at(r, "is_active");
  return as_str(flag).empty() || norm_bool(flag);
}

// Gathers the files claimed by fixed pages, editorial pages, collections and revues into one list,
// so that a clash between different kinds is found too.
void check_output_targets(Checks& c, const core::Table& pages, const core::Table& collections,
                          const core::Table& revues) {
  std::vector<TargetEntry> entries;
  // The set merges both lists, so a path present in each is not reported as clashing with itself.
  std::set<std::string> automatic(ROOT_AUTOMATIC_TARGETS);
  automatic.insert(SECTION_INDEX_TARGETS.begin(), SECTION_INDEX_TARGETS.end());
  // Added first so that these are the first claimants: in a clash with a page, the issue then
  // carries the page's identifier, which an editor can act on.
  for (const auto& t : automatic) entries.push_back({"automatic", t, t, "output"});

  const bool has_published = pages.has_column("is_published");
  for (std::size_t r = 0; r < pages.row_count(); ++r) {
    const core::Cell& slug = pages.at(r, "slug");
    if (!editorial_page_is_published(pages.at(r, "is_published"), has_published)) continue;
    // Such pages claim no file here, so they cannot take part in a clash.
    if (editorial_page_slug(slug).empty() || is_generated_editorial_page_slug(slug)) continue;
    entries.push_back({"page", row_label(pages, r), editorial_page_public_path(slug), "slug"});
  }
  for (std::size_t r = 0; r < collections.row_count(); ++r) {
    if (!active_or_empty(collections, r)) continue;
    const core::Cell& slug = collections.at(r, "slug");
    const core::Cell& id = collections.at(r, "collection_id");
    // A collection without a public slug makes no claim. Revues have no such test: their path also
    // draws on the title.
    if (collection_public_slug(slug, id).empty()) continue;
    std::string ident = as_str(id);
    if (ident.empty()) ident = as_str(slug);
    entries.push_back({"collection", ident, collection_public_path(slug, id), "slug"});
  }
  for (std::size_t r = 0; r < revues.row_count(); ++r) {
    if (!active_or_empty(revues, r)) continue;
    const core::Cell& slug = revues.at(r, "slug");
    const core::Cell& id = revues.at(r, "journal_id");
    std::string ident = as_str(id);
    if (ident.empty()) ident = as_str(slug);
    // A revue may have neither id nor slug, so the sheet row is the last means of finding it.
    if (ident.empty()) ident = sheet_row_label(revues, r);
    entries.push_back({"revue", ident, revue_public_path(slug, revues.at(r, "title"), id), "slug"});
  }
  report_duplicate_targets(c, entries, "site");
}

// Reads no active flag, although the message speaks of active news. The caller must pass a table
// already limited to the active rows.
void check_news(Checks& c, const core::Table& news) {
  for (std::size_t r = 0; r < news.row_count(); ++r) {
    std::string ident = text(news, r, "title");
    if (ident.empty()) ident = text(news, r, "id13");
    if (ident.empty()) ident = sheet_row_label(news, r);
    if (text(news, r, "title").empty())
      c.add(SEVERITY_ALERT, "ACTUALITE_TITLE_MISSING", "actualite", ident, "title", "Actualite active sans titre.");
    if (!text(news, r, "link").empty() && normalize_external_url(news.at(r, "link")).empty())
      c.add(SEVERITY_WARNING, "ACTUALITE_URL_INVALID", "actualite", ident, "link",
            "URL externe invalide dans une actualite.");
  }
}

// Brings the different ways of writing the file name to one form: "\assets\bon.pdf" becomes
// "/assets/bon.pdf", then "assets/bon.pdf", then "bon.pdf", and is returned as "assets/bon.pdf".
std::string order_form_asset(const std::string& filename) {
  std::string p = filename;
  // Must come first, as the steps below look only for forward slashes.
  for (char& ch : p)
    if (ch == '\\') ch = '/';
  p = core::unicode::trim(p);
  while (p.starts_with("/")) p.erase(0, 1);
  // Removed because the prefix is added again on return and would otherwise be doubled. If nothing
  // is left, the result is empty and the caller skips it.
  if (p.starts_with("assets/")) p.erase(0, 7);
  return p.empty() ? "" : "assets/" + p;
}

void check_declared_assets(Checks& c, const SiteConfig& cfg, const fs::path& excel_path) {
  std::vector<std::pair<std::string, std::string>> declared = {{"logo_left", cfg.logo_left},
                                                               {"logo_right", cfg.logo_right},
                                                               {"favicon", cfg.favicon},
                                                               {"footer_logo", cfg.footer_logo}};
  // Normalised first, so a bare file name is looked for under assets/. A remote address has no
  // local file and is left out.
  const std::string social = public_image_path(cfg.social_image);
  if (!social.empty() && !social.starts_with("http://") && !social.starts_with("https://"))
    declared.emplace_back("social_image", social);
  // The order form matters only in pdf mode; in another mode a leftover file name raises no
  // warning.
  if (cfg.order_mode == "pdf") declared.emplace_back("order_pdf_filename", order_form_asset(cfg.order_pdf_filename));
  // Declared files are looked up starting from the workbook's folder.
  const fs::path excel_dir = excel_path.parent_path();
  for (const auto& [setting, value] : declared) {
    // These settings are optional, so a blank one is not a missing file.
    if (core::unicode::trim(value).empty()) continue;
    if (!resolve_asset_source(excel_dir, value))
      c.add(SEVERITY_WARNING, "DECLARED_ASSET_NOT_FOUND", "asset", value, setting, "Asset declare introuvable.");
  }
}

void check_site_url(Checks& c, const SiteConfig& cfg) {
  // Blank and rejected values get different codes: "x.org" is not blank, but normalize_site_url
  // empties it for lack of a scheme, so it is reported as invalid.
  if (core::unicode::trim(cfg.site_url).empty())
    c.add(SEVERITY_WARNING, "SITE_URL_MISSING", "site", "site_url", "site_url",
          "URL publique du site absente : les URL canoniques et le sitemap ne seront pas générés.");
  else if (normalize_site_url(cfg.site_url).empty())
    c.add(SEVERITY_WARNING, "SITE_URL_INVALID", "site", "site_url", "site_url",
          "URL publique du site invalide : utilisez une URL absolue HTTP(S) sans query ni fragment.");
}

}  // namespace

// Markup the page builders' sanitiser will drop (scripts, event handlers, unsafe links, frames of
// pages that are not https) is reported, so editors learn why part of their text is not shown.
void check_rich_texts(Checks& c, const char* entity, const core::Table& t, std::initializer_list<const char*> columns) {
  for (std::size_t r = 0; r < t.row_count(); ++r) {
    for (const char* column : columns) {
      // The cell itself is kept, as md_to_html takes it rather than the text.
      const core::Cell& cell = t.at(r, column);
      const std::string raw = as_str(cell);
      if (raw.empty()) continue;
      std::vector<std::string> removed;
      // The table of contents is treated as HTML already; the other columns are converted from
      // Markdown first, so the sanitiser sees their tags. The string_view makes this a comparison
      // of text, not of pointers.
      const bool markdown = std::string_view(column) != "Table des matières";
      // The cleaned text is thrown away; only the list of removed items is used, and the table
      // stays as it was.
      core::sanitize_html(markdown ? md_to_html(cell) : raw, &removed);
      if (removed.empty()) continue;
      std::string list;
      for (const auto& what : removed) list += (list.empty() ? "" : ", ") + what;
      // One issue per cell, with all its removed items joined by commas.
      c.add(SEVERITY_WARNING, "HTML_REMOVED", entity, row_label(t, r), column,
            "Contenu retire a la publication (non sur pour les lecteurs) : " + list + ".");
    }
  }
}

// Runs the checks one after the other on a single report. Blocking issues do not stop the run, so
// the caller gets all findings at once and decides what to do with them.
ValidationReport validate_site_data(const ValidationInputs& in) {
  ValidationReport report;
  Checks c(report);
  // Declared here so that the reference below stays valid until the end when no configuration is
  // given.
  const SiteConfig defaults;
  const SiteConfig& cfg = in.cfg ? *in.cfg : defaults;
  // The explicit return type matters: with plain auto the lambda would copy a whole table on each
  // call.
  auto table = [](const core::Table* t) -> const core::Table& { return t ? *t : EMPTY; };

  if (in.out_dir) check_output_folder(c, *in.out_dir);
  check_books(c, table(in.books), table(in.collections), table(in.revues), in.out_dir, in.covers_dir);
  check_output_targets(c, table(in.pages), table(in.collections), table(in.revues));
  check_news(c, table(in.actualites));
  check_rich_texts(c, "book", table(in.books), {"Description longue", "Description courte", "Table des matières"});
  check_rich_texts(c, "page", table(in.pages), {"content_md"});
  check_rich_texts(c, "collection", table(in.collections), {"description_md"});
  check_rich_texts(c, "revue", table(in.revues), {"description_md"});
  // Asset paths depend on the workbook's folder, so without its path they cannot be checked.
  if (in.excel_path) check_declared_assets(c, cfg, *in.excel_path);
  check_site_url(c, cfg);
  return report;
}

}  // namespace fendril
