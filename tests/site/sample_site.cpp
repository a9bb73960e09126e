/*
 * Builds a sample publisher's catalogue in memory and runs the site builders on it, so tests get a
 * full site without a workbook. make_data derives the tables from its options and row indexes,
 * with either ordinary text or markup and script addresses in the fields. write_covers supplies
 * the pictures that the book rows name. generate then copies those covers to the output folder,
 * records which are available, writes the catalogue JSON and hands over to generate_pages, which
 * sorts books by date and builds the pages. Covers must therefore be written before generate is
 * called.
 */
#include "tests/site/sample_site.h"

#include <array>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fendril/site/build.h"
#include "fendril/workbook/excel_data.h"
#include "fendril/workbook/utils.h"

namespace sample_site {

namespace fs = std::filesystem;
using core::Cell;

namespace {

// The lengths are given by hand because the data contains zero bytes. A string_view made from the
// bare literal would stop at the first one, after 8 bytes. A change to an image must change its
// length too. The views point at literals, so they stay valid for the whole run.
const std::array<std::string_view, 4> COVERS = {
    std::string_view("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x78\x00\x00\x00\xb4"
                     "\x08\x02\x00\x00\x00\xd0\x2c\x7f\x4a\x00\x00\x01\x30\x49\x44\x41\x54\x78\xda\xed\xd8\x41\x0d\x00"
                     "\x21\x0c\x45\x41\x9c\xac\xa3\x15\x50\x27\x6b\x0e\x39\xd8\x00\x0d\x5c\x7e\x9a\xec\x90\xa7\x60\x2e"
                     "\x2d\x1d\xcf\xfb\x29\xd0\x40\x00\x1a\xb4\x40\x83\x06\x4d\x01\x34\x68\x81\x06\x0d\x9a\x02\x68\xd0"
                     "\x02\x0d\x1a\xb4\x40\x83\x16\x68\xd0\xa0\x05\x1a\xb4\x40\x83\x06\x2d\xd0\xa0\x05\x1a\x34\x68\x81"
                     "\x06\x2d\xd0\xa0\x41\x0b\x34\x68\x81\x6e\x08\xbd\x66\x29\x10\x68\xd0\xa0\x05\x1a\x34\x68\x04\xa0"
                     "\x41\x0b\x34\x68\xd0\x14\x32\xd0\xce\x3d\xae\x77\xa0\x05\x1a\x34\x68\x0a\xa0\x41\x0b\x34\x68\xd0"
                     "\x14\x40\x83\x16\x68\xd0\xa0\x05\x1a\xb4\x92\xd0\xfb\x67\x0f\x34\x68\xd0\xa0\x41\x83\x06\x6d\xbd"
                     "\xb3\x47\x0b\x34\x68\xd0\x02\x0d\x5a\xa0\x5d\xef\xba\x7e\x3a\x40\x83\x06\x0d\xda\x30\x34\x0c\x05"
                     "\x1a\xb4\x40\x83\x06\x2d\xd0\xa0\x05\x1a\x34\x68\x81\x06\x2d\xd0\xa0\x41\x0b\x34\x68\x81\x06\x0d"
                     "\x5a\xa0\x41\x0b\x34\x68\xd0\x02\x0d\x5a\xa0\x41\x83\x16\x68\xd0\x02\x0d\x1a\xb4\x40\x83\x16\x68"
                     "\xd0\xa0\x05\x1a\x34\x68\x04\xa0\x41\x0b\x34\x68\xd0\x14\x40\x83\x16\x68\xd0\xa0\x29\x80\x06\x2d"
                     "\xd0\xa0\x41\x0b\x34\x68\x81\x6e\x0a\xbd\x66\x29\x10\x68\xd0\xa0\x05\x1a\x34\x68\x04\xa0\x41\x0b"
                     "\x34\x68\xd0\x14\x40\x83\x16\x68\xd0\xa0\x29\x80\x06\x2d\xd0\xa0\x41\x0b\x34\x68\x81\x06\x0d\x5a"
                     "\xa0\x41\xeb\xae\x03\xa6\x57\xba\x2b\x7f\xad\xdd\x50\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60"
                     "\x82", 361),
    std::string_view("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x78\x00\x00\x00\xb4"
                     "\x08\x02\x00\x00\x00\xd0\x2c\x7f\x4a\x00\x00\x01\x2f\x49\x44\x41\x54\x78\xda\xed\xd8\xb1\x0d\xc0"
                     "\x20\x0c\x45\x41\xc6\x49\x9d\xe9\x98\x93\x21\x5c\xb3\x01\xcc\x90\xe6\xcb\x52\x0e\xbd\x09\xae\xb1"
                     "\xf1\x98\xcf\xab\x40\x03\x01\x68\xd0\x02\x0d\x1a\x34\x05\xd0\xa0\x05\x1a\x34\x68\x0a\xa0\x41\x0b"
                     "\x34\x68\xd0\x02\x0d\x5a\xa0\x41\x83\x16\x68\xd0\x02\x0d\x1a\xb4\x40\x83\x16\x68\xd0\xa0\x05\x1a"
                     "\xb4\x40\x83\x06\x2d\xd0\xa0\x05\xba\x21\xf4\xae\xa5\x40\xa0\x41\x83\x16\x68\xd0\xa0\x11\x80\x06"
                     "\x2d\xd0\xa0\x41\x53\xc8\x40\x3b\xf7\xb8\xde\x81\x16\x68\xd0\xa0\x29\x80\x06\x2d\xd0\xa0\x41\x53"
                     "\x00\x0d\x5a\xa0\x41\x83\x16\x68\xd0\x4a\x42\x9f\x9f\x3d\xd0\xa0\x41\x83\x06\x0d\x1a\xb4\xf5\xce"
                     "\x1e\x2d\xd0\xa0\x41\x0b\x34\x68\x81\x76\xbd\xeb\xfa\xe9\x00\x0d\x1a\x34\x68\xc3\xd0\x30\x14\x68"
                     "\xd0\x02\x0d\x1a\xb4\x40\x83\x16\x68\xd0\xa0\x05\x1a\xb4\x40\x83\x06\x2d\xd0\xa0\x05\x1a\x34\x68"
                     "\x81\x06\x2d\xd0\xa0\x41\x0b\x34\x68\x81\x06\x0d\x5a\xa0\x41\x0b\x34\x68\xd0\x02\x0d\x5a\xa0\x41"
                     "\x83\x16\x68\xd0\xa0\x11\x80\x06\x2d\xd0\xa0\x41\x53\x00\x0d\x5a\xa0\x41\x83\xa6\x00\x1a\xb4\x40"
                     "\x83\x06\x2d\xd0\xa0\x05\xba\x29\xf4\xae\xa5\x40\xa0\x41\x83\x16\x68\xd0\xa0\x11\x80\x06\x2d\xd0"
                     "\xa0\x41\x53\x00\x0d\x5a\xa0\x41\x83\xa6\x00\x1a\xb4\x40\x83\x06\x2d\xd0\xa0\x05\x1a\x34\x68\x81"
                     "\x06\xad\x6f\x5d\x58\xbf\x9e\xf3\x72\xcf\xd7\x90\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 360),
    std::string_view("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x78\x00\x00\x00\xb4"
                     "\x08\x02\x00\x00\x00\xd0\x2c\x7f\x4a\x00\x00\x01\x30\x49\x44\x41\x54\x78\xda\xed\xd8\xb1\x0d\xc0"
                     "\x20\x0c\x45\x41\xc6\xc9\x24\x19\x82\xfd\x3b\x6a\x37\x34\x30\x43\x9a\x2f\x4b\x39\xf4\x26\xb8\xc6"
                     "\xc6\xe3\x99\xaf\x02\x0d\x04\xa0\x41\x0b\x34\x68\xd0\x14\x40\x83\x16\x68\xd0\xa0\x29\x80\x06\x2d"
                     "\xd0\xa0\x41\x0b\x34\x68\x81\x06\x0d\x5a\xa0\x41\x0b\x34\x68\xd0\x02\x0d\x5a\xa0\x41\x83\x16\x68"
                     "\xd0\x02\x0d\x1a\xb4\x40\x83\x16\xe8\x86\xd0\xbb\x96\x02\x81\x06\x0d\x5a\xa0\x41\x83\x46\x00\x1a"
                     "\xb4\x40\x83\x06\x4d\x21\x03\xed\xdc\xe3\x7a\x07\x5a\xa0\x41\x83\xa6\x00\x1a\xb4\x40\x83\x06\x4d"
                     "\x01\x34\x68\x81\x06\x0d\x5a\xa0\x41\x2b\x09\x7d\x7e\xf6\x40\x83\x06\x0d\x1a\x34\x68\xd0\xd6\x3b"
                     "\x7b\xb4\x40\x83\x06\x2d\xd0\xa0\x05\xda\xf5\xae\xeb\xa7\x03\x34\x68\xd0\xa0\x0d\x43\xc3\x50\xa0"
                     "\x41\x0b\x34\x68\xd0\x02\x0d\x5a\xa0\x41\x83\x16\x68\xd0\x02\x0d\x1a\xb4\x40\x83\x16\x68\xd0\xa0"
                     "\x05\x1a\xb4\x40\x83\x06\x2d\xd0\xa0\x05\x1a\x34\x68\x81\x06\x2d\xd0\xa0\x41\x0b\x34\x68\x81\x06"
                     "\x0d\x5a\xa0\x41\x83\x46\x00\x1a\xb4\x40\x83\x06\x4d\x01\x34\x68\x81\x06\x0d\x9a\x02\x68\xd0\x02"
                     "\x0d\x1a\xb4\x40\x83\x16\xe8\xa6\xd0\xbb\x96\x02\x81\x06\x0d\x5a\xa0\x41\x83\x46\x00\x1a\xb4\x40"
                     "\x83\x06\x4d\x01\x34\x68\x81\x06\x0d\x9a\x02\x68\xd0\x02\x0d\x1a\xb4\x40\x83\x16\x68\xd0\xa0\x05"
                     "\x1a\xb4\xbe\x75\x01\x7f\xc5\xf0\x82\xdc\x1b\xe8\xc8\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60"
                     "\x82", 361),
    std::string_view("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x78\x00\x00\x00\xb4"
                     "\x08\x02\x00\x00\x00\xd0\x2c\x7f\x4a\x00\x00\x01\x2b\x49\x44\x41\x54\x78\xda\xed\xd8\x31\x0d\x00"
                     "\x20\x0c\x45\x41\x84\x75\x46\x13\x62\xf1\x02\x1a\x58\x7e\x9a\x70\xe4\x29\xb8\xa5\xa5\xa3\x6a\x2a"
                     "\xd0\x40\x00\x1a\xb4\x40\x83\x06\x4d\x01\x34\x68\x81\x06\x0d\x9a\x02\x68\xd0\x02\x0d\x1a\xb4\x40"
                     "\x83\x16\x68\xd0\xa0\x05\x1a\xb4\x40\x83\x06\x2d\xd0\xa0\x05\x1a\x34\x68\x81\x06\x2d\xd0\xa0\x41"
                     "\x0b\x34\x68\x81\x6e\x08\xbd\x57\x29\x10\x68\xd0\xa0\x05\x1a\x34\x68\x04\xa0\x41\x0b\x34\x68\xd0"
                     "\x14\x32\xd0\xce\x3d\xae\x77\xa0\x05\x1a\x34\x68\x0a\xa0\x41\x0b\x34\x68\xd0\x14\x40\x83\x16\x68"
                     "\xd0\xa0\x05\x1a\xb4\x92\xd0\xe7\xb3\x07\x1a\x34\x68\xd0\xa0\x41\x83\xb6\xde\xd9\xa3\x05\x1a\x34"
                     "\x68\x81\x06\x2d\xd0\xae\x77\x5d\x3f\x1d\xa0\x41\x83\x06\x6d\x18\x1a\x86\x02\x0d\x5a\xa0\x41\x83"
                     "\x16\x68\xd0\x02\x0d\x1a\xb4\x40\x83\x16\x68\xd0\xa0\x05\x1a\xb4\x40\x83\x06\x2d\xd0\xa0\x05\x1a"
                     "\x34\x68\x81\x06\x2d\xd0\xa0\x41\x0b\x34\x68\x81\x06\x0d\x5a\xa0\x41\x0b\x34\x68\xd0\x02\x0d\x1a"
                     "\x34\x02\xd0\xa0\x05\x1a\x34\x68\x0a\xa0\x41\x0b\x34\x68\xd0\x14\x40\x83\x16\x68\xd0\xa0\x05\x1a"
                     "\xb4\x40\x37\x85\xde\xab\x14\x08\x34\x68\xd0\x02\x0d\x1a\x34\x02\xd0\xa0\x05\x1a\x34\x68\x0a\xa0"
                     "\x41\x0b\x34\x68\xd0\x14\x40\x83\x16\x68\xd0\xa0\x05\x1a\xb4\x40\x83\x06\x2d\xd0\xa0\xf5\xd6\x05"
                     "\x56\x7d\xb9\x4d\xe0\x19\xb3\xbb\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 356),
};

Cell T(const std::string& s) { return Cell::text(s); }

// Ten subjects and eight topics combine into 80 titles. Book 80 has the same title as book 0, and
// only the id13 added to the slug tells their slugs apart.
const std::vector<std::string> SUBJECTS = {"La ville", "Les archives", "Le paysage", "La frontière", "Les savoirs",
                                            "L’atelier", "La mémoire", "Le corps", "Les ports", "La langue"};
const std::vector<std::string> TOPICS = {"au Moyen Âge", "à l’époque moderne", "dans l’Europe du Nord", "en Bretagne",
                                          "et ses usages", "face à la crise", "entre deux guerres", "au XXe siècle"};
// Contributors are separated by semicolons, and the code after the name is absent from some
// entries, so format_credit_line is given both forms as well as one and two people.
const std::vector<std::string> PEOPLE = {"Dupont, Marie, B01", "Le Gall, Yann", "Martin, Paul, A01; Roux, Anne, A01",
                                          "Kerjean, Loïc, B15; Morvan, Élise, B15", "Nguyen, Linh"};
// The first name is reserved for the books counted by first_collection_books, and the others share
// the rest. At least two names are needed, since make_data takes a remainder by size() - 1. The
// ampersand means that even the ordinary data has a character to escape in HTML.
const std::vector<std::string> COLLECTION_NAMES = {"Histoire", "Archéologie & Culture", "Essais", "Langues et littératures"};
const std::vector<std::string> FORMATS = {"Broché", "Numérique", "Relié"};

// The quotes and the closing bracket that follow the label would end an attribute in either
// quoting style, and then the tag itself. The script and the image with an error handler would run
// if the text reached a page unescaped. The label is repeated in the alert, which shows which
// field it came from.
std::string hostile(const std::string& label) {
  return label + " \"'><script>alert('" + label + "')</script><img src=x onerror=alert(1)>";
}

// Cells are matched to columns by position, so each row must list them in the order of the column
// names. Passing no rows gives an empty table for the caller to fill.
core::Table table(const std::vector<std::string>& columns, const std::vector<std::vector<Cell>>& rows) {
  core::Table t(columns);
  for (const auto& r : rows) t.add_row(r);
  return t;
}

}  // namespace

// Values depend only on the options and the row index, with no clock or random source read here,
// so a test can work out in advance what a given book contains. Ids, slugs, dates and cover names
// keep their ordinary form in hostile mode, which keeps the links between tables intact.
Data make_data(const Options& o) {
  Data d;
  d.cfg.site_title = "Presses universitaires de Kerbenn";
  d.cfg.site_subtitle = "Catalogue des publications";
  d.cfg.site_url = "https://presses.example.org";
  d.cfg.contact_email = "commandes@presses.example.org";
  d.cfg.footer_text = "Presses universitaires de Kerbenn — 2 rue du Port, 29200 Brest. [Mentions légales](mentions-legales.html)";
  d.cfg.footer_copyright = "© 2026 PUK";
  d.cfg.social_1_name = "Mastodon";
  d.cfg.social_1_url = "https://mastodon.example/@puk";
  d.cfg.social_2_name = "Lettre d’information";
  d.cfg.social_2_url = "https://lettre.example.org";
  // Applied to the fields that are shown as text. Fields that hold Markdown or an address choose
  // their hostile value separately.
  auto text = [&](const std::string& s) { return o.hostile ? hostile(s) : s; };
  if (o.hostile) {
    d.cfg.site_title = hostile("Presses");
    d.cfg.logo_left = "logo.png";
    // A javascript: address passes through HTML escaping with its scheme intact, so these values
    // test how links are accepted, where hostile() tests how text is escaped.
    d.cfg.logo_left_link = "javascript:alert('logo')";
    d.cfg.footer_text = hostile("Pied") + " [lien](javascript:alert('footer'))";
    // Written for a value placed inside a style block: it ends the declaration, then the rule,
    // then the style element, before opening a script.
    d.cfg.accent_color = "red;}</style><script>alert('css')</script>";
    d.cfg.order_mode = "url";
    d.cfg.order_url_template = "javascript:alert('{id13}')";
  }

  // The add_row call in the loop below fills these 23 columns by position. Adding or moving a name
  // here means doing the same with its cell there.
  const std::vector<std::string> book_columns = {
      "id13", "slug", "titre_norm", "sous_titre_norm", "credit_ligne", "collection", "collection_id", "date_parution_norm",
      "format_site", "availability_label", "cover_file", "Description courte", "Description longue", "Table des matières",
      "order_url", "openedition_url", "year", "pub_date", "excerpt", "price_str", "currency_str", "physical_str", "home_featured"};
  d.books = core::Table(book_columns);
  for (std::size_t i = 0; i < o.books; ++i) {
    // Nine fixed digits and four from the index make 13: book 0 is 9782868471000 and book 8999 is
    // 9782868479999. Ids, and the slugs built on them, stay distinct up to 9000 books. The first
    // news item refers to book 0 by this number.
    const std::string id13 = "978286847" + std::to_string(1000 + i % 9000);
    // The subject changes with each book and the topic after every ten. Book 23 takes subject 3
    // and topic 2, which gives "La frontière dans l’Europe du Nord".
    const std::string title = SUBJECTS[i % SUBJECTS.size()] + " " + TOPICS[(i / SUBJECTS.size()) % TOPICS.size()];
    // The first first_collection_books books all go to "Histoire", and later ones rotate over the
    // other three names. If that count is 2, book 5 gets name 1 + 5 % 3 = 3, "Langues et
    // littératures".
    const std::string collection = i < o.first_collection_books ? COLLECTION_NAMES[0] : COLLECTION_NAMES[1 + i % (COLLECTION_NAMES.size() - 1)];
    // Years run from 2026 back to 2020 while months run from 1 to 12. Book 8 gets 2025 and month
    // 9, so its date is 2025-09-15. The day is 15 throughout, which exists in every month.
    const int year = 2026 - static_cast<int>(i % 7);
    const int month = 1 + static_cast<int>(i % 12);
    // Books 5, 18, 31 and so on have no date. Their text date, year and pub_date cells are all
    // left empty together, and generate_pages files them under upcoming titles.
    const bool dated = i % 13 != 5;
    const std::string date = std::to_string(year) + "-" + (month < 10 ? "0" : "") + std::to_string(month) + "-15";
    const std::string longtext = "Cet ouvrage collectif interroge **" + title + "** à partir de sources inédites.\n\n"
                                 "Il réunit des contributions d’historiens, de géographes et de linguistes, et propose "
                                 "une lecture renouvelée des [fonds d’archives](https://archives.example.org).";
    // Different remainders leave different fields blank, so the combinations vary from book to
    // book. Books 0, 3 and 6 have no subtitle, and books 0, 11 and 22 are featured on the home
    // page. Book 8 names cover-0-absente.png, which write_covers doesn't create, so a missing
    // cover occurs in the data too. The collection id is the slug of the plain name, even when the
    // displayed name is hostile.
    d.books.add_row({
        T(id13), T(fendril::slugify(title) + "-" + id13), T(text(title)), T(i % 3 ? text("Enquêtes et perspectives") : ""),
        T(text(fendril::format_credit_line(T(PEOPLE[i % PEOPLE.size()])))), T(text(collection)), T(fendril::slugify(collection)),
        dated ? T(date) : Cell(), T(text(FORMATS[i % FORMATS.size()])), T(text(i % 4 ? "Disponible" : "À paraître")),
        T("cover-" + std::to_string(i % 4) + (i % 9 == 8 ? "-absente" : "") + ".png"),
        T(text("Une enquête sur " + title + ".")), T(o.hostile ? hostile("Description") : longtext),
        T(o.hostile ? hostile("Sommaire") : "Introduction\n1. Les sources\n2. Les lieux\n3. Les acteurs\nConclusion"),
        o.hostile ? T("javascript:alert('order')") : Cell(),
        T(o.hostile ? "javascript:alert('oa')" : (i % 5 == 0 ? "https://books.openedition.org/puk/" + std::to_string(i) : "")),
        dated ? Cell::integer(year) : Cell(), dated ? Cell::date({year, month, 15}) : Cell(),
        T(text("Une enquête sur " + title + ".")), T(text(std::to_string(18 + i % 15) + ",50 €")), T(""),
        T(text("15,5 × 24 cm — " + std::to_string(180 + i % 200) + " p.")), T(i % 11 == 0 ? "oui" : "")});
  }

  d.collections = table({"collection_id", "name", "slug", "description_md", "directeurs", "comite_scientifique", "issn_print", "is_active"},
                        {});
  for (std::size_t c = 0; c < COLLECTION_NAMES.size(); ++c) {
    std::string desc = "La collection **" + COLLECTION_NAMES[c] + "** publie des travaux de recherche originaux.";
    // Only the first collection gets a long description: one opening paragraph and eight more,
    // each after a blank line so that Markdown keeps them apart.
    if (c == 0) {
      for (int k = 0; k < 8; ++k) desc += "\n\nElle accueille monographies, actes de colloque et éditions de sources, avec un comité de lecture exigeant.";
    }
    // The id is made with the same slugify call as collection_id in the book rows, which is what
    // ties books to their collection. Both have to change together.
    d.collections.add_row({T(fendril::slugify(COLLECTION_NAMES[c])), T(text(COLLECTION_NAMES[c])), T(fendril::slugify(COLLECTION_NAMES[c])),
                           T(o.hostile ? hostile("Desc") : desc), T(text("Marie Dupont")), T(text("Yann Le Gall, Anne Roux")),
                           T(c == 0 ? "1234-5678" : ""), T("oui")});
  }

  // The first journal has nearly every field filled. The second has only an id, a title and its
  // active flag, to show what the pages do with blanks. Neither gives a slug. The flag is a
  // boolean here, while the collections, pages and contacts use the text "oui".
  d.revues = table({"journal_id", "title", "slug", "url", "issn_print", "issn_online", "description_md", "direction",
                    "comite_scientifique", "contact_email", "is_active", "order"},
                   {{T("annales"), T(text("Annales de Kerbenn")), T(""), T(o.hostile ? "javascript:alert('revue')" : "https://annales.example.org"),
                     T("0000-0001"), T("0000-0002"), T(text("Revue annuelle d’histoire.")), T(text("Paul Martin")), T(""),
                     T("annales@presses.example.org"), Cell::boolean(true), Cell::integer(1)},
                    {T("cahiers"), T(text("Cahiers du littoral")), T(""), T(""), T(""), T(""), T(""), T(""), T(""), T(""),
                     Cell::boolean(true), Cell()}});

  // The slug mentions-legales matches the link in the ordinary footer text. The first page's
  // content holds bold text and a Markdown table, or in hostile mode raw markup and a javascript:
  // link.
  d.pages = table({"slug", "title", "content_md", "is_published"},
                  {{T("presentation"), T(text("Présentation")),
                    T(o.hostile ? hostile("Page") + "\n\n[clic](javascript:alert('md'))"
                                : "Les **Presses universitaires de Kerbenn** publient depuis 1972.\n\n| Année | Titres |\n|---|---|\n| 2025 | 42 |"),
                    T("oui")},
                   {T("commander"), T(text("Commander")), T("Commandes auprès de notre diffuseur."), T("oui")},
                   {T("mentions-legales"), T(text("Mentions légales")), T("Éditeur : PUK."), T("oui")}});
  d.contacts = table({"label", "name", "role", "email", "phone", "address", "order", "is_active"},
                     {{T(text("Diffusion")), T(text("Anne Roux")), T(text("Diffusion et distribution")),
                       T("diffusion@presses.example.org"), T("02 98 00 00 00"), T(text("2 rue du Port, Brest")), Cell::integer(1), T("oui")}});

  d.actualites = table({"title", "image", "date", "text", "is_active", "id13", "link"}, {});
  for (std::size_t n = 0; n < o.news; ++n) {
    // The month is 6 - n % 5, so it goes from June down to February and starts again: item 0 is
    // 2026-06-10, item 4 is 2026-02-10. It stays a single digit, which the fixed zero before it
    // relies on. Only item 0 names a book, the one with index 0. Even items have a picture and odd
    // ones have none.
    d.actualites.add_row({T(text(n % 2 ? "Salon du livre" : "Rencontre en librairie")), T(n % 2 ? "" : "cover-1.png"),
                          T("2026-0" + std::to_string(1 + (5 - n % 5)) + "-10"),
                          T(o.hostile ? hostile("Actu") + " <a href=\"javascript:alert('a')\">x</a>"
                                      : "Retrouvez nos auteurs pour une *rencontre* autour de leurs derniers livres."),
                          Cell::boolean(true), n == 0 ? T("9782868471000") : Cell(),
                          T(o.hostile ? "javascript:alert('link')" : "www.salon.example.org")});
  }
  return d;
}

// The files are cover-0.png to cover-3.png, the names that the book rows get from i % 4. A longer
// or shorter COVERS needs the same change there.
void write_covers(const fs::path& dir) {
  fs::create_directories(dir);
  for (std::size_t i = 0; i < COVERS.size(); ++i) {
    // Binary mode and an explicit size keep zero bytes and line-feed bytes as they are. The
    // temporary stream closes its file at the end of the statement.
    std::ofstream(dir / ("cover-" + std::to_string(i) + ".png"), std::ios::binary).write(COVERS[i].data(), COVERS[i].size());
  }
}

// Expects the covers to be in the output folder already. It leaves AVAILABLE_COVERS and the
// catalogue JSON to generate, so a test that calls it alone has to prepare them if it needs them.
void generate_pages(const Data& d, const fs::path& out) {
  fendril::build_actualites_json(&d.actualites, out, &d.books);
  // News pictures come from the workbook folder in a build; here the covers stand in for them.
  fs::create_directories(out / "assets/actu");
  // Without cover-1.png the step is skipped. Overwriting lets a test generate twice into one
  // folder, where copy_file would otherwise throw on the existing picture.
  if (fs::exists(out / "covers/cover-1.png")) fs::copy_file(out / "covers/cover-1.png", out / "assets/actu/cover-1.png", fs::copy_options::overwrite_existing);
  fendril::build_actualites_page(d.cfg, out);
  fendril::build_pages(d.cfg, d.pages, d.contacts, out);
  // Both tables start with the same columns as the books, so whole rows can be copied across
  // unchanged.
  core::Table recent(d.books.columns()), upcoming(d.books.columns());
  for (std::size_t r = 0; r < d.books.row_count(); ++r) {
    const Cell& date = d.books.at(r, "pub_date");
    // The kind is tested first, so as_date() is called only on a real date. The limits are fixed
    // dates instead of today's, which keeps the split the same on any day.
    if (date.kind() != Cell::Kind::Date || date.as_date() > core::Date{2026, 12, 18}) {
      upcoming.add_row(d.books.row(r));
    } else if (date.as_date() >= core::Date{2026, 6, 18}) {
      // Both ends count: 2026-06-18 and 2026-12-18 are recent. Book 7, dated 2026-08-15, is the
      // first to qualify. Book 0, dated 2026-01-15, goes in neither table and appears only where
      // all the books are passed.
      recent.add_row(d.books.row(r));
    }
  }
  // With seven sample books or fewer none is recent, and the home page is then built from all of
  // them.
  fendril::build_home(d.cfg, recent.empty() ? d.books : recent, out);
  fendril::build_catalogue_page(d.cfg, d.books, out);
  fendril::build_new_titles(d.cfg, recent, out, d.cfg.new_months);
  fendril::build_upcoming_page(d.cfg, upcoming, out);
  // The two maps are passed to build_book_pages by address, so they are kept in named variables
  // that live through the call.
  const auto revue_slugs = fendril::build_revue_slug_map(d.revues);
  const auto collection_slugs = fendril::build_collection_slug_map(d.collections, &d.books);
  fendril::build_book_pages(d.cfg, d.books, out, &revue_slugs, &collection_slugs);
  fendril::build_collections(d.cfg, d.books, d.collections, out);
  fendril::build_revues(d.cfg, d.books, d.revues, out);
  fendril::build_seo_files(d.cfg, out);
}

void generate(const Data& d, const fs::path& covers_dir, const fs::path& out) {
  fendril::copy_covers(covers_dir, out);
  // This is shared state in the fendril namespace, replaced on every call. It has to be computed
  // from the output folder after the covers are copied there and before the pages are built, or it
  // would describe an earlier state of the folder.
  fendril::AVAILABLE_COVERS = fendril::compute_available_covers(out);
  fendril::build_catalogue_json(d.books, out);
  generate_pages(d, out);
}

}  // namespace sample_site
