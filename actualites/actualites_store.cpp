/*
 * Loads a news workbook, maps its columns to fields, and lets items be listed, edited in memory
 * and written back. The constructor finds the news sheet and its field columns, and the row
 * methods rely on that map being complete. save_actu and set_active touch only the open workbook;
 * save_workbook puts the changes on disk, after a backup the first time. Catalogue lookups share
 * one cached map, while image lookups search folders beside the workbook. Workbook and file errors
 * caught here are rethrown as ActuError.
 */
#include "actualites/actualites_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <system_error>

#include "core/numbers.h"
#include "core/os.h"
#include "core/paths.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "xlsx/workbook_editor.h"

namespace actualites {

namespace fs = std::filesystem;
namespace uni = core::unicode;

// Accepted header spellings for each field, compared with the slug of the header cell. No alias
// stands under two fields, so one column can serve only one field; keep it so when adding
// spellings.
const std::map<std::string, std::vector<std::string>> FIELD_ALIASES = {
    {"title", {"titre", "title"}},
    {"text", {"text", "contenu", "resume", "texte", "content", "description"}},
    {"date", {"date-publication", "date", "date_publication", "datepub"}},
    {"image", {"cover-file", "image_file", "cover_file", "image-file", "visuel", "image"}},
    {"is_active", {"active", "is-active", "is_active", "is_published", "actif"}},
    {"id13", {"isbn", "gtin", "book_id13", "isbn-13", "ean13", "isbn13", "ean-13", "id13"}},
    {"link", {"lien_externe", "lien", "url", "lien-externe", "link"}},
};

namespace {

const std::string LOCKED_MESSAGE = "Fermez le classeur dans Excel avant de l'enregistrer.";

std::string file_name(const fs::path& p) { return p.filename().string(); }

// White space alone counts as blank, but a number does not, not even 0.
bool is_blank(const core::Cell& c) {
  return c.is_missing() || (c.is_text() && uni::trim(c.as_text()).empty());
}

// The last component of a stored name, backslashes read as separators.
constexpr auto& last_component = core::last_path_component;

// The error_code overload makes an unreadable path count as absent instead of throwing.
bool is_existing_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// "~$" + the file name: the spreadsheet program's mark that it has the workbook open.
fs::path lock_file_of(const fs::path& workbook) {
  return workbook.parent_path() / ("~$" + workbook.filename().string());
}

// Keeps the folder and the extension: "actus.xlsx" with ".tmp-actus" gives "actus.tmp-actus.xlsx"
// beside the workbook.
fs::path sibling(const fs::path& workbook, const std::string& infix) {
  return workbook.parent_path() / (workbook.stem().string() + infix + workbook.extension().string());
}

// True only when no write bit is set for owner, group or others. If the status cannot be read the
// answer is false, and the save goes on to meet the real error.
bool is_read_only(const fs::path& p) {
  std::error_code ec;
  fs::perms perms = fs::status(p, ec).permissions();
  return !ec && (perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none;
}

// The error codes that save_workbook reports as a locked workbook rather than as a general write
// failure.
bool is_permission_error(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
         ec == std::errc::read_only_file_system || ec == std::errc::text_file_busy;
}

}  // namespace

WorkbookLockedError::WorkbookLockedError() : ActuError(LOCKED_MESSAGE) {}

std::string _slug(std::string_view s) { return uni::ascii_slug(s); }

// Reduces a cell to 13 digits, or to an empty string when it does not hold exactly 13. Spaces and
// hyphens are dropped: "978-2-07-036002-4" gives "9782070360024". The check digit is not verified.
std::string normalize_id13(const core::Cell& v) {
  std::string s = uni::trim(v.text_form());
  if (s.empty()) return {};
  // A number shown in exponent form is written out in full first: "9.782070360024e+12" becomes
  // "9782070360024". Filtering it directly would mix the digits of the exponent into the result.
  if (uni::to_lower(s).find("e+") != std::string::npos)
    if (auto f = core::parse_double(s); f && std::isfinite(*f)) s = core::format_fixed(std::trunc(*f), 0);
  // A trailing ".0" must go before the digit filter, or its zero would make "9782070360024.0" a
  // 14-digit string and have it refused.
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  std::string digits;
  for (char c : s)
    if (c >= '0' && c <= '9') digits += c;
  return digits.size() == 13 ? digits : std::string();
}

std::string date_error_message(std::string_view s) {
  return "La date « " + std::string(s) + " » n'est pas valide. Utilisez le format JJ/MM/AAAA (ex. 31/12/2026).";
}

namespace {

// Day, month and year in the given order of fields; one or two digits for day and month, four for the year.
std::optional<core::Date> read_date(std::string_view s, char separator, bool year_first) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The loop runs one step past the end so that the last part is closed too. A trailing separator
  // thus yields an empty part, which the length check refuses.
  for (std::size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == separator) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  if (parts.size() != 3) return std::nullopt;
  // Accepts plain digits only, so signs and inner spaces are refused. The length limit of at most
  // four digits also rules out overflow.
  auto number = [](std::string_view p, std::size_t min, std::size_t max) -> std::optional<int> {
    if (p.size() < min || p.size() > max) return std::nullopt;
    int v = 0;
    for (char c : p) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  auto y = number(parts[year_first ? 0 : 2], 4, 4);
  auto m = number(parts[1], 1, 2);
  auto d = number(parts[year_first ? 2 : 0], 1, 2);
  // The order matters: the month is known to be 1 to 12 before days_in_month is asked. For
  // 29/02/2025 the limit is 28, so the date is refused.
  if (!y || !m || !d || *y < 1 || *m < 1 || *m > 12 || *d < 1 || *d > core::days_in_month(*y, *m)) return std::nullopt;
  return core::Date{*y, *m, *d};
}

}  // namespace

// Empty text means no date and gives nullopt, while text that cannot be read throws
// DateValueError; callers must tell the two apart.
std::optional<core::Date> parse_date_fr(std::string_view text) {
  std::string s = uni::trim(text);
  if (s.empty()) return std::nullopt;
  // The four-digit rule for the year keeps the two hyphen forms apart: "2026-12-31" fails day
  // first, because "31" is no year, and is then read year first.
  if (auto d = read_date(s, '/', false)) return d;
  if (auto d = read_date(s, '-', false)) return d;
  if (auto d = read_date(s, '-', true)) return d;
  throw DateValueError(date_error_message(s));
}

std::string format_date_fr(const std::optional<core::Date>& d) {
  return d ? fmt::format("{:02}/{:02}/{:04}", d->day, d->month, d->year) : std::string();
}

// --- Opening

ActualitesStore::ActualitesStore(fs::path path, core::FileOps& ops) : path_(std::move(path)), ops_(ops) {
  // The error_code only keeps exists() from throwing; a path that cannot be examined is reported
  // as not found.
  std::error_code ec;
  if (!fs::exists(path_, ec)) throw ActuError("Le classeur " + file_name(path_) + " est introuvable.");
  open_workbook();
  sheet_name_.clear();
  // The first sheet in workbook order whose slug is an accepted name is used, and later matches
  // are ignored.
  for (const auto& name : wb_->sheet_names())
    if (std::find(ACTUS_SHEET_NAMES.begin(), ACTUS_SHEET_NAMES.end(), _slug(name)) != ACTUS_SHEET_NAMES.end()) {
      sheet_name_ = name;
      break;
    }
  if (sheet_name_.empty())
    throw ActuError("Ce classeur ne contient pas de feuille « ACTUS ».\nVérifiez que vous avez ouvert le bon fichier.");
  xlsx::SheetEditor& sheet = ws();
  // Row 1 holds the headers. The leftmost matching column wins for each field, so a second column
  // with an equivalent header is neither read nor written.
  for (std::size_t column = 1; column <= sheet.last_column(1); ++column) {
    const core::Cell& header = sheet.value(1, column);
    if (is_blank(header)) continue;
    std::string slug = _slug(header.text_form());
    for (const auto& field : FIELD_ORDER) {
      const auto& aliases = FIELD_ALIASES.at(field);
      if (!cols_.count(field) && std::find(aliases.begin(), aliases.end(), slug) != aliases.end()) cols_[field] = column;
    }
  }
  // Every missing field is gathered before throwing, so the user sees them all in one message.
  // Past this point cols_.at() can rely on each field of FIELD_ORDER.
  std::string missing;
  for (const auto& field : FIELD_ORDER)
    if (!cols_.count(field)) missing += (missing.empty() ? "" : ", ") + field;
  if (!missing.empty())
    throw ActuError("La feuille ACTUS ne contient pas toutes les colonnes attendues (manquantes : " + missing +
                    ").\nNe renommez pas les en-têtes de la première ligne.");
}

ActualitesStore::~ActualitesStore() = default;

void ActualitesStore::open_workbook() {
  try {
    // The new editor is built before the assignment, so a failed opening leaves the previous wb_
    // in place.
    wb_ = std::make_unique<xlsx::WorkbookEditor>(path_);
  } catch (const xlsx::WorkbookError& e) {
    throw ActuError(e.what());
  }
}

// Looks the sheet up by name on each call, because save_workbook replaces wb_. Do not keep a
// reference from here or from cell() across a save.
xlsx::SheetEditor& ActualitesStore::ws() const {
  try {
    return wb_->sheet(sheet_name_);
  } catch (const xlsx::WorkbookError& e) {
    throw ActuError(e.what());
  }
}

// The field must be a key of cols_; an unknown name throws std::out_of_range, not ActuError.
const core::Cell& ActualitesStore::cell(std::size_t row, const std::string& field) const {
  return ws().value(row, cols_.at(field));
}

// --- Reading

std::vector<Actu> ActualitesStore::list_actus() const {
  std::vector<Actu> actus;
  std::size_t last = ws().last_row();
  // Data starts under the header row. Blank rows are skipped but not closed up, so a.row stays the
  // true sheet row that later edits need.
  for (std::size_t row = 2; row <= last; ++row) {
    bool any = false;
    for (const auto& field : FIELD_ORDER) any = any || !is_blank(cell(row, field));
    if (!any) continue;
    Actu a;
    a.row = row;
    a.title = uni::trim(cell(row, "title").text_form());
    // The body keeps its outer white space, unlike the title, link and image, which are trimmed.
    a.text = cell(row, "text").text_form();
    a.link = uni::trim(cell(row, "link").text_form());
    a.image = uni::trim(cell(row, "image").text_form());
    a.id13 = normalize_id13(cell(row, "id13"));
    const core::Cell& date = cell(row, "date");
    // Real date cells are taken directly, a date-time losing its time of day. Other non-blank
    // content is parsed as text, and on failure goes to date_raw so that the user can see and
    // correct it.
    if (date.kind() == core::Cell::Kind::DateTime) {
      a.date = date.as_datetime().date();
    } else if (date.kind() == core::Cell::Kind::Date) {
      a.date = date.as_date();
    } else if (!is_blank(date)) {
      std::string text = uni::trim(date.text_form());
      try {
        a.date = parse_date_fr(text);
      } catch (const DateValueError&) {
        a.date_raw = text;
      }
    }
    const core::Cell& active = cell(row, "is_active");
    // A blank cell leaves the default of Actu untouched; any other content makes the item active
    // only if its lower-case form is in ACTIVE_WORDS.
    if (!is_blank(active)) {
      std::string word = uni::to_lower(uni::trim(active.text_form()));
      a.is_active = std::find(ACTIVE_WORDS.begin(), ACTIVE_WORDS.end(), word) != ACTIVE_WORDS.end();
    }
    actus.push_back(std::move(a));
  }
  return actus;
}

// Returns the row after the last one with content and does not fill gaps: with rows 2, 3 and 5 in
// use the result is 6, and for a sheet with headers only it is 2.
std::size_t ActualitesStore::first_empty_row() const {
  std::size_t last_data = 1;
  std::size_t last = ws().last_row();
  for (std::size_t row = 2; row <= last; ++row)
    for (const auto& field : FIELD_ORDER) {
      const core::Cell& c = cell(row, field);
      // Stricter than is_blank: a cell holding only spaces counts as content here, so a new item
      // does not overwrite it even though list_actus passes over such a row.
      if (!c.is_missing() && !(c.is_text() && c.as_text().empty())) last_data = row;
    }
  return last_data + 1;
}

// --- Writing in memory

std::size_t ActualitesStore::save_actu(Actu& actu) {
  // Writes the item into the open workbook only; save_workbook must follow to put it on disk. An
  // item without a row is appended, otherwise its own row is overwritten.
  xlsx::SheetEditor& sheet = ws();
  bool is_new = !actu.row.has_value();
  std::size_t row = is_new ? first_empty_row() : *actu.row;
  // A new row takes the look of the one above; a failure to read a style keeps the default one.
  auto style_of = [&](const std::string& field) -> std::size_t {
    std::size_t column = cols_.at(field);
    // Row 2 has only the header above it, so a first item takes style 0 instead of the header's
    // look.
    return is_new ? (row > 2 ? sheet.style(row - 1, column) : 0) : sheet.style(row, column);
  };
  // An empty string becomes a missing cell rather than an empty text, so clearing a field really
  // empties it.
  auto text_cell = [](const std::string& s) { return s.empty() ? core::Cell() : core::Cell::text(s); };
  try {
    xlsx::StylesEditor& styles = wb_->styles();
    sheet.set(row, cols_.at("title"), text_cell(actu.title), style_of("title"));
    sheet.set(row, cols_.at("text"), text_cell(actu.text), style_of("text"));
    sheet.set(row, cols_.at("link"), text_cell(actu.link), style_of("link"));
    // Only the file name is stored, without the folders of a chosen path; validate looks the image
    // up by the same last component.
    sheet.set(row, cols_.at("image"), text_cell(last_component(actu.image)), style_of("image"));
    sheet.set(row, cols_.at("is_active"), core::Cell::integer(actu.is_active ? 1 : 0), style_of("is_active"));
    // The ISBN is written as text with a text format, so it is not stored as a number. The other
    // style settings come from style_of.
    sheet.set(row, cols_.at("id13"), text_cell(actu.id13), styles.with_number_format(style_of("id13"), TEXT_FORMAT));
    // Without a parsed date the cell is emptied; date_raw is not written back, and validate raises
    // an issue while it is set.
    if (actu.date)
      sheet.set(row, cols_.at("date"), core::Cell::date(*actu.date),
                styles.with_number_format(style_of("date"), DATE_FORMAT));
    else
      sheet.set(row, cols_.at("date"), core::Cell(), style_of("date"));
  } catch (const xlsx::WorkbookError& e) {
    throw ActuError(e.what());
  }
  // Set only once all cells are written, so a caught workbook error leaves a new item still marked
  // as new. Afterwards, saving the same object again updates this row.
  actu.row = row;
  return row;
}

void ActualitesStore::set_active(std::size_t row, bool active) {
  std::size_t column = cols_.at("is_active");
  // Passes the cell's present style back in, so only the value changes. As with save_actu, the
  // file itself is not touched.
  ws().set(row, column, core::Cell::integer(active ? 1 : 0), ws().style(row, column));
}

// --- Saving

void ActualitesStore::make_backup() {
  const std::tm local = core::os::local_time();
  char stamp[32];
  // The stamp takes 15 characters and a terminator, well within the buffer.
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  fs::path backup = sibling(path_, std::string(".sauvegarde-") + stamp);
  // Two openings within one second must not overwrite the first backup, which holds the original.
  for (int n = 2; ops_.exists(backup); ++n) backup = sibling(path_, fmt::format(".sauvegarde-{}-{}", stamp, n));
  ops_.copy_file(path_, backup);
  // Recorded only after the copy has succeeded; if it throws, the next save tries the backup
  // again.
  backup_ = backup;
  _backup_done = true;
}

// Writes the open workbook to disk by way of a temporary file beside it, then reopens the result.
// A lock file or a read-only workbook stops the save before anything is written.
void ActualitesStore::save_workbook() {
  if (ops_.exists(lock_file_of(path_)) || is_read_only(path_)) throw WorkbookLockedError();
  fs::path temp = sibling(path_, ".tmp-actus");
  // Swallows its own file errors, so a failed clean-up cannot hide the error that is being
  // reported.
  auto remove_temp = [&] {
    try {
      ops_.remove(temp);
    } catch (const fs::filesystem_error&) {
    }
  };
  try {
    // The bytes are produced first, so a workbook that cannot be packaged creates no backup. The
    // backup must then precede the replacement, since it copies the file still on disk.
    std::string bytes = wb_->package_bytes();
    if (!_backup_done) make_backup();
    remove_temp();  // a stale one from an interrupted save
    xlsx::write_and_replace(bytes, temp, path_, ops_);
  } catch (const fs::filesystem_error& e) {
    remove_temp();
    // A refusal by the system is shown as the "close the workbook" message; other causes keep the
    // system's own text.
    if (is_permission_error(e.code())) throw WorkbookLockedError();
    throw ActuError(fmt::format("Le classeur {} n'a pas pu être enregistré : {}.", file_name(path_), e.code().message()));
  } catch (const xlsx::WorkbookError& e) {
    remove_temp();
    throw ActuError(e.what());
  }
  // Later saves start from the file just written.
  auto cols = cols_;
  open_workbook();
  cols_ = std::move(cols);
}

// --- Catalogue

const std::map<std::string, Book>& ActualitesStore::books() {
  // The catalogue is read once per store. save_workbook does not clear this cache, so later
  // changes to the catalogue sheet are not seen here.
  if (_books) return *_books;
  _books.emplace();
  const xlsx::Workbook& reader = wb_->reader();
  try {
    for (const auto& name : reader.sheet_names()) {
      if (_slug(name) == "config") continue;
      core::Table header = reader.read_sheet(name, 0);
      // emplace ignores a key already present, which is what makes the first of two columns with
      // the same slug win.
      std::map<std::string, std::string> by_slug;  // header slug -> column name, first wins
      for (const auto& column : header.columns()) by_slug.emplace(_slug(column), column);
      // A sheet counts as the catalogue only if it has both an ISBN and a title column; its name
      // plays no part beyond the "config" exclusion.
      if (!by_slug.count("id13") || !by_slug.count("titre-norm")) continue;
      core::Table table = reader.read_sheet(name);
      auto column = [&](const char* slug) { return by_slug.count(slug) ? table.column_index(by_slug[slug]) : std::nullopt; };
      auto id13 = column("id13"), title = column("titre-norm"), slug = column("slug"), cover = column("cover-file");
      // An optional column that the sheet lacks gives empty text, so a Book may have no slug or no
      // cover file.
      auto text = [&](std::size_t row, std::optional<std::size_t> c) {
        return c ? uni::trim(table.at(row, *c).text_form()) : std::string();
      };
      for (std::size_t row = 0; row < table.row_count(); ++row) {
        // Keys are normalized like the items' ISBNs, so both sides compare as 13 digits. Rows
        // without a usable ISBN are skipped, and for a repeated ISBN the last row replaces the
        // earlier ones.
        std::string key = normalize_id13(table.at(row, *id13));
        if (key.empty()) continue;
        (*_books)[key] = Book{key, text(row, title), text(row, slug), text(row, cover)};
      }
      // Only the first suitable sheet is used; books on later sheets are not added.
      break;
    }
  } catch (const xlsx::WorkbookError& e) {
    throw ActuError(e.what());
  }
  return *_books;
}

// Three outcomes: an empty string for an invalid ISBN, the ISBN without a book when the catalogue
// lacks it, or both. The Book is returned as a copy, separate from the cache.
std::pair<std::string, std::optional<Book>> ActualitesStore::lookup_isbn(const core::Cell& raw) {
  std::string isbn = normalize_id13(raw);
  if (isbn.empty()) return {"", std::nullopt};
  const auto& map = books();
  auto it = map.find(isbn);
  return {isbn, it == map.end() ? std::nullopt : std::optional<Book>(it->second)};
}

// --- Images

fs::path ActualitesStore::images_dir() const { return path_.parent_path() / std::string(IMAGES_DIRNAME); }

// Returns the first existing file, so the order of folders decides between images of the same
// name. In assets/actu the stored relative path is tried before the bare name: "2026\salon.jpg" is
// looked up as "2026/salon.jpg", then "salon.jpg".
std::optional<fs::path> ActualitesStore::resolve_image(std::string_view img) const {
  if (img.empty()) return std::nullopt;
  std::string rel(img);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  rel = uni::trim(rel);
  if (rel.empty()) return std::nullopt;
  std::string name = last_component(rel);
  fs::path dir = path_.parent_path();
  for (const fs::path& candidate : {dir / "assets" / "actu" / rel, dir / "assets" / "actu" / name, dir / rel,
                                    dir / "assets" / rel, dir / std::string(LEGACY_IMAGES_DIRNAME) / rel,
                                    dir / "images" / rel, dir / name, dir / "assets" / name})
    if (is_existing_file(candidate)) return candidate;
  return std::nullopt;
}

// Copies a chosen image into the news folder and returns the name to store in the item. nullopt
// means that the user cancelled, while failures throw ActuError.
std::optional<std::string> ActualitesStore::import_image(const fs::path& src, const OnConflict& on_conflict) {
  std::string name = file_name(src);
  if (!is_existing_file(src)) throw ActuError("Le fichier " + name + " est introuvable.");
  // The extension is lowered for the comparison only, so "Photo.JPG" is checked as ".jpg" but
  // keeps its own name.
  std::string ext = core::ascii_lower(src.extension().string());
  if (std::find(ALLOWED_IMAGE_EXTS.begin(), ALLOWED_IMAGE_EXTS.end(), ext) == ALLOWED_IMAGE_EXTS.end()) {
    // Sorts a copy, so the message lists the formats in a steady order and the shared list stays
    // as it is.
    std::vector<std::string> sorted = ALLOWED_IMAGE_EXTS;
    std::sort(sorted.begin(), sorted.end());
    std::string list;
    for (const auto& e : sorted) list += (list.empty() ? "" : ", ") + e;
    throw ActuError("Le format de " + name + " n'est pas pris en charge par le site.\nFormats acceptés : " + list + ".");
  }
  try {
    ops_.create_directories(images_dir());
    fs::path dest = images_dir() / name;
    if (ops_.exists(dest)) {
      std::error_code ec;
      // The chosen file may already be the one in the news folder; then there is nothing to copy
      // and no question to ask. If the comparison itself fails, the user is asked.
      if (fs::equivalent(src, dest, ec)) return name;
      switch (on_conflict(name)) {
        // Keep returns the name, so the item will refer to the file already there, while Cancel
        // gives nullopt and leaves the choice of image to the caller.
        case ConflictChoice::Cancel: return std::nullopt;
        case ConflictChoice::Keep: return name;
        case ConflictChoice::Replace: break;
      }
    }
    ops_.copy_file(src, dest);
  } catch (const fs::filesystem_error& e) {
    throw ActuError(fmt::format("L'image {} n'a pas pu être copiée dans {} : {}.", name, images_dir().string(),
                                e.code().message()));
  }
  return name;
}

// Searches for a cover by bare file name, the covers folder first and dist/covers last. Any
// folders in the catalogue's value are ignored.
std::optional<fs::path> ActualitesStore::find_cover_source(std::string_view cover_file) const {
  if (cover_file.empty()) return std::nullopt;
  std::string name = last_component(cover_file);
  if (name.empty()) return std::nullopt;
  fs::path dir = path_.parent_path();
  for (const fs::path& candidate : {dir / "covers" / name, dir / "assets" / "actu" / name, dir / "actu" / name,
                                    dir / "assets" / name, dir / "images" / name, dir / name,
                                    dir / "dist" / "covers" / name})
    if (is_existing_file(candidate)) return candidate;
  return std::nullopt;
}

std::optional<std::string> ActualitesStore::use_cover(std::string_view cover_file, const OnConflict& on_conflict) {
  if (cover_file.empty()) throw ActuError("Ce livre n'a pas de couverture renseignée dans le catalogue.");
  std::string name = last_component(cover_file);
  // An image that resolve_image already finds is used where it lies, without a copy or a conflict
  // question.
  if (resolve_image(name)) return name;
  auto found = find_cover_source(cover_file);
  if (!found)
    throw ActuError("La couverture " + name +
                    " n'a pas été trouvée sur cet ordinateur.\nUtilisez « Choisir une image… » pour sélectionner le "
                    "fichier.");
  return import_image(*found, on_conflict);
}

// --- Validation

std::vector<Issue> ActualitesStore::validate(const Actu& actu) {
  // Gathers all issues instead of stopping at the first. The user may confirm an ISBN missing from
  // the catalogue, which is why that issue carries true.
  std::vector<Issue> issues;
  if (uni::trim(actu.title).empty() && uni::trim(actu.text).empty())
    issues.push_back({"Renseignez au moins un titre ou un texte pour cette actualité."});
  if (!actu.date_raw.empty()) issues.push_back({date_error_message(uni::trim(actu.date_raw))});
  if (!actu.id13.empty()) {
    bool digits = actu.id13.size() == 13 && std::all_of(actu.id13.begin(), actu.id13.end(), [](char c) {
                    return c >= '0' && c <= '9';
                  });
    // The form is checked first, so the catalogue is read only for an ISBN of 13 digits; that
    // first read can throw ActuError.
    if (!digits)
      issues.push_back({"L'ISBN « " + actu.id13 + " » doit comporter exactement 13 chiffres."});
    else if (!books().count(actu.id13))
      issues.push_back({"L'ISBN " + actu.id13 +
                            " n'existe pas dans le catalogue (Master_Site).\nVoulez-vous enregistrer quand même ?",
                        true});
  }
  if (!actu.image.empty() && !resolve_image(last_component(actu.image))) {
    std::string name = last_component(actu.image);
    issues.push_back({"L'image « " + name + " » n'a pas été trouvée.\nChoisissez son fichier avant d'enregistrer "
                      "l'actualité."});
  }
  if (!actu.link.empty()) {
    // Trimming and lowering serve the test alone; the message shows the link as entered. A link
    // made only of spaces is not empty and so raises this issue.
    std::string link = core::ascii_lower(uni::trim(actu.link));
    if (link.rfind("http://", 0) != 0 && link.rfind("https://", 0) != 0)
      issues.push_back({"Le lien doit commencer par http:// ou https://\n(valeur actuelle : " + actu.link + ")"});
  }
  return issues;
}

}  // namespace actualites
