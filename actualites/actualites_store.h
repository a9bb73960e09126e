#pragma once
// The news editor's access to the ACTUS sheet of the publisher's workbook: news items read from and
// written to their rows, the catalogue looked up by ISBN, news images placed where the site
// generator finds them, and the workbook saved safely (lock check, one backup per opening, a
// flushed temporary file, one rename). Only the mapped cells of the ACTUS sheet ever change.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cell.h"
#include "core/file_ops.h"

namespace xlsx {
class WorkbookEditor;
class SheetEditor;
}  // namespace xlsx

namespace actualites {

struct Actu {
  std::optional<std::size_t> row;
  std::string title;
  std::string text;
  std::optional<core::Date> date;
  std::string date_raw;
  bool is_active = true;
  std::string id13;
  std::string link;
  std::string image;
  bool operator==(const Actu&) const = default;
};

struct Book {
  std::string id13, title, slug, cover_file;
};

struct Issue {
  std::string message;
  bool confirmable = false;
};

// The message is French and shown to the user as it stands.
class ActuError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WorkbookLockedError : public ActuError {
 public:
  WorkbookLockedError();
};

// A date the user typed that cannot be read; the message says which format to use.
class DateValueError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

inline const std::vector<std::string> ACTUS_SHEET_NAMES = {"actualites", "actus", "news"};
// The seven fields, in the order the missing-columns message names them.
inline const std::vector<std::string> FIELD_ORDER = {"title", "text", "date", "image", "is_active", "id13", "link"};
extern const std::map<std::string, std::vector<std::string>> FIELD_ALIASES;
inline const std::vector<std::string> ALLOWED_IMAGE_EXTS = {".jpeg", ".jpg", ".png", ".webp"};
inline constexpr std::string_view IMAGES_DIRNAME = "assets/actu";
inline constexpr std::string_view LEGACY_IMAGES_DIRNAME = "actu";
inline const std::vector<std::string> ACTIVE_WORDS = {"y", "1.0", "true", "x", "oui", "vrai", "1", "yes"};
inline constexpr std::string_view DATE_FORMAT = "DD/MM/YYYY";
inline constexpr std::string_view TEXT_FORMAT = "@";

std::string _slug(std::string_view s);
std::string normalize_id13(const core::Cell& v);
// Throws DateValueError with the French message.
std::optional<core::Date> parse_date_fr(std::string_view s);
std::string format_date_fr(const std::optional<core::Date>& d);
// The message of parse_date_fr for that text.
std::string date_error_message(std::string_view s);

enum class ConflictChoice { Replace, Keep, Cancel };
// Asked with the file name when an image of that name is already in the image folder.
using OnConflict = std::function<ConflictChoice(const std::string& name)>;

class ActualitesStore {
 public:
  // Throws ActuError (missing file, not a workbook, no news sheet, missing columns).
  // File operations go through `ops`, so a test can make one of them fail.
  explicit ActualitesStore(std::filesystem::path path, core::FileOps& ops = core::real_file_ops());
  ~ActualitesStore();
  ActualitesStore(const ActualitesStore&) = delete;
  ActualitesStore& operator=(const ActualitesStore&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::string& sheet_name() const { return sheet_name_; }
  const std::map<std::string, std::size_t>& cols() const { return cols_; }

  std::vector<Actu> list_actus() const;
  std::size_t first_empty_row() const;
  // In memory only; sets actu.row and returns it.
  std::size_t save_actu(Actu& actu);
  // In memory only.
  void set_active(std::size_t row, bool active);
  // Throws WorkbookLockedError, or ActuError when the file cannot be written for another reason.
  void save_workbook();

  const std::map<std::string, Book>& books();
  std::pair<std::string, std::optional<Book>> lookup_isbn(const core::Cell& raw);
  std::filesystem::path images_dir() const;
  std::optional<std::filesystem::path> resolve_image(std::string_view img) const;
  // Throws ActuError; nothing when the user cancelled.
  std::optional<std::string> import_image(const std::filesystem::path& src, const OnConflict& on_conflict);
  std::optional<std::filesystem::path> find_cover_source(std::string_view cover_file) const;
  std::optional<std::string> use_cover(std::string_view cover_file, const OnConflict& on_conflict);
  std::vector<Issue> validate(const Actu& actu);

  // The backup made by this store's first save, if any.
  const std::optional<std::filesystem::path>& backup_path() const { return backup_; }

 private:
  void open_workbook();
  xlsx::SheetEditor& ws() const;
  const core::Cell& cell(std::size_t row, const std::string& field) const;
  void make_backup();

  std::filesystem::path path_;
  core::FileOps& ops_;
  std::unique_ptr<xlsx::WorkbookEditor> wb_;
  std::string sheet_name_;
  std::map<std::string, std::size_t> cols_;
  bool _backup_done = false;
  std::optional<std::filesystem::path> backup_;
  std::optional<std::map<std::string, Book>> _books;
};

}  // namespace actualites
