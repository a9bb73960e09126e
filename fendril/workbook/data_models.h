#pragma once
// The site configuration record and its loader from the CONFIG sheet of the workbook.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "xlsx/workbook.h"

namespace fendril {

enum class ConfigFieldKind { Text, Integer, Flag };
// A field value by kind: Text -> std::string, Integer -> int, Flag -> bool.
using ConfigValue = std::variant<std::string, int, bool>;

struct ConfigField {
  std::string name;
  ConfigFieldKind kind;
};

// A free page that the build writes from the PAGES sheet: its slug, its file and its title.
struct PublishedPage {
  std::string slug;
  std::string path;
  std::string title;
  bool operator==(const PublishedPage&) const = default;
};

// Every setting of a generated site; every field has a default, so a workbook without a CONFIG
// sheet still produces a site.
struct SiteConfig {
  std::string site_title = "Presses universitaires";
  std::string site_subtitle = "Catalogue";
  std::string site_url;
  std::string site_description;
  std::string social_image;
  std::string accent_color = "#005a9c";
  std::string header_bg = "#2e2a22";
  std::string logo_left;
  std::string logo_right;
  std::string logo_left_link;
  std::string logo_right_link;
  int logo_height = 38;
  std::string favicon;
  std::string contact_email;
  std::string footer_text = "Site généré automatiquement.";
  std::string footer_copyright;
  std::string footer_conceptor;
  std::string footer_legal;
  std::string footer_logo;
  std::string footer_logo_alt;
  std::string footer_logo_href;
  std::string books_sheet;
  std::string pages_sheet = "PAGES";
  std::string collections_sheet = "COLLECTIONS";
  std::string revues_sheet = "REVUES";
  std::string contacts_sheet = "CONTACTS";
  std::string config_sheet = "CONFIG";
  int home_feature_count = 12;
  int new_titles_count = 25;
  int new_months = 6;
  bool show_price = true;
  bool show_availability = true;
  std::string order_mode = "mailto";
  std::string order_pdf_filename;
  std::string order_url_template;
  std::string order_mail_subject = "Commande";
  // "{title}" and "{id13}" are placeholders.
  std::string order_mail_body = "Bonjour,\n\nJe souhaite commander : {title} ({id13}).\n\nMerci.";
  std::string menu_label_presentation = "Présentation";
  std::string menu_label_soumettre = "Soumettre un manuscrit";
  std::string menu_label_a_paraitre = "À paraître";
  std::string menu_label_catalogue = "Catalogue";
  std::string menu_label_revues = "Revues";
  std::string menu_label_collections = "Collections";
  std::string menu_label_open_access = "Open Access";
  std::string menu_label_commandes = "Commandes/contacts";
  std::string menu_label_actualites = "Actualités";
  std::string social_intro = "Suivez les ZELQ";
  std::string social_1_name;
  std::string social_1_url;
  std::string social_1_icon;
  std::string social_2_name;
  std::string social_2_url;
  std::string social_2_icon;
  std::string social_3_name;
  std::string social_3_url;
  std::string social_3_icon;
  std::string social_4_name;
  std::string social_4_url;
  std::string social_4_icon;
  std::string social_5_name;
  std::string social_5_url;
  std::string social_5_icon;
  std::string social_6_name;
  std::string social_6_url;
  std::string social_6_icon;
  std::string ftp_host;
  std::string ftp_user;
  std::string ftp_password;
  std::string ftp_remote_dir;
  int ftp_port = 21;
  bool ftp_tls = false;
  bool ftp_passive = true;
  // Kept in the record only: publishing never deletes remote files.
  bool ftp_clean = false;
  // Outbound addresses of the book and collection pages: the booksellers' search hosts (the
  // search path and query key are fixed) and the publisher's collection on OpenEdition.
  std::string bookseller_decitre_host = "https://www.decitre.fr";
  std::string bookseller_fnac_host = "https://www.fnac.com";
  std::string bookseller_placedeslibraires_host = "https://www.placedeslibraires.fr";
  std::string bookseller_cultura_host = "https://www.cultura.com";
  std::string bookseller_lcdpu_host = "https://www.lcdpu.fr";
  std::string openedition_collection_url = "https://books.openedition.org/";

  // Not a CONFIG setting: the free pages of this build, known once PAGES is loaded. The menu then
  // links only pages that exist and the footer links the others. Absent (a page built on its own,
  // outside a build), every menu entry is written.
  std::optional<std::vector<PublishedPage>> published_pages;

  // Every field, in declaration order.
  static const std::vector<ConfigField>& fields();
  // none when the name is no field.
  std::optional<ConfigValue> get(std::string_view name) const;
  // False (nothing changed) when the name is no field or the value is of another kind.
  bool set(std::string_view name, const ConfigValue& value);

  bool operator==(const SiteConfig&) const = default;
};

// Reads the key/value sheet (callers pass "CONFIG"); a missing sheet, missing columns or unreadable
// values fall back to the defaults. Workbook reader errors go to the caller.
SiteConfig load_config(const xlsx::Workbook& wb, std::string_view sheet_name);

}  // namespace fendril
