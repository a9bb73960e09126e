/*
 * Runs the actus commands in process on a small workbook built afresh for each test, and checks
 * the status, the messages and the effect on disk. Changes are verified by reading the workbook
 * again with the list command, so a change that was never saved would fail. Refused commands are
 * checked by comparing the workbook's bytes before and after.
 */
#include "actualites/actus.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "tests/support/test_support.h"
#include "xlsx/test_workbooks.h"

namespace actualites {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

struct Outcome {
  int status;
  std::string out, err;
};

// Captures both streams as strings, so a test can check the status and the messages of one call
// together.
Outcome actus(std::vector<std::string> args) {
  std::ostringstream out, err;
  int status = actus_main(args, out, err);
  return {status, out.str(), err.str()};
}

class ActusTest : public ::testing::Test {
 protected:
  // Row index 1 here is row 2 for the commands. The item's Actif cell is left empty, which lists
  // as active, and its date is text with the day first. The one ISBN in Master_Site is what lets a
  // test add an item with a known book.
  void SetUp() override {
    xlsx::testing::XlsxWriter w(workbook);
    auto* cat = w.sheet("Master_Site");
    worksheet_write_string(cat, 0, 0, "id13", nullptr);
    worksheet_write_string(cat, 0, 1, "titre_norm", nullptr);
    worksheet_write_string(cat, 1, 0, "9782000000001", nullptr);
    worksheet_write_string(cat, 1, 1, "Livre", nullptr);
    auto* ws = w.sheet("ACTUS");
    const char* headers[] = {"Titre", "Texte", "Date", "Image", "Actif", "ISBN", "Lien"};
    for (int c = 0; c < 7; ++c) worksheet_write_string(ws, 0, c, headers[c], nullptr);
    worksheet_write_string(ws, 1, 0, "Existante", nullptr);
    worksheet_write_string(ws, 1, 1, "corps", nullptr);
    worksheet_write_string(ws, 1, 2, "05/03/2026", nullptr);
    w.close();
  }
  // ordered_json keeps the keys in the order printed, so a dump can be compared as exact text.
  nlohmann::ordered_json listed() {
    Outcome r = actus({"list", workbook.string(), "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::ordered_json::parse(r.out);
  }
  // Declared before workbook, whose initialiser uses it: members are initialised in declaration
  // order.
  TempDir dir;
  fs::path workbook = dir / "catalogue.xlsx";
};

TEST_F(ActusTest, ListAddEditActivate) {
  auto items = listed();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].dump(), R"({"row":2,"title":"Existante","text":"corps","date":"2026-03-05","date_raw":"",)"
                             R"("is_active":true,"id13":"","link":"","image":""})");

  Outcome add = actus({"add", workbook.string(), "--title", "Salon", "--date", "31/12/2026", "--isbn",
                   "978-2-00-000000-1", "--link", "https://salon.fr", "--inactive"});
  EXPECT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(add.out, "Actualité ajoutée à la ligne 3.\n");
  // The hyphenated ISBN given above comes back as 9782000000001, which is in the catalogue, so the
  // add needed no confirmation.
  items = listed();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1]["date"], "2026-12-31");
  EXPECT_EQ(items[1]["id13"], "9782000000001");
  EXPECT_EQ(items[1]["is_active"], false);

  Outcome edit = actus({"edit", workbook.string(), "3", "--text", "Nouveau texte"});
  EXPECT_EQ(edit.status, 0) << edit.err;
  items = listed();
  EXPECT_EQ(items[1]["text"], "Nouveau texte");
  EXPECT_EQ(items[1]["title"], "Salon");  // untouched
  EXPECT_EQ(items[1]["link"], "https://salon.fr");

  EXPECT_EQ(actus({"activate", workbook.string(), "3"}).status, 0);
  EXPECT_EQ(listed()[1]["is_active"], true);
  EXPECT_EQ(actus({"deactivate", workbook.string(), "2"}).status, 0);
  EXPECT_EQ(listed()[0]["is_active"], false);

  // The two rows have swapped states by now: row 2 was deactivated and row 3, added with
  // --inactive, was activated. The plain list shows dates day first, unlike the JSON.
  Outcome text = actus({"list", workbook.string()});
  EXPECT_EQ(text.out, "2\tmasquée\t05/03/2026\tExistante\n3\tpubliée\t31/12/2026\tSalon\n");
}

TEST_F(ActusTest, StatusesAndMessages) {
  test_support::write_file(dir / "photo.png", "png");
  // Same name as the image to add but other content, so that a replacement can be seen.
  test_support::write_file(dir / "assets" / "actu" / "photo.png", "other");
  // In args, "W" stands for the path of the test workbook, known only at run time. Only the start
  // of the error text is compared.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_start;
  } cases[] = {
      {{}, 2, "actus : commande manquante"},
      {{"supprimer", "x.xlsx"}, 2, "actus : commande inconnue : supprimer"},
      {{"add", "W"}, 2, "actus : "},                                   // no --title
      {{"add", "W", "--title", "t", "--couleur", "x"}, 2, "actus : argument non reconnu : --couleur"},
      {{"edit", "W", "deux", "--title", "t"}, 2, "actus : numéro de ligne invalide"},
      {{"activate", "W"}, 2, "actus : classeur et numéro de ligne attendus"},
      {{"list", "absent.xlsx"}, 1, "Le classeur absent.xlsx est introuvable."},
      {{"activate", "W", "9"}, 1, "La ligne 9 de la feuille ACTUS ne contient pas d'actualité."},
      {{"add", "W", "--title", "t", "--date", "5 mars"}, 1, "La date « 5 mars » n'est pas valide."},
      {{"add", "W", "--title", "", "--link", "www.x"}, 1, "Renseignez au moins un titre ou un texte"},
      {{"add", "W", "--title", "t", "--isbn", "9780000000000"}, 4,
       "L'ISBN 9780000000000 n'existe pas dans le catalogue (Master_Site)."},
      {{"add", "W", "--title", "t", "--image", (dir / "photo.png").string()}, 4, "Une image nommée photo.png existe déjà"},
  };
  const std::string before = test_support::read_file(workbook);
  // Each case is copied because its "W" arguments are overwritten.
  for (auto c : cases) {
    for (auto& a : c.args)
      if (a == "W") a = workbook.string();
    Outcome r = actus(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(r.err.starts_with(c.err_start)) << r.err;
    // Checked after every case, so an earlier refusal cannot alter the workbook a later one starts
    // from.
    EXPECT_EQ(test_support::read_file(workbook), before);
  }
  EXPECT_EQ(test_support::read_file(dir / "assets" / "actu" / "photo.png"), "other");

  // --yes accepts the warning and replaces the image of the same name.
  Outcome yes = actus({"add", workbook.string(), "--title", "t", "--isbn", "9780000000000", "--image",
                   (dir / "photo.png").string(), "--yes"});
  EXPECT_EQ(yes.status, 0) << yes.err;
  EXPECT_EQ(test_support::read_file(dir / "assets" / "actu" / "photo.png"), "png");
  // Index 1 is the first added row: none of the refused adds above left one behind.
  EXPECT_EQ(listed()[1]["image"], "photo.png");
}

// Covers two signs of a lock in turn: the ~$ owner file Excel puts beside an open workbook, then a
// workbook without write permission.
TEST_F(ActusTest, LockedWorkbookIsNotWritten) {
  const std::string before = test_support::read_file(workbook);
  auto entries = [&] { return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()); };
  for (bool read_only : {false, true}) {
    if (read_only) fs::permissions(workbook, fs::perms::owner_read | fs::perms::group_read);
    else test_support::write_file(dir / "~$catalogue.xlsx", "");
    // Counted after the owner file is created, so that only files left by the command would change
    // the number.
    auto count = entries();
    Outcome r = actus({"deactivate", workbook.string(), "2"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Fermez le classeur dans Excel avant de l'enregistrer.\n");
    EXPECT_EQ(test_support::read_file(workbook), before);
    EXPECT_EQ(entries(), count);  // no backup, no temporary file
    // Leaves the second pass with the read-only workbook alone. Removing a file that does not
    // exist is no error, so that pass gets through here too.
    fs::remove(dir / "~$catalogue.xlsx");
  }
}

}  // namespace
}  // namespace actualites
