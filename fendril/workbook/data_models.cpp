/*
 * Gives access to the settings of SiteConfig by name and fills them from a key/value sheet. One
 * table ties each setting name to a pointer to its member; fields, get and set all work from it,
 * so they cannot disagree on names or kinds. load_config first gathers the rows in KeyValues,
 * settles aliases there, copies the known keys into the record, and finally adjusts the mail body
 * and asset paths. That order matters, since the last steps must see the values after aliases are
 * resolved.
 */
#include "fendril/workbook/data_models.h"

#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "core/numbers.h"
#include "core/unicode.h"
#include "core/url.h"
#include "fendril/workbook/utils.h"

namespace fendril {

namespace {

using Member = std::variant<std::string SiteConfig::*, int SiteConfig::*, bool SiteConfig::*>;

// The name points to a string literal, which lives as long as the program, so the lookup index can
// hold views of it without copying.
struct FieldSlot {
  const char* name;
  Member member;
};

// The one list of fields: names, kinds and order all come from it.
const std::vector<FieldSlot>& slots() {
  // A setting added to SiteConfig needs a row here, or load_config, get and set will not know it.
  // The vector is built once and must not change afterwards, because find_slot keeps pointers to
  // its elements.
  static const std::vector<FieldSlot> table = {
      {"site_title", &SiteConfig::site_title},
      {"site_subtitle", &SiteConfig::site_subtitle},
      {"site_url", &SiteConfig::site_url},
      {"site_description", &SiteConfig::site_description},
      {"social_image", &SiteConfig::social_image},
      {"accent_color", &SiteConfig::accent_color},
      {"header_bg", &SiteConfig::header_bg},
      {"logo_left", &SiteConfig::logo_left},
      {"logo_right", &SiteConfig::logo_right},
      {"logo_left_link", &SiteConfig::logo_left_link},
      {"logo_right_link", &SiteConfig::logo_right_link},
      {"logo_height", &SiteConfig::logo_height},
      {"favicon", &SiteConfig::favicon},
      {"contact_email", &SiteConfig::contact_email},
      {"footer_text", &SiteConfig::footer_text},
      {"footer_copyright", &SiteConfig::footer_copyright},
      {"footer_conceptor", &SiteConfig::footer_conceptor},
      {"footer_legal", &SiteConfig::footer_legal},
      {"footer_logo", &SiteConfig::footer_logo},
      {"footer_logo_alt", &SiteConfig::footer_logo_alt},
      {"footer_logo_href", &SiteConfig::footer_logo_href},
      {"books_sheet", &SiteConfig::books_sheet},
      {"pages_sheet", &SiteConfig::pages_sheet},
      {"collections_sheet", &SiteConfig::collections_sheet},
      {"revues_sheet", &SiteConfig::revues_sheet},
      {"contacts_sheet", &SiteConfig::contacts_sheet},
      {"config_sheet", &SiteConfig::config_sheet},
      {"home_feature_count", &SiteConfig::home_feature_count},
      {"new_titles_count", &SiteConfig::new_titles_count},
      {"new_months", &SiteConfig::new_months},
      {"show_price", &SiteConfig::show_price},
      {"show_availability", &SiteConfig::show_availability},
      {"order_mode", &SiteConfig::order_mode},
      {"order_pdf_filename", &SiteConfig::order_pdf_filename},
      {"order_url_template", &SiteConfig::order_url_template},
      {"order_mail_subject", &SiteConfig::order_mail_subject},
      {"order_mail_body", &SiteConfig::order_mail_body},
      {"menu_label_presentation", &SiteConfig::menu_label_presentation},
      {"menu_label_soumettre", &SiteConfig::menu_label_soumettre},
      {"menu_label_a_paraitre", &SiteConfig::menu_label_a_paraitre},
      {"menu_label_catalogue", &SiteConfig::menu_label_catalogue},
      {"menu_label_revues", &SiteConfig::menu_label_revues},
      {"menu_label_collections", &SiteConfig::menu_label_collections},
      {"menu_label_open_access", &SiteConfig::menu_label_open_access},
      {"menu_label_commandes", &SiteConfig::menu_label_commandes},
      {"menu_label_actualites", &SiteConfig::menu_label_actualites},
      {"social_intro", &SiteConfig::social_intro},
      {"social_1_name", &SiteConfig::social_1_name},
      {"social_1_url", &SiteConfig::social_1_url},
      {"social_1_icon", &SiteConfig::social_1_icon},
      {"social_2_name", &SiteConfig::social_2_name},
      {"social_2_url", &SiteConfig::social_2_url},
      {"social_2_icon", &SiteConfig::social_2_icon},
      {"social_3_name", &SiteConfig::social_3_name},
      {"social_3_url", &SiteConfig::social_3_url},
      {"social_3_icon", &SiteConfig::social_3_icon},
      {"social_4_name", &SiteConfig::social_4_name},
      {"social_4_url", &SiteConfig::social_4_url},
      {"social_4_icon", &SiteConfig::social_4_icon},
      {"social_5_name", &SiteConfig::social_5_name},
      {"social_5_url", &SiteConfig::social_5_url},
      {"social_5_icon", &SiteConfig::social_5_icon},
      {"social_6_name", &SiteConfig::social_6_name},
      {"social_6_url", &SiteConfig::social_6_url},
      {"social_6_icon", &SiteConfig::social_6_icon},
      {"ftp_host", &SiteConfig::ftp_host},
      {"ftp_user", &SiteConfig::ftp_user},
      {"ftp_password", &SiteConfig::ftp_password},
      {"ftp_remote_dir", &SiteConfig::ftp_remote_dir},
      {"ftp_port", &SiteConfig::ftp_port},
      {"ftp_tls", &SiteConfig::ftp_tls},
      {"ftp_passive", &SiteConfig::ftp_passive},
      {"ftp_clean", &SiteConfig::ftp_clean},
      {"bookseller_decitre_host", &SiteConfig::bookseller_decitre_host},
      {"bookseller_fnac_host", &SiteConfig::bookseller_fnac_host},
      {"bookseller_placedeslibraires_host", &SiteConfig::bookseller_placedeslibraires_host},
      {"bookseller_cultura_host", &SiteConfig::bookseller_cultura_host},
      {"bookseller_lcdpu_host", &SiteConfig::bookseller_lcdpu_host},
      {"openedition_collection_url", &SiteConfig::openedition_collection_url},
  };
  return table;
}

const FieldSlot* find_slot(std::string_view name) {
  // Built on the first call and only read afterwards; C++ guarantees that this initialisation runs
  // once even with several threads.
  static const std::unordered_map<std::string_view, const FieldSlot*> index = [] {
    std::unordered_map<std::string_view, const FieldSlot*> m;
    for (const FieldSlot& s : slots()) m.emplace(s.name, &s);
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

// The variant's alternatives are in the order of ConfigFieldKind.
ConfigFieldKind kind_of(const Member& member) { return static_cast<ConfigFieldKind>(member.index()); }

// Key/value rows of the sheet: a later row with the same key replaces the value in place.
class KeyValues {
 public:
  void put(const std::string& key, core::Cell value) {
    // The position offered is the one a new entry would take. If the key exists, emplace changes
    // nothing and returns the old position, so the value is replaced where it stands.
    auto [it, inserted] = index_.emplace(key, entries_.size());
    if (inserted) entries_.emplace_back(key, std::move(value));
    else entries_[it->second].second = std::move(value);
  }
  // The pointer leads into entries_ and may dangle after the next put of a new key, which can move
  // the vector. Use it at once or copy the cell.
  const core::Cell* find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  bool contains(const std::string& key) const { return find(key) != nullptr; }
  // as_str of the value; "" when the key is absent.
  std::string text(const std::string& key) const {
    const core::Cell* v = find(key);
    return v ? as_str(*v) : std::string();
  }

 private:
  std::vector<std::pair<std::string, core::Cell>> entries_;
  // Maps a key to its position in entries_. Positions stay right because entries are never removed
  // or reordered.
  std::unordered_map<std::string, std::size_t> index_;
};

// Aliases that only apply when the sheet has no row for the canonical key.
const std::vector<std::pair<std::string, std::string>> FALLBACK_ALIASES = {
    {"brand_accent_color", "accent_color"},
    {"favicon_file", "favicon"},
    {"contact_email_default", "contact_email"},
    {"order_mode_default", "order_mode"},
};

// Fields holding a file that, given as a bare name, lives in the assets folder.
const std::vector<std::string> ASSET_FIELDS = {"logo_left", "logo_right", "favicon", "footer_logo", "social_image"};

// Headings are trimmed and lowercased before they are compared, so the names in both sets must be
// written in lower case.
const std::set<std::string> KEY_HEADERS = {"key", "clé", "cle"};
const std::set<std::string> VALUE_HEADERS = {"value", "valeur"};

// Number cells directly, decimal texts parsed, truncated toward zero; none when unreadable or out of range.
std::optional<int> read_integer(const core::Cell& v) {
  double f = 0;
  if (v.is_number()) {
    f = v.as_number();
  } else if (v.is_text()) {
    auto parsed = core::parse_double(core::unicode::trim(v.as_text()));
    if (!parsed) return std::nullopt;
    f = *parsed;
  } else {
    return std::nullopt;
  }
  // Truncating comes before the range test, so 12.9 gives 12, -3.7 gives -3, and 2147483647.5
  // still fits.
  f = std::trunc(f);
  // The test must precede the cast: converting a double that int cannot hold is undefined
  // behaviour. Infinities and NaN are turned away here as well.
  if (!std::isfinite(f) || f < std::numeric_limits<int>::min() || f > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(f);
}

std::optional<std::size_t> header_column(const core::Table& table, const std::set<std::string>& names) {
  // The leftmost matching column wins if several headings qualify.
  for (std::size_t i = 0; i < table.column_count(); ++i)
    if (names.count(core::unicode::to_lower(core::unicode::trim(table.columns()[i])))) return i;
  return std::nullopt;
}

// An integer that cannot be read leaves the field at its default, while flags and texts are
// written whatever the cell holds. The kind decides which C++ type is passed, and it must match
// the member, since set refuses another type.
void apply_value(SiteConfig& cfg, const ConfigField& field, const core::Cell& value) {
  switch (field.kind) {
    case ConfigFieldKind::Flag:
      cfg.set(field.name, norm_bool(value));
      break;
    case ConfigFieldKind::Integer:
      if (auto n = read_integer(value)) cfg.set(field.name, *n);
      break;
    case ConfigFieldKind::Text:
      cfg.set(field.name, as_str(value));
      break;
  }
}

}  // namespace

const std::vector<ConfigField>& SiteConfig::fields() {
  static const std::vector<ConfigField> list = [] {
    std::vector<ConfigField> out;
    for (const FieldSlot& s : slots()) out.push_back({s.name, kind_of(s.member)});
    return out;
  }();
  return list;
}

std::optional<ConfigValue> SiteConfig::get(std::string_view name) const {
  const FieldSlot* slot = find_slot(name);
  if (slot == nullptr) return std::nullopt;
  // The visitor is instantiated for each pointer type, so the value comes back as a copy under the
  // member's own type.
  return std::visit([this](auto member) -> ConfigValue { return this->*member; }, slot->member);
}

bool SiteConfig::set(std::string_view name, const ConfigValue& value) {
  const FieldSlot* slot = find_slot(name);
  // Both variants list string, int and bool in the same order, so equal indexes mean equal types.
  // A string (index 0) offered to ftp_port (index 1) is refused here, and std::get below cannot
  // throw.
  if (slot == nullptr || slot->member.index() != value.index()) return false;
  std::visit(
      [this, &value](auto member) {
        using T = std::remove_reference_t<decltype(this->*member)>;
        this->*member = std::get<T>(value);
      },
      slot->member);
  return true;
}

SiteConfig load_config(const xlsx::Workbook& wb, std::string_view sheet_name) {
  SiteConfig cfg;
  if (!wb.has_sheet(sheet_name)) return cfg;
  core::Table table = wb.read_sheet(sheet_name);
  if (table.column_count() < 2) return cfg;
  auto key_col = header_column(table, KEY_HEADERS);
  auto value_col = header_column(table, VALUE_HEADERS);
  // One missing heading discards the other as well: both columns are then taken by position, first
  // for keys and second for values.
  if (!key_col || !value_col) {
    key_col = 0;
    value_col = 1;
  }

  KeyValues kv;
  for (std::size_t r = 0; r < table.row_count(); ++r) {
    std::string key = as_str(table.at(r, *key_col));
    if (key.empty()) continue;
    const core::Cell& value = table.at(r, *value_col);
    // A blank value is stored as empty text and not skipped, so the key counts as present. A blank
    // "favicon" row therefore keeps "favicon_file" from being used.
    kv.put(key, is_na(value) ? core::Cell::text("") : value);
  }

  for (const auto& [alias, target] : FALLBACK_ALIASES) {
    const core::Cell* v = kv.find(alias);
    // put takes its cell by value, so the copy is made before entries_ can grow and move the cell
    // that v points to.
    if (v && !kv.contains(target)) kv.put(target, *v);
  }
  // A filled logo_file_left beats logo_left, while logo_file only steps in when logo_left is blank
  // or absent. With logo_file_left "a.png" and logo_left "b.png", "a.png" is kept.
  if (!kv.text("logo_file_left").empty()) kv.put("logo_left", *kv.find("logo_file_left"));
  else if (!kv.text("logo_file").empty() && kv.text("logo_left").empty()) kv.put("logo_left", *kv.find("logo_file"));
  // The right-hand logo has no counterpart to the general logo_file key.
  if (!kv.text("logo_file_right").empty()) kv.put("logo_right", *kv.find("logo_file_right"));

  // The loop goes over the known fields and not over the rows, so unknown keys in the sheet are
  // ignored and fields without a row keep their defaults.
  for (const ConfigField& field : SiteConfig::fields())
    if (const core::Cell* v = kv.find(field.name)) apply_value(cfg, field, *v);

  if (!cfg.order_mail_body.empty() && looks_urlencoded(cfg.order_mail_body)) {
    // If decoding fails the text stays as written. Decoded, "Bonjour%2C%0A" becomes "Bonjour," and
    // a line break.
    if (auto decoded = core::percent_decode(cfg.order_mail_body)) cfg.order_mail_body = *decoded;
  }

  for (const std::string& name : ASSET_FIELDS) {
    // Each name in ASSET_FIELDS must be a text field of the table: an unknown name would
    // dereference an empty optional, and another kind would make std::get throw.
    std::string value = std::get<std::string>(*cfg.get(name));
    // "logo.png" becomes "assets/logo.png". A value with a slash or backslash, such as
    // "img/logo.png" or a full web address, already says where it lives and is left alone, as is
    // an empty one.
    if (!value.empty() && value.find('/') == std::string::npos && value.find('\\') == std::string::npos)
      cfg.set(name, "assets/" + value);
  }
  return cfg;
}

}  // namespace fendril
