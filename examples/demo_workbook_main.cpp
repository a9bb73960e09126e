// Writes the demo workbook of the README's main job: a realistic catalogue of a university press
// (collections, a journal with issues, forthcoming and recent titles), free pages, contacts, news
// items and social links, plus the list of images (covers, logo, icons) for scripts/demo to draw.
//
//   demo_workbook OUT_DIR [--books N]   -> OUT_DIR/catalogue-demo.xlsx and OUT_DIR/images.tsv
// N (default 56) sets the size of the catalogue, for benchmarks on large workbooks.
#include <xlsxwriter.h>

#include "fendril/workbook/utils.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The pointers refer to string literals, which live as long as the program, so nothing here is
// freed. The two colors go into the image list for every cover of the collection.
struct Collection {
  const char* id;
  const char* name;
  const char* description;
  const char* directors;
  const char* colors[2];
};

// write_catalogue picks an entry with i % 4, so a fifth one would get no books until that divisor
// changes. The ids fill both the COLLECTIONS sheet and the catalogue's collection_id, which keeps
// the two sheets in agreement.
const Collection DEMO_COLLECTIONS[] = {
    {"histoire-societes", "Histoire & Sociétés",
     "Une collection consacrée à l'histoire sociale et politique de l'Europe moderne et contemporaine.\n\n"
     "Elle accueille monographies, thèses remaniées et ouvrages collectifs.",
     "Dupont, Marie, B15; Lefèvre, Antoine, B15", {"#7a2e1f", "#e0b872"}},
    {"lettres-modernes", "Lettres modernes",
     "Études de littérature française et comparée, du XVIe siècle à nos jours.", "Garnier, Claire, B15",
     {"#1f3a5f", "#9fc2e0"}},
    {"sciences-sociales", "Sciences sociales",
     "Enquêtes de terrain, sociologie, anthropologie et science politique.", "Benali, Sofiane, B15",
     {"#2f5233", "#b9d7a8"}},
    {"philosophie", "Philosophie", "Textes, commentaires et essais de philosophie générale et morale.",
     "Moreau, Hélène, B15", {"#4b2e5f", "#d0b5e6"}},
};

// The 15 entries are tied to the i % 15 and i / 15 in write_catalogue; a shorter list would be
// read past its end.
const char* TITLE_STARTS[] = {"Les métiers de la ville", "La fabrique des frontières", "Écrire la guerre",
                              "Les savants et l'État", "Paysans en révolution", "Le théâtre de la mémoire",
                              "Poétiques de l'exil", "La lettre et l'image", "Enquêter sur le travail",
                              "Gouverner les campagnes", "Penser la justice", "L'éthique du soin",
                              "Les mots du pouvoir", "Femmes de sciences", "Le port et la cité"};
// Indexed with i % 5. As 15 is a multiple of 5, a repeated title start comes back with the same
// period, and only its number tells the two books apart.
const char* PERIODS[] = {"XVIe-XVIIIe siècle", "1789-1848", "de 1870 à nos jours", "XIXe siècle",
                          "une histoire européenne"};
// Indexed with i % 12. The "surname, first name" order matters because a role code is appended
// after another comma.
const char* AUTHORS[] = {"Martin, Paul",   "Bernard, Julie",  "Petit, Nicolas", "Durand, Camille",
                          "Leroy, Thomas",  "Roux, Élise",     "Fournier, Léa",  "Girard, Hugo",
                          "Bonnet, Chloé",  "Mercier, Yann",   "Faure, Inès",    "Chevalier, Marc"};
// Indexed with n % 6. The repeated first value puts about half of the catalogue in stock.
const char* AVAILABILITY[] = {"En stock", "En stock", "En stock", "Sur commande", "Impression à la demande",
                               "Épuisé"};

// ISBN-13 with a correct check digit, under the 978-2 prefix.
std::string isbn13(int n) {
  // Twelve digits plus the terminating NUL. The eight-digit field holds the highest number used,
  // 99999 books plus six journal issues.
  char body[13];
  std::snprintf(body, sizeof body, "9782%08d", n);
  int sum = 0;
  // Weights alternate 1 and 3 from the left. For n = 1 the digits 978200000001 give 9 + 21 + 8 + 6
  // + 3 = 47, so the check digit is 10 - 7 = 3 and the result 9782000000013.
  for (int i = 0; i < 12; ++i) sum += (body[i] - '0') * (i % 2 ? 3 : 1);
  // The outer % 10 turns a 10 into 0 when the sum is already a multiple of ten.
  return std::string(body) + static_cast<char>('0' + (10 - sum % 10) % 10);
}

struct Day {
  int y, m, d;
};

// Dates are relative to the day of the run, so the demo keeps its forthcoming and recent titles
// whenever it is generated. Adding to a day count before converting to a calendar date takes care
// of month ends and leap years.
Day add_days(int delta) {
  using namespace std::chrono;
  // Rounding down to whole days drops the time; the system clock counts in UTC, so near midnight
  // the day can differ from the local one.
  auto today = floor<days>(system_clock::now());
  year_month_day ymd{today + days(delta)};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

// The three zeros are hour, minute and second, leaving a pure date.
lxw_datetime as_lxw(Day d) { return {d.y, d.m, d.d, 0, 0, 0}; }

// Thin layer over one worksheet that converts plain int positions to the library's types. Rows and
// columns count from 0, and the constructor fills row 0 with the headers, so callers write their
// data from row 1.
class Sheet {
 public:
  Sheet(lxw_workbook* wb, const char* name, const std::vector<std::string>& headers, lxw_format* bold)
      : ws_(workbook_add_worksheet(wb, name)) {
    for (std::size_t c = 0; c < headers.size(); ++c) {
      worksheet_write_string(ws_, 0, static_cast<lxw_col_t>(c), headers[c].c_str(), bold);
      // Sets a width of 18 characters on this single column, given as both first and last of the
      // range.
      worksheet_set_column(ws_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), 18, nullptr);
    }
  }
  void text(int row, int col, const std::string& v) {
    // An empty value writes no cell at all. Callers rely on this to pass optional values without
    // testing them first.
    if (!v.empty()) worksheet_write_string(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), v.c_str(), nullptr);
  }
  void number(int row, int col, double v) {
    worksheet_write_number(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), v, nullptr);
  }
  // The format is required in practice: Excel stores a date as a serial number and would show that
  // number without it.
  void date(int row, int col, Day d, lxw_format* fmt) {
    lxw_datetime dt = as_lxw(d);
    worksheet_write_datetime(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), &dt, fmt);
  }

 private:
  // Owned by the workbook and released by workbook_close, so a Sheet must not be used after that
  // call.
  lxw_worksheet* ws_;
};

// Writes one setting per row as key and value; the note column gets its heading but no content.
void write_config(lxw_workbook* wb, lxw_format* bold) {
  Sheet s(wb, "CONFIG", {"key", "value", "note"}, bold);
  // Numbers such as "6" or "5.5" are stored as text cells, since both columns go through
  // Sheet::text. The image names match files announced in images.tsv by main, and books_sheet must
  // equal the sheet name given in write_catalogue.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"site_title", "Presses universitaires ZELQ"},
      {"site_subtitle", "Sciences humaines et sociales depuis 1972"},
      {"site_url", "https://editions-zelq.example.org"},
      {"site_description",
       "Catalogue des Presses universitaires ZELQ : histoire, lettres, sciences sociales et philosophie."},
      {"social_image", "partage.png"},
      {"accent_color", "#8a2b1d"},
      {"header_bg", "#2e2a22"},
      {"logo_left", "logo.png"},
      {"logo_left_link", "https://www.example.org"},
      {"favicon", "favicon.png"},
      {"contact_email", "commandes@editions-zelq.example.org"},
      {"footer_text", "Presses universitaires ZELQ — [Mentions légales](mentions-legales.html) — "
                      "[Nous écrire](mailto:contact@editions-zelq.example.org)"},
      {"footer_copyright", "© Presses universitaires ZELQ"},
      {"books_sheet", "Master_Site"},
      {"new_months", "6"},
      {"home_feature_count", "12"},
      {"order_mode", "mailto"},
      {"order_mail_subject", "Commande d'ouvrage"},
      {"social_intro", "Suivez les ZELQ"},
      {"social_1_name", "Mastodon"},
      {"social_1_url", "https://mastodon.example.org/@zelq"},
      {"social_1_icon", "mastodon"},
      {"social_2_name", "Bluesky"},
      {"social_2_url", "https://bsky.example.org/profile/zelq"},
      {"social_2_icon", "bluesky"},
      {"social_3_name", "LinkedIn"},
      {"social_3_url", "https://www.linkedin.example.org/company/zelq"},
      {"social_3_icon", "linkedin"},
      {"onix_sender_name", "Presses universitaires ZELQ"},
      {"onix_default_tax_rate_percent", "5.5"},
  };
  // The + 1 skips the header row, so the first setting lands on row 1.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    s.text(static_cast<int>(i) + 1, 0, rows[i].first);
    s.text(static_cast<int>(i) + 1, 1, rows[i].second);
  }
}

// Fills the catalogue sheet and, in step with it, adds one cover line per book to the image list.
// Generated books come first, then six journal issues, all through add_book so that both kinds
// have the same columns.
void write_catalogue(lxw_workbook* wb, lxw_format* bold, lxw_format* date_fmt, std::ofstream& images, int book_count) {
  const std::vector<std::string> headers = {
      "slug", "id13", "titre_norm", "sous_titre_norm", "credit_ligne", "collection", "collection_id",
      "date_parution_norm", "format_site", "price", "availability", "cover_file", "Description courte",
      "Description longue", "Table des matières", "order_url", "openedition_url", "home_featured", "Largeur",
      "Hauteur", "Epaisseur", "Poids", "Nombre de pages (pages totales imprimées)", "Actif pour site",
      "Code support", "auteurs_onix", "direction_onix", "Sujet THEMA principal", "URL image de couverture"};
  Sheet s(wb, "Master_Site", headers, bold);
  // Finds a column by its heading, so headers can be reordered or extended without touching the
  // writes below. The name must match the heading exactly, accents included, because -1 is not
  // checked by the callers.
  auto col = [&](const char* name) {
    for (std::size_t i = 0; i < headers.size(); ++i)
      if (headers[i] == name) return static_cast<int>(i);
    return -1;
  };
  // Shared by reference with add_book, which moves it on by one after each book.
  int row = 1;
  // The number n drives the ISBN and, through remainders, the variations in format, price, stock
  // and size. The same n therefore gives the same values on every run, apart from the dates.
  auto add_book = [&](int n, const std::string& title, const std::string& subtitle, const std::string& credit,
                      const Collection& c, Day date, bool featured, bool active) {
    const std::string id = isbn13(n);
    s.text(row, col("id13"), id);
    // Most books carry their slug; every fifth gets it from the title and ISBN.
    if (n % 5 != 0) s.text(row, col("slug"), fendril::slugify(title));
    s.text(row, col("titre_norm"), title);
    s.text(row, col("sous_titre_norm"), subtitle);
    s.text(row, col("credit_ligne"), credit);
    s.text(row, col("collection"), c.name);
    s.text(row, col("collection_id"), c.id);
    s.date(row, col("date_parution_norm"), date, date_fmt);
    // The same n % 4 test chooses "ED" or "BC" for the support code further down; change both
    // together or the two columns will contradict each other.
    s.text(row, col("format_site"), n % 4 == 0 ? "Numérique" : "Broché");
    // Prices run from 12 to 34.5, with odd numbers ending in .5: n = 1 gives 12 + 7 + 0.5 = 19.5
    // and n = 2 gives 12 + 14 = 26.
    s.number(row, col("price"), 12 + (n * 7) % 23 + (n % 2 ? 0.5 : 0));
    s.text(row, col("availability"), AVAILABILITY[n % 6]);
    // Must be the same file name as in the images.tsv line written below, or the drawn cover would
    // not match the book.
    s.text(row, col("cover_file"), id + ".jpg");
    s.text(row, col("Description courte"),
           "Un ouvrage de référence qui renouvelle l'approche de « " + title + " » à partir d'archives inédites.");
    s.text(row, col("Description longue"),
           "Fondé sur un large corpus de sources, ce livre propose une **lecture nouvelle** de son objet.\n\n"
           "L'auteur y croise *histoire sociale*, histoire culturelle et analyse des pratiques, et montre comment "
           "les acteurs ont construit, négocié et contesté les cadres qui leur étaient imposés.\n\n"
           "- une enquête au long cours\n- des documents reproduits en annexe\n- un index des noms et des lieux");
    s.text(row, col("Table des matières"),
           "Introduction\nChapitre 1. Les sources et leurs usages\nChapitre 2. Acteurs et institutions\n"
           "Chapitre 3. Conflits et compromis\nConclusion\nBibliographie\nIndex");
    if (n % 7 == 0) s.text(row, col("openedition_url"), "https://books.openedition.org/zelq/" + std::to_string(n));
    if (featured) s.text(row, col("home_featured"), "oui");
    s.number(row, col("Largeur"), 15.5);
    s.number(row, col("Hauteur"), 24);
    s.number(row, col("Epaisseur"), 1 + n % 3);
    // Stays between 320 and 719; n = 1 gives 357.
    s.number(row, col("Poids"), 320 + (n * 37) % 400);
    // Stays between 180 and 579; n = 11 gives 583 % 400 = 183, hence 363 pages.
    s.number(row, col("Nombre de pages (pages totales imprimées)"), 180 + (n * 53) % 400);
    s.text(row, col("Actif pour site"), active ? "oui" : "non");
    s.text(row, col("Code support"), n % 4 == 0 ? "ED" : "BC");
    // The credit goes to one of two columns: a text containing B15 fills direction_onix, any other
    // fills auteurs_onix. The column not chosen receives an empty string, which Sheet::text leaves
    // blank.
    s.text(row, col("auteurs_onix"), credit.find("B15") == std::string::npos ? credit : "");
    s.text(row, col("direction_onix"), credit.find("B15") != std::string::npos ? credit : "");
    s.text(row, col("Sujet THEMA principal"), "NH");
    s.text(row, col("URL image de couverture"), "https://editions-zelq.example.org/covers/" + id + ".jpg");
    // Tab-separated fields: path, two colors, size in width x height. Lines in images.tsv keep
    // this order throughout the program.
    images << "covers/" << id << ".jpg\t" << c.colors[0] << "\t" << c.colors[1] << "\t400x600\n";
    ++row;
  };

  // Declared outside the loop because the journal issues continue the numbering, which keeps their
  // ISBNs distinct from the books'. With 56 books the issues take 57 to 62.
  int n = 1;
  for (int i = 0; i < book_count; ++i, ++n) {
    const Collection& c = DEMO_COLLECTIONS[i % 4];
    // From the sixteenth book on, a number keeps reused titles distinct: i = 15 gives "Les métiers
    // de la ville 2", i = 30 gives "Les métiers de la ville 3".
    const std::string title = std::string(TITLE_STARTS[i % 15]) + (i >= 15 ? " " + std::to_string(i / 15 + 1) : "");
    const std::string subtitle = PERIODS[i % 5];
    // Every sixth book is a directed volume with two names. The second is five places further in
    // the list, so it differs from the first.
    const bool directed = i % 6 == 0;
    const std::string credit =
        directed ? std::string(AUTHORS[i % 12]) + ", B15; " + AUTHORS[(i + 5) % 12] + ", B15"
                 : std::string(AUTHORS[i % 12]) + ", A01";
    // A spread of dates: six forthcoming, a dozen recent, the rest over the last years.
    int delta = i < 6 ? 20 + i * 25 : i < 18 ? -(i - 6) * 14 : -200 - i * 45;
    // Dates go from 20 to 145 days ahead for i = 0 to 5, from today back to 154 days ago for i = 6
    // to 17, then jump to 1010 days ago at i = 18. The last book is marked inactive, so the sheet
    // also holds a row with "non"; with --books 1 that is the sole generated book.
    add_book(n, title, subtitle, credit, c, add_days(delta), i % 9 == 1, i != book_count - 1);
  }
  // The journal's issues sit in the catalogue too, attached to the journal's identifier.
  const Collection revue{"revue-histoire", "Revue d'histoire ZELQ", "", "", {"#5a4a1f", "#e8d9a0"}};
  // Issue 1 is dated 60 days ago and issue 6 660 days ago, 120 days apart. The identifier in revue
  // must equal the journal_id in write_revues, since that is what ties an issue to its journal.
  for (int issue = 1; issue <= 6; ++issue, ++n)
    add_book(n, "Revue d'histoire ZELQ, n° " + std::to_string(issue), issue % 2 ? "Villes et pouvoirs" : "Archives",
             "Leroy, Thomas, B15", revue, add_days(-issue * 120 + 60), false, true);
}

// Writes the free pages. Values are placed by position, so each row must follow the order of the
// headers.
void write_pages(lxw_workbook* wb, lxw_format* bold) {
  Sheet s(wb, "PAGES", {"slug", "title", "nav_label", "nav_order", "content_md", "is_published", "template"}, bold);
  const std::vector<std::vector<std::string>> rows = {
      {"presentation", "Présentation", "Présentation", "1",
       "Fondées en 1972, les **Presses universitaires ZELQ** publient chaque année une quarantaine d'ouvrages en "
       "sciences humaines et sociales.\n\nNotre catalogue compte plus de 1 200 titres, dont une partie en accès "
       "ouvert sur [OpenEdition Books](https://books.openedition.org).",
       "oui", ""},
      {"soumettre", "Soumettre un manuscrit", "Soumettre un manuscrit", "2",
       "Les propositions sont examinées par le comité éditorial de chaque collection.\n\n"
       "1. Envoyez une présentation de deux pages\n2. Joignez un chapitre rédigé\n3. Indiquez la collection visée",
       "oui", ""},
      {"open-access", "Open Access", "Open Access", "3",
       "Une partie de nos ouvrages est disponible en accès ouvert, au format HTML, PDF et ePub.", "oui", ""},
      {"commandes", "Commandes et contacts", "Commandes/contacts", "4",
       "Nos ouvrages sont disponibles en librairie et sur commande auprès de nos services.", "oui", ""},
      {"mentions-legales", "Mentions légales", "", "9", "Éditeur : Presses universitaires ZELQ.", "oui", ""},
  };
  // Empty strings leave blank cells: no page here names a template, and the legal notice has no
  // navigation label.
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) s.text(static_cast<int>(r) + 1, static_cast<int>(c), rows[r][c]);
}

// Writes one row per demo collection, reusing the table from which the catalogue takes its names
// and identifiers.
void write_collections(lxw_workbook* wb, lxw_format* bold) {
  Sheet s(wb, "COLLECTIONS",
          {"collection_id", "name", "slug", "description_md", "directeurs", "comite_scientifique", "issn_print",
           "issn_online", "is_active"},
          bold);
  int r = 1;
  for (const auto& c : DEMO_COLLECTIONS) {
    s.text(r, 0, c.id);
    s.text(r, 1, c.name);
    // The identifier is already in slug form, so it serves for both columns.
    s.text(r, 2, c.id);
    s.text(r, 3, c.description);
    s.text(r, 4, c.directors);
    s.text(r, 5, "Anne Dubois, Pierre Laurent, Nadia Haddad");
    // Column 8 is is_active; the two ISSN columns before it, 6 and 7, stay blank.
    s.text(r, 8, "oui");
    ++r;
  }
}

// Writes the single journal to which the catalogue's last six rows belong.
void write_revues(lxw_workbook* wb, lxw_format* bold) {
  Sheet s(wb, "REVUES",
          {"journal_id", "Titre", "slug", "url", "ISSN papier", "ISSN en ligne", "description", "direction",
           "Comité scientifique", "contact_email", "actif", "ordre"},
          bold);
  // Twelve values for twelve headers, matched by position; the first is the key repeated in the
  // catalogue's collection_id column.
  const std::vector<std::string> row = {"revue-histoire", "Revue d'histoire ZELQ", "revue-histoire-zelq",
                                        "https://journals.openedition.example.org/rhz", "1234-5679", "2345-6789",
                                        "Revue semestrielle d'histoire sociale et politique, à comité de lecture.",
                                        "Thomas Leroy", "Claire Garnier, Sofiane Benali", "rhz@editions-zelq.example.org",
                                        "oui", "1"};
  for (std::size_t c = 0; c < row.size(); ++c) s.text(1, static_cast<int>(c), row[c]);
}

// Writes the contacts by position. The first address contains a line break inside its cell, and
// the second contact leaves phone and address blank.
void write_contacts(lxw_workbook* wb, lxw_format* bold) {
  Sheet s(wb, "CONTACTS", {"label", "name", "role", "email", "phone", "address", "order", "is_active"}, bold);
  const std::vector<std::vector<std::string>> rows = {
      {"Commandes", "Service des ventes", "Librairies et particuliers", "commandes@editions-zelq.example.org",
       "+33 1 23 45 67 89", "12 rue des Presses\n75005 Paris", "1", "oui"},
      {"Éditorial", "Hélène Moreau", "Directrice éditoriale", "editorial@editions-zelq.example.org", "", "", "2",
       "oui"},
  };
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) s.text(static_cast<int>(r) + 1, static_cast<int>(c), rows[r][c]);
}

// Writes the news items and adds a line to the image list for those with a picture. The items
// cover the variants: with or without image, linked book or link, and one inactive draft.
void write_news(lxw_workbook* wb, lxw_format* bold, lxw_format* date_fmt, std::ofstream& images) {
  Sheet s(wb, "ACTUS", {"title", "text", "date", "image", "is_active", "id13", "link"}, bold);
  struct Item {
    const char* title;
    const char* text;
    // Offset from today, negative for the past.
    int days;
    // An empty string, not a null pointer, means no image; the test below reads the first
    // character.
    const char* image;
    const char* active;
    // Number of a book in the catalogue, or 0 for none. The value 1 gives the ISBN of the first
    // generated book, whose title the news item quotes.
    int book;
  } items[] = {
      {"Rencontre au Salon du livre d'histoire",
       "Venez rencontrer nos auteurs sur le stand **B12** samedi et dimanche.", -5, "salon.jpg", "oui", 0},
      {"Parution : Les métiers de la ville", "Le nouvel ouvrage de Paul Martin est disponible en librairie.", -12,
       "", "oui", 1},
      {"Appel à contributions de la Revue d'histoire",
       "Le prochain numéro portera sur *les villes portuaires*. Date limite : fin du trimestre.", -30, "appel.jpg",
       "oui", 0},
      {"Journée d'étude « Écrire la guerre »", "Programme et inscription en ligne.", -45, "", "oui", 0},
      {"Brouillon non publié", "Ce texte ne doit pas apparaître sur le site.", -2, "", "non", 0},
  };
  int r = 1;
  for (const auto& it : items) {
    s.text(r, 0, it.title);
    s.text(r, 1, it.text);
    s.date(r, 2, add_days(it.days), date_fmt);
    if (*it.image) {
      s.text(r, 3, it.image);
      // The sheet holds the bare file name, while the image list adds the assets/actu/ folder.
      images << "assets/actu/" << it.image << "\t#8a2b1d\t#f2d7a7\t800x450\n";
    }
    s.text(r, 4, it.active);
    if (it.book) s.text(r, 5, isbn13(it.book));
    // The link depends on the row, here the fourth item (the study day), so reordering the items
    // would attach it to another one.
    if (r == 4) s.text(r, 6, "https://www.example.org/journee-etude");
    ++r;
  }
}

}  // namespace

constexpr const char* USAGE =
    "usage : demo_workbook DOSSIER [--books N]\n"
    "Écrit dans DOSSIER le classeur de démonstration catalogue-demo.xlsx (N livres, 56 par défaut) et\n"
    "images.tsv, la liste des couvertures et images à dessiner (scripts/demo les dessine).\n";

// Checks the arguments, starts the image list, fills the workbook, and closes it to produce the
// file. Returns 0 on success or help, 1 when the workbook cannot be written and 2 for wrong usage.
int main(int argc, char** argv) {
  // Help is looked for in every position before other checks, so it works even alongside invalid
  // arguments.
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::cout << USAGE;
      return 0;
    }
  }
  int book_count = 56;
  // atoi returns 0 for text that is not a number, and the range check below then rejects it. That
  // check tests argc before it reads argv[1].
  if (argc == 4 && std::string(argv[2]) == "--books") book_count = std::atoi(argv[3]);
  // An option where the folder belongs is a mistake, never a folder to create.
  if ((argc != 2 && argc != 4) || std::string(argv[1]).starts_with("-") || book_count < 1 || book_count > 99999) {
    std::cerr << USAGE;
    return 2;
  }
  const fs::path out = argv[1];
  // An existing folder is accepted; a failure throws.
  fs::create_directories(out);
  // Opening this way empties an images.tsv left by an earlier run.
  std::ofstream images(out / "images.tsv");
  // These fixed images come first; write_catalogue and write_news append theirs through the same
  // stream.
  images << "assets/logo.png\t#2e2a22\t#c9a35b\t240x76\n"
         << "assets/favicon.png\t#8a2b1d\t#8a2b1d\t64x64\n"
         << "assets/partage.png\t#8a2b1d\t#2e2a22\t1200x630\n"
         << "assets/social/mastodon.png\t#563acc\t#6364ff\t64x64\n"
         << "assets/social/bluesky.png\t#0a7aff\t#59b0ff\t64x64\n"
         << "assets/social/linkedin.png\t#0a66c2\t#0a66c2\t64x64\n";

  const std::string path = (out / "catalogue-demo.xlsx").string();
  lxw_workbook* wb = workbook_new(path.c_str());
  // Formats belong to the workbook, so one object is shared by all sheets and not freed
  // separately.
  lxw_format* bold = workbook_add_format(wb);
  format_set_bold(bold);
  lxw_format* date_fmt = workbook_add_format(wb);
  format_set_num_format(date_fmt, "dd/mm/yyyy");

  // The order of these calls is the order of the tabs in the workbook, and also that of the cover
  // and news lines in images.tsv.
  write_catalogue(wb, bold, date_fmt, images, book_count);
  write_config(wb, bold);
  write_pages(wb, bold);
  write_collections(wb, bold);
  write_revues(wb, bold);
  write_contacts(wb, bold);
  write_news(wb, bold, date_fmt, images);
  // The file is assembled and written here, so errors such as an unwritable path show up at this
  // point. The call also frees the workbook with its sheets and formats, none of which may be used
  // afterwards.
  if (workbook_close(wb) != LXW_NO_ERROR) {
    std::cerr << "Impossible d'écrire " << path << "\n";
    return 1;
  }
  std::cout << path << "\n";
  return 0;
}
