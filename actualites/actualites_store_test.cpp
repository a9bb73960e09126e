/*
 * Exercises ActualitesStore and its text helpers on real workbooks that make_workbook writes into
 * a temporary folder. A test usually describes a sheet with SheetLayout, opens a store on the
 * file, changes items in memory, saves, then opens the file again to see what really reached the
 * disk. Expected failures are compared by their full French text, since the user sees those
 * messages as they stand. The saving tests also look at the folder itself for backups and leftover
 * temporary files, and the last one swaps in file operations that fail on demand.
 */
#include "actualites/actualites_store.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <variant>

#include "tests/support/test_support.h"
#include "xlsx/test_workbooks.h"
#include "xlsx/workbook_editor.h"

namespace actualites {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using xlsx::testing::XlsxWriter;

// Headers that the store maps to its seven fields. The order fixes the columns the tests rely on:
// title is 1, date 3, is_active 5 and id13 6.
const std::vector<std::string> HEADERS = {"Titre", "Texte", "Date", "Image", "Actif", "ISBN", "Lien"};

// Wrapping the cell kinds in their own structs keeps the variant unambiguous: a bare number,
// boolean or date part cannot turn into another alternative by implicit conversion.
struct Number {
  double v;
};
struct Boolean {
  bool v;
};
struct DateCell {
  int y, m, d;
};
using Value = std::variant<std::monostate, std::string, Number, Boolean, DateCell>;
using Rows = std::vector<std::vector<Value>>;

// Describes one workbook to build. Tests set just the members they care about with designated
// initializers, so the members must be named in this order, and the defaults must form a workbook
// that opens.
struct SheetLayout {
  std::string name = "ACTUS";
  std::vector<std::string> headers = HEADERS;
  Rows rows;
  bool bold_rows = false;  // data rows in bold, to see the style copied
  bool with_catalogue = false;
};

// Writes one value at zero-based coordinates. An empty variant matches no branch, so that cell is
// absent from the file and carries no style either. A date takes its own number format instead of
// f, so bold_rows does not reach it.
void write_value(XlsxWriter& w, lxw_worksheet* ws, int r, int c, const Value& v, lxw_format* f) {
  if (auto s = std::get_if<std::string>(&v)) worksheet_write_string(ws, r, c, s->c_str(), f);
  else if (auto n = std::get_if<Number>(&v)) worksheet_write_number(ws, r, c, n->v, f);
  else if (auto b = std::get_if<Boolean>(&v)) worksheet_write_boolean(ws, r, c, b->v, f);
  else if (auto d = std::get_if<DateCell>(&v)) {
    lxw_datetime dt{d->y, d->m, d->d, 0, 0, 0};
    worksheet_write_datetime(ws, r, c, &dt, w.number_format("yyyy-mm-dd"));
  }
}

// Builds the workbook and hands the path back so that calls can be nested. Headers go to the first
// row and rows[r] to zero-based row r + 1, so rows[0] is row 2 of the sheet, the numbering
// Actu::row uses. With a catalogue the news sheet comes second, so it has to be found by name and
// not by position.
fs::path make_workbook(const fs::path& path, const SheetLayout& layout) {
  XlsxWriter w(path);
  if (layout.with_catalogue) {
    auto* cat = w.sheet("Master_Site");
    const char* head[] = {"id13", "Titre_norm", "slug", "Cover_file"};
    for (int c = 0; c < 4; ++c) worksheet_write_string(cat, 0, c, head[c], nullptr);
    // One ISBN is a number and the next is text with hyphens, so the catalogue is read in both
    // forms. The second book leaves its last two columns out, to show what absent cells give.
    worksheet_write_number(cat, 1, 0, 9782000000001.0, nullptr);
    worksheet_write_string(cat, 1, 1, " Premier livre ", nullptr);
    worksheet_write_string(cat, 1, 2, "premier-livre", nullptr);
    worksheet_write_string(cat, 1, 3, "premier.jpg", nullptr);
    worksheet_write_string(cat, 2, 0, "978-2-00-000000-2", nullptr);
    worksheet_write_string(cat, 2, 1, "Second", nullptr);
  }
  auto* ws = w.sheet(layout.name);
  for (std::size_t c = 0; c < layout.headers.size(); ++c)
    worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), layout.headers[c].c_str(), nullptr);
  lxw_format* bold = layout.bold_rows ? w.bold() : nullptr;
  for (std::size_t r = 0; r < layout.rows.size(); ++r)
    for (std::size_t c = 0; c < layout.rows[r].size(); ++c)
      write_value(w, ws, static_cast<int>(r + 1), static_cast<int>(c), layout.rows[r][c], bold);
  // libxlsxwriter puts the file together when the workbook is closed, so this must come before the
  // path is used.
  w.close();
  return path;
}

// Runs f and returns the text of what it threw, or a fixed phrase when it returned normally.
// Success and failure can then share one equality check, and a missing error shows up as a
// readable difference.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(aucune erreur)";
}

// Covers the free functions without a workbook. Slugs lose accents and case, runs of separators
// become one hyphen and the ends are trimmed: in the last case the underscores and the ß leave
// nothing behind "ee".
TEST(StoreHelpers, SlugAndIsbnAndDates) {
  struct SlugCase {
    const char* in;
    const char* out;
  } slugs[] = {{"  Actualités ", "actualites"}, {"Date publication", "date-publication"}, {"is_active", "is-active"},
               {"--Lien  externe--", "lien-externe"}, {"", ""}, {"ÉÈ__ß", "ee"}};
  for (const auto& c : slugs) EXPECT_EQ(_slug(c.in), c.out) << c.in;

  // The same ISBN arrives as a number, with hyphens, in exponent form and with a trailing ".0",
  // and must come out as the same 13 digits. Ten digits or an empty cell give an empty string, not
  // an error.
  struct IsbnCase {
    core::Cell in;
    const char* out;
  } isbns[] = {{core::Cell::floating(9782000000001.0), "9782000000001"},
               {core::Cell::text("978-2-00-000000-1"), "9782000000001"},
               {core::Cell::text("9.782000000001e+12"), "9782000000001"},
               {core::Cell::text(" 9782000000001.0 "), "9782000000001"},
               {core::Cell::text("2000000001"), ""},
               {core::Cell(), ""}};
  for (const auto& c : isbns) EXPECT_EQ(normalize_id13(c.in), c.out) << c.in.text_form();

  // Day-first dates may use slashes or hyphens and single digits, and the year-first form is read
  // with hyphens. Empty text is a valid absence of date, unlike the bad inputs below.
  struct DateCase {
    const char* in;
    std::optional<core::Date> out;
  } dates[] = {{"31/12/2026", core::Date{2026, 12, 31}}, {"5/3/2026", core::Date{2026, 3, 5}},
               {"05-03-2026", core::Date{2026, 3, 5}}, {" 2026-03-05 ", core::Date{2026, 3, 5}},
               {"", std::nullopt},                    {"29/02/2024", core::Date{2024, 2, 29}}};
  for (const auto& c : dates) EXPECT_EQ(parse_date_fr(c.in), c.out) << c.in;
  // Rejected for different reasons: words, 29 February outside a leap year, year first with
  // slashes, a two-digit year and day 32. The message quotes the text as it was typed.
  for (const char* bad : {"5 mars", "29/02/2023", "2026/03/05", "1/1/26", "32/01/2026"})
    EXPECT_EQ(message_of([&] { parse_date_fr(bad); }),
              "La date « " + std::string(bad) + " » n'est pas valide. Utilisez le format JJ/MM/AAAA (ex. 31/12/2026).");
  EXPECT_EQ(format_date_fr(core::Date{2026, 3, 5}), "05/03/2026");
  EXPECT_EQ(format_date_fr(std::nullopt), "");
}

// Sheet names match whatever their case or accents, but as a whole: "Actualites 2024" is refused.
// Headers have accepted synonyms, yet "book_id13" is not one of them. Missing columns are listed
// by field name in the order of FIELD_ORDER, not in sheet order.
TEST(StoreOpening, FindsTheNewsSheetAndItsColumns) {
  TempDir dir;
  struct Case {
    std::string sheet;
    std::vector<std::string> headers;
    std::string error;  // empty: opens
  } cases[] = {
      {"Actualités", HEADERS, ""},
      {"NEWS", HEADERS, ""},
      {"Actualites 2024", HEADERS,
       "Ce classeur ne contient pas de feuille « ACTUS ».\nVérifiez que vous avez ouvert le bon fichier."},
      {"ACTUS", {"Titre", "Contenu", "Date publication", "Visuel", "is_active", "EAN-13", "URL"}, ""},
      {"ACTUS", {"Titre", "Texte", "Date", "Image", "Actif", "book_id13", "Lien"},
       "La feuille ACTUS ne contient pas toutes les colonnes attendues (manquantes : id13).\nNe renommez pas les "
       "en-têtes de la première ligne."},
      {"ACTUS", {"Titre"},
       "La feuille ACTUS ne contient pas toutes les colonnes attendues (manquantes : text, date, image, is_active, "
       "id13, link).\nNe renommez pas les en-têtes de la première ligne."},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The counter gives each case its own file, because several cases share a sheet name.
    auto path = make_workbook(dir / ("w" + std::to_string(n++) + ".xlsx"), {.name = c.sheet, .headers = c.headers});
    EXPECT_EQ(message_of([&] { ActualitesStore store(path); }), c.error.empty() ? "(aucune erreur)" : c.error)
        << c.sheet;
  }
  EXPECT_EQ(message_of([&] { ActualitesStore store(dir / "absent.xlsx"); }), "Le classeur absent.xlsx est introuvable.");

  // The first matching column wins; columns beyond the seven are left alone.
  auto path = make_workbook(dir / "order.xlsx", {.headers = {"Autre", "Lien", "Titre", "Texte", "Date", "Image",
                                                             "Actif", "ISBN", "URL"}});
  ActualitesStore store(path);
  // Column numbers start at 1. "Lien" in column 2 and "URL" in column 9 both fit the link field,
  // and the leftmost is kept.
  EXPECT_EQ(store.cols().at("link"), 2u);
  EXPECT_EQ(store.cols().at("title"), 3u);
  EXPECT_EQ(store.cols().at("id13"), 8u);
}

// Each row shows another way a cell may have been filled in by hand. The first eight rows become
// items at sheet rows 2 to 9, the title made of spaces sits in row 10, and the last row is empty.
TEST(StoreReading, RowsBecomeNewsItems) {
  TempDir dir;
  Rows rows = {
      {std::string(" Salon "), std::string(" corps "), DateCell{2026, 3, 5}, std::string("a.jpg"), {}, Number{9782000000001.0}, std::string(" https://x.fr ")},
      {std::string("B"), {}, std::string("2026-03-05"), {}, std::string("Non"), std::string("978-2-00-000000-1")},
      {std::string("C"), {}, std::string("5 mars"), {}, std::string("0"), std::string("2000000001")},
      {std::string("D"), {}, {}, {}, Boolean{false}},
      {std::string("E"), {}, {}, {}, std::string("X")},
      {std::string("F"), {}, {}, {}, std::string("oui")},
      {std::string("G"), {}, {}, {}, Number{1}},
      {std::string("H"), {}, {}, {}, Boolean{true}},
      {std::string("   ")},  // blank title only: no item, but a data row
      {},
  };
  auto path = make_workbook(dir / "read.xlsx", {.rows = rows});
  ActualitesStore store(path);
  auto actus = store.list_actus();
  ASSERT_EQ(actus.size(), 8u);
  // Title and link come back trimmed while the text keeps its spaces. The Actif cell of this row
  // is empty, and that counts as published.
  EXPECT_EQ(actus[0], (Actu{.row = 2, .title = "Salon", .text = " corps ", .date = core::Date{2026, 3, 5},
                            .is_active = true, .id13 = "9782000000001", .link = "https://x.fr", .image = "a.jpg"}));
  // A date held as text is read like a real date cell.
  EXPECT_EQ(actus[1].date, (core::Date{2026, 3, 5}));
  EXPECT_EQ(actus[1].id13, "9782000000001");
  EXPECT_FALSE(actus[1].is_active);
  // A date that cannot be read is not lost: date stays empty and date_raw keeps the text, so it
  // can be shown and corrected.
  EXPECT_EQ(actus[2].date, std::nullopt);
  EXPECT_EQ(actus[2].date_raw, "5 mars");
  EXPECT_EQ(actus[2].id13, "");
  std::vector<bool> active;
  // Starts at item C: "0" and a false boolean are inactive, then "X", "oui", the number 1 and a
  // true boolean are active.
  for (std::size_t i = 2; i < actus.size(); ++i) active.push_back(actus[i].is_active);
  EXPECT_EQ(active, (std::vector<bool>{false, false, true, true, true, true}));
  EXPECT_EQ(actus.back().row, 9u);
  EXPECT_EQ(store.first_empty_row(), 11u);  // below the row of spaces
}

// A new item goes right under the last row holding data, or to row 2 when there are just headers.
// Its cells take the style of the row above, except that date and ISBN get number formats of their
// own.
TEST(StoreWriting, NewItemsGoBelowTheLastDataRowWithItsStyle) {
  TempDir dir;
  auto empty = make_workbook(dir / "empty.xlsx", {});
  {
    ActualitesStore store(empty);
    Actu a{.title = "Premier"};
    EXPECT_EQ(store.save_actu(a), 2u);
    EXPECT_EQ(a.row, 2u);
    store.save_workbook();
  }
  EXPECT_EQ(ActualitesStore(empty).list_actus().at(0).title, "Premier");

  // Six identical rows fill sheet rows 2 to 7, so the next item must land in row 8.
  Rows rows(6, {std::string("x"), std::string("y"), DateCell{2025, 1, 2}, {}, Number{1}, std::string("9782000000001")});
  auto path = make_workbook(dir / "seven.xlsx", {.rows = rows, .bold_rows = true});
  ActualitesStore store(path);
  Actu a{.title = "Nouveau", .date = core::Date{2026, 12, 31}, .id13 = "9782000000001"};
  EXPECT_EQ(store.save_actu(a), 8u);
  store.save_workbook();

  // The saved file is opened with the workbook editor and not with the store, to see the raw cell
  // types and styles that the store's reading would smooth over.
  xlsx::WorkbookEditor wb(path);
  auto& sheet = wb.sheet("ACTUS");
  // Title, text and is_active share the very style index of the cell above. Columns 3 and 6 are
  // left out because their number format may call for another style.
  for (std::size_t column : {1u, 2u, 5u}) EXPECT_EQ(sheet.style(8, column), sheet.style(7, column)) << column;
  auto cells = wb.reader().read_cells("ACTUS");
  std::map<std::pair<std::size_t, std::size_t>, xlsx::RawCell> cell;
  for (auto& c : cells) cell[{c.row, c.column}] = c;
  // Indexing the map yields a default cell where none was written, so a missing cell fails the
  // comparison instead of throwing.
  auto at = [&](std::size_t r, std::size_t c) { return cell[{r, c}]; };
  EXPECT_EQ(at(8, 3).number_format, "DD/MM/YYYY");
  // The date is stored as a true date at midnight and the ISBN as text, which keeps a spreadsheet
  // from showing its 13 digits as a rounded or exponent number.
  EXPECT_EQ(at(8, 3).value, core::Cell::datetime({2026, 12, 31, 0, 0, 0}));
  EXPECT_EQ(at(8, 6).number_format, "@");
  EXPECT_EQ(at(8, 6).value, core::Cell::text("9782000000001"));
  EXPECT_EQ(at(8, 5).value, core::Cell::integer(1));
  // The copies keep the font of the row above (bold) and change only the number format.
  pugi::xml_document styles;
  styles.load_string(xlsx::testing::read_zip_entry(path, "xl/styles.xml").c_str());
  // A cell's style number is a zero-based position among the children of cellXfs, so this steps i
  // siblings forward from the first.
  auto xf = [&](std::size_t i) {
    auto node = styles.child("styleSheet").child("cellXfs").first_child();
    while (i--) node = node.next_sibling();
    return node;
  };
  for (std::size_t column : {3u, 6u})
    EXPECT_STREQ(xf(sheet.style(8, column)).attribute("fontId").value(), xf(sheet.style(7, column)).attribute("fontId").value());
  // The count attribute must agree with the number of entries after styles are added, or the style
  // table contradicts itself.
  EXPECT_EQ(std::string(styles.child("styleSheet").child("cellXfs").attribute("count").value()),
            std::to_string(std::distance(styles.child("styleSheet").child("cellXfs").begin(),
                                         styles.child("styleSheet").child("cellXfs").end())));
}

// Uses text that breaks easily in XML: markup characters, quotes, accents, spaces at both ends, a
// line break and a tab. All of it must survive a save and a new opening.
TEST(StoreWriting, ItemsReadBackAsWritten) {
  TempDir dir;
  auto path = make_workbook(dir / "round.xlsx", {.rows = {{std::string("old"), std::string("t"), {}, {}, Number{1}}}});
  ActualitesStore store(path);
  Actu edited = store.list_actus().at(0);
  edited.title = "Élise & <Cie> \"2026\"";
  edited.text = "  ligne 1\nligne 2\tfin  ";
  edited.image = "assets\\actu\\a.jpg";
  edited.link = "https://exemple.fr/?a=1&b=2";
  // This item already has a row, so it is rewritten in place at row 2, while the one below has
  // none and gets row 3.
  store.save_actu(edited);
  Actu fresh{.title = "Sans date", .is_active = false};
  store.save_actu(fresh);
  store.set_active(2, false);
  EXPECT_FALSE(store.list_actus().at(0).is_active);  // in memory before any save
  store.save_workbook();
  // A second change and save through the same store shows that it stays usable after saving. The
  // file must hold this later value, which is why the item is expected to be active at the end.
  store.set_active(2, true);
  store.save_workbook();

  auto actus = ActualitesStore(path).list_actus();
  ASSERT_EQ(actus.size(), 2u);
  EXPECT_EQ(actus[0].title, edited.title);
  EXPECT_EQ(actus[0].text, edited.text);
  // Only the file name of the image path comes back, even when the folders were separated by
  // backslashes.
  EXPECT_EQ(actus[0].image, "a.jpg");
  EXPECT_EQ(actus[0].link, edited.link);
  EXPECT_TRUE(actus[0].is_active);
  EXPECT_EQ(actus[1], (Actu{.row = 3, .title = "Sans date", .is_active = false}));
}

// The backup preserves the workbook as it was before the store's first save, so a second save by
// the same store adds none. A new store makes a new one.
TEST(StoreSaving, OneBackupPerOpeningAndNeverOverwritten) {
  TempDir dir;
  auto path = make_workbook(dir / "cat.xlsx", {.rows = {{std::string("a")}}});
  const std::string original = test_support::read_file(path);
  auto backups = [&] {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().find(".sauvegarde-") != std::string::npos) found.push_back(e.path());
    return found;
  };
  {
    ActualitesStore store(path);
    store.set_active(2, false);
    store.save_workbook();
    store.set_active(2, true);
    store.save_workbook();
    ASSERT_EQ(backups().size(), 1u);
    ASSERT_TRUE(store.backup_path());
    // The bytes equal the file as built, not the version after the first save, so the copy is
    // taken before the workbook is replaced.
    EXPECT_EQ(test_support::read_file(*store.backup_path()), original);
    std::string name = store.backup_path()->filename().string();
    // The prefix takes 15 characters and the extension 5, so a length of 35 leaves 15 in between.
    EXPECT_TRUE(name.starts_with("cat.sauvegarde-") && name.ends_with(".xlsx") && name.size() == 35u) << name;
  }
  // Two more openings, within the same second or not: each backup is a new file.
  for (int i = 0; i < 2; ++i) {
    ActualitesStore store(path);
    store.set_active(2, i == 0);
    store.save_workbook();
  }
  EXPECT_EQ(backups().size(), 3u);
  // Directory order is unspecified, so every backup is compared. Finding the original content
  // among the three proves that the later openings did not write over the first backup.
  bool original_kept = false;
  for (const auto& b : backups()) original_kept = original_kept || test_support::read_file(b) == original;
  EXPECT_TRUE(original_kept);
  EXPECT_FALSE(fs::exists(dir / "cat.tmp-actus.xlsx"));
}

// A workbook open in Excel or marked read-only refuses the save with the same error. Opening and
// changing it in memory still work; only writing is refused, before anything appears in the
// folder.
TEST(StoreSaving, LockedOrReadOnlyWorkbookIsLeftAlone) {
  TempDir dir;
  const std::string locked = "Fermez le classeur dans Excel avant de l'enregistrer.";
  enum class How { LockFile, ReadOnly };
  for (How how : {How::LockFile, How::ReadOnly}) {
    auto path = make_workbook(dir / "wb.xlsx", {.rows = {{std::string("a")}}});
    const std::string before = test_support::read_file(path);
    // Excel keeps a file with this "~$" prefix beside a workbook while it is open, and its
    // presence alone has to stop the save.
    if (how == How::LockFile) test_support::write_file(dir / "~$wb.xlsx", "lock");
    else fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ActualitesStore store(path);
    store.set_active(2, false);
    try {
      store.save_workbook();
      ADD_FAILURE() << "no error";
    } catch (const WorkbookLockedError& e) {
      EXPECT_EQ(std::string(e.what()), locked);
    }
    EXPECT_EQ(test_support::read_file(path), before);
    // The workbook plus the lock file make two entries, and the read-only case has just the
    // workbook.
    std::size_t entries = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
    EXPECT_EQ(entries, how == How::LockFile ? 2u : 1u);  // no backup, no temporary file
    // The change is still there for a later save once the workbook is free.
    fs::remove(dir / "~$wb.xlsx");
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    store.save_workbook();
    EXPECT_FALSE(ActualitesStore(path).list_actus().at(0).is_active);
    // The next case reuses the same name and counts the entries, so the folder has to be emptied
    // first.
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
  }
}

// A temporary file left by an interrupted save has the very name the next save uses. It must be
// overwritten and then be gone, not taken for a sign that another save is running.
TEST(StoreSaving, StaleTemporaryFileDoesNotBlockTheSave) {
  TempDir dir;
  auto path = make_workbook(dir / "wb.xlsx", {.rows = {{std::string("a")}}});
  test_support::write_file(dir / "wb.tmp-actus.xlsx", "reste d'un enregistrement interrompu");
  // Sets a distinctive mode so that the check at the end means something: the rename puts a new
  // file in place, and that file must carry the permissions of the old one.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  ActualitesStore store(path);
  store.set_active(2, false);
  store.save_workbook();
  EXPECT_FALSE(fs::exists(dir / "wb.tmp-actus.xlsx"));
  EXPECT_FALSE(ActualitesStore(path).list_actus().at(0).is_active);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
}

// Follows an image from its source into assets/actu beside the workbook, then looks images up by
// name. The steps build on each other: files created early are still there for the later checks.
TEST(StoreImages, ImportResolveAndCovers) {
  TempDir dir;
  auto path = make_workbook(dir / "wb.xlsx", {.with_catalogue = true});
  ActualitesStore store(path);
  // For imports where no question may be asked: being called is itself the failure. ADD_FAILURE
  // does not leave the function, so a choice still has to be returned.
  auto never = [](const std::string&) -> ConflictChoice {
    ADD_FAILURE() << "asked";
    return ConflictChoice::Cancel;
  };
  test_support::write_file(dir / "src" / "photo.gif", "GIF");
  EXPECT_EQ(message_of([&] { store.import_image(dir / "src" / "photo.gif", never); }),
            "Le format de photo.gif n'est pas pris en charge par le site.\nFormats acceptés : .jpeg, .jpg, .png, .webp.");
  EXPECT_EQ(message_of([&] { store.import_image(dir / "src" / "absent.jpg", never); }),
            "Le fichier absent.jpg est introuvable.");

  // The extension is accepted in capitals and the name keeps its spelling.
  test_support::write_file(dir / "src" / "photo.JPG", "new");
  EXPECT_EQ(store.import_image(dir / "src" / "photo.JPG", never), "photo.JPG");
  EXPECT_EQ(test_support::read_file(dir / "assets" / "actu" / "photo.JPG"), "new");
  EXPECT_EQ(store.import_image(dir / "assets" / "actu" / "photo.JPG", never), "photo.JPG");  // the same file

  test_support::write_file(dir / "src" / "photo.JPG", "newer");
  // Order matters here: Keep and Cancel must both leave "new" in the folder, so Replace, which
  // changes the content, runs last. Keep still returns the name, because the existing image will
  // be used, while Cancel returns nothing.
  struct Case {
    ConflictChoice choice;
    std::optional<std::string> result;
    std::string content;
  } cases[] = {{ConflictChoice::Keep, "photo.JPG", "new"},
               {ConflictChoice::Cancel, std::nullopt, "new"},
               {ConflictChoice::Replace, "photo.JPG", "newer"}};
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    auto answer = [&](const std::string& name) {
      asked.push_back(name);
      return c.choice;
    };
    EXPECT_EQ(store.import_image(dir / "src" / "photo.JPG", answer), c.result);
    EXPECT_EQ(asked, std::vector<std::string>{"photo.JPG"});
    EXPECT_EQ(test_support::read_file(dir / "assets" / "actu" / "photo.JPG"), c.content);
  }

  // Resolution order: the image folder first, then the older places.
  test_support::write_file(dir / "images" / "b.png", "b");
  // Files of the same name are added from the least to the most preferred place: images, then the
  // workbook's folder, then assets/actu. Each new one must win over those before it. Spaces around
  // the name and folders before it are ignored.
  EXPECT_EQ(store.resolve_image(" b.png "), dir / "images" / "b.png");
  test_support::write_file(dir / "b.png", "b2");
  EXPECT_EQ(store.resolve_image(" b.png "), dir / "b.png");
  EXPECT_EQ(store.resolve_image("sub\\b.png"), dir / "b.png");
  test_support::write_file(dir / "assets" / "actu" / "b.png", "b3");
  EXPECT_EQ(store.resolve_image("sub\\b.png"), dir / "assets" / "actu" / "b.png");
  EXPECT_EQ(store.resolve_image(""), std::nullopt);
  EXPECT_EQ(store.resolve_image("nulle-part.png"), std::nullopt);

  // Covers come from the catalogue's folders and are imported into the image folder.
  EXPECT_EQ(message_of([&] { store.use_cover("", never); }), "Ce livre n'a pas de couverture renseignée dans le catalogue.");
  // The message names just the file, without the folder part of the catalogue's entry.
  EXPECT_EQ(message_of([&] { store.use_cover("covers\\absente.jpg", never); }),
            "La couverture absente.jpg n'a pas été trouvée sur cet ordinateur.\nUtilisez « Choisir une image… » pour "
            "sélectionner le fichier.");
  test_support::write_file(dir / "dist" / "covers" / "premier.jpg", "cover");
  EXPECT_EQ(store.use_cover("premier.jpg", never), "premier.jpg");
  EXPECT_EQ(test_support::read_file(dir / "assets" / "actu" / "premier.jpg"), "cover");
  EXPECT_EQ(store.use_cover("premier.jpg", never), "premier.jpg");  // found in place: nothing asked
}

// Books are keyed by the normalized ISBN, so the numeric cell and the hyphenated text are both
// found under 13 plain digits. Titles are trimmed and a missing cell gives an empty string.
TEST(StoreCatalogue, BooksByIsbnAndValidation) {
  TempDir dir;
  auto path = make_workbook(dir / "wb.xlsx", {.with_catalogue = true});
  ActualitesStore store(path);
  ASSERT_EQ(store.books().size(), 2u);
  EXPECT_EQ(store.books().at("9782000000001").title, "Premier livre");
  EXPECT_EQ(store.books().at("9782000000001").cover_file, "premier.jpg");
  EXPECT_EQ(store.books().at("9782000000002").slug, "");
  auto [isbn, book] = store.lookup_isbn(core::Cell::text("978-2-00-000000-1"));
  EXPECT_EQ(isbn, "9782000000001");
  ASSERT_TRUE(book);
  EXPECT_EQ(book->slug, "premier-livre");
  // Two kinds of miss: text that is no ISBN gives an empty first part, while a well-formed ISBN
  // outside the catalogue keeps its digits and has no book.
  EXPECT_EQ(store.lookup_isbn(core::Cell::text("12")).first, "");
  EXPECT_FALSE(store.lookup_isbn(core::Cell::text("9780000000000")).second);

  test_support::write_file(dir / "assets" / "actu" / "ok.jpg", "x");
  // messages and confirmable run in parallel, one entry per issue in the order validate reports
  // them. An unknown ISBN is the one problem here the user may accept; the others block. The last
  // case shows that validation goes on after the first problem and returns them together.
  struct Case {
    Actu actu;
    std::vector<std::string> messages;
    std::vector<bool> confirmable;
  } cases[] = {
      {{.title = "ok", .id13 = "9782000000001", .link = "HTTPS://x.fr", .image = "ok.jpg"}, {}, {}},
      {{.title = "  ", .text = "\n"}, {"Renseignez au moins un titre ou un texte pour cette actualité."}, {false}},
      {{.title = "t", .date_raw = "5 mars"},
       {"La date « 5 mars » n'est pas valide. Utilisez le format JJ/MM/AAAA (ex. 31/12/2026)."}, {false}},
      {{.title = "t", .id13 = "97820"}, {"L'ISBN « 97820 » doit comporter exactement 13 chiffres."}, {false}},
      {{.title = "t", .id13 = "9780000000000"},
       {"L'ISBN 9780000000000 n'existe pas dans le catalogue (Master_Site).\nVoulez-vous enregistrer quand même ?"},
       {true}},
      {{.title = "t", .image = "C:\\photos\\absente.png"},
       {"L'image « absente.png » n'a pas été trouvée.\nChoisissez son fichier avant d'enregistrer l'actualité."},
       {false}},
      {{.title = "t", .link = "www.x.fr"},
       {"Le lien doit commencer par http:// ou https://\n(valeur actuelle : www.x.fr)"}, {false}},
      {{.text = "", .date_raw = "hier", .link = "ftp://x"},
       {"Renseignez au moins un titre ou un texte pour cette actualité.",
        "La date « hier » n'est pas valide. Utilisez le format JJ/MM/AAAA (ex. 31/12/2026).",
        "Le lien doit commencer par http:// ou https://\n(valeur actuelle : ftp://x)"},
       {false, false, false}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> messages;
    std::vector<bool> confirmable;
    for (const auto& issue : store.validate(c.actu)) {
      messages.push_back(issue.message);
      confirmable.push_back(issue.confirmable);
    }
    EXPECT_EQ(messages, c.messages) << c.actu.title;
    EXPECT_EQ(confirmable, c.confirmable) << c.actu.title;
  }
}

}  // namespace
}  // namespace actualites

namespace actualites {
namespace {

// One file operation refused: the workbook stays as it was, no temporary file is left, and the
// change is written by the next save.
TEST(StoreSaving, FailedWriteOrRenameLeavesTheWorkbook) {
  // Passes each operation on to the real one unless told to fail, so one object can refuse a save
  // and then let the next one through.
  struct FailingOps : core::FileOps {
    std::string fail;  // "write" or "replace"
    std::errc code{};
    void write_file_synced(const fs::path& p, std::string_view c) override {
      if (fail == "write") {
        // Half the content is written before the error, as on a full disk, so that there is a
        // partial file for the store to clean up.
        core::FileOps::write_file_synced(p, c.substr(0, c.size() / 2));  // a half-written file
        throw fs::filesystem_error("écriture", p, std::make_error_code(code));
      }
      core::FileOps::write_file_synced(p, c);
    }
    void replace_file(const fs::path& from, const fs::path& to) override {
      if (fail == "replace") throw fs::filesystem_error("remplacement", from, to, std::make_error_code(code));
      core::FileOps::replace_file(from, to);
    }
  };
  // Errors about permission are reported as a locked workbook, which the user can settle by
  // closing Excel. A full disk or a read error gives a general ActuError that names the file.
  struct Case {
    std::string fail;
    std::errc code;
    bool locked;
  } cases[] = {{"write", std::errc::permission_denied, true},
               {"write", std::errc::no_space_on_device, false},
               {"replace", std::errc::operation_not_permitted, true},
               {"replace", std::errc::io_error, false}};
  for (const auto& c : cases) {
    TempDir dir;
    auto path = make_workbook(dir / "wb.xlsx", {.rows = {{std::string("a")}}});
    const std::string before = test_support::read_file(path);
    // Declared before the store, which keeps a reference to it, so that it is destroyed after the
    // store.
    FailingOps ops;
    ops.fail = c.fail;
    ops.code = c.code;
    ActualitesStore store(path, ops);
    store.set_active(2, false);
    bool locked = false;
    std::string message;
    try {
      store.save_workbook();
    } catch (const WorkbookLockedError& e) {
      locked = true;
      message = e.what();
    } catch (const ActuError& e) {
      message = e.what();
    }
    EXPECT_EQ(locked, c.locked) << c.fail << " " << message;
    if (!c.locked) EXPECT_TRUE(message.starts_with("Le classeur wb.xlsx n'a pas pu être enregistré : ")) << message;
    EXPECT_EQ(test_support::read_file(path), before);
    EXPECT_FALSE(fs::exists(dir / "wb.tmp-actus.xlsx"));
    // With the failure lifted, the same store saves again without repeating set_active: the
    // pending change outlived the failed attempt.
    ops.fail.clear();
    store.save_workbook();
    EXPECT_FALSE(ActualitesStore(path).list_actus().at(0).is_active);
  }
}

}  // namespace
}  // namespace actualites
