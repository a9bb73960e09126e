// The news editor's window, driven through its operations with scripted dialogs; what it saves is read
// back by openpyxl.
#include "actualites/actualites_editor.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/test_support.h"
#include "tk/scripted_dialogs.h"
#include "xlsx/test_workbooks.h"

namespace {

namespace fs = std::filesystem;
using actualites::EditorApp;
using test_support::TempDir;
using namespace std::chrono_literals;

// A valid ISBN-13: the first twelve digits, weighted 1 and 3 in turn, add up to 112, so the check
// digit is 8. The tests also type it with hyphens or spaces and expect this form back.
constexpr const char* BOOK_ISBN = "9782070368228";

// ACTUS with one item in row 2, and a catalogue holding one book.
fs::path make_workbook(const fs::path& path, bool with_actus = true) {
  xlsx::testing::XlsxWriter w(path);
  auto* catalogue = w.sheet("Master_Site");
  const char* head[] = {"id13", "Titre_norm", "slug", "Cover_file"};
  for (int c = 0; c < 4; ++c) worksheet_write_string(catalogue, 0, c, head[c], nullptr);
  // libxlsxwriter counts from 0, so index 1 is row 2 in Excel. For the news sheet that number is
  // also the item's identifier in the editor's list.
  worksheet_write_string(catalogue, 1, 0, BOOK_ISBN, nullptr);
  worksheet_write_string(catalogue, 1, 1, "L'Étranger", nullptr);
  worksheet_write_string(catalogue, 1, 2, "l-etranger", nullptr);
  worksheet_write_string(catalogue, 1, 3, "etranger.jpg", nullptr);
  if (with_actus) {
    auto* actus = w.sheet("ACTUS");
    const char* headers[] = {"Titre", "Texte", "Date", "Image", "Actif", "ISBN", "Lien"};
    for (int c = 0; c < 7; ++c) worksheet_write_string(actus, 0, c, headers[c], nullptr);
    worksheet_write_string(actus, 1, 0, "Salon de Paris", nullptr);
    worksheet_write_string(actus, 1, 1, "Retrouvez-nous au <em>stand</em> B12.", nullptr);
    lxw_datetime date{2026, 3, 5, 0, 0, 0};
    // Written as a true Excel date, a number with a date format, and not as text; the editor has
    // to turn it into 05/03/2026 for its list.
    worksheet_write_datetime(actus, 1, 2, &date, w.number_format("dd/mm/yyyy"));
    worksheet_write_number(actus, 1, 4, 1, nullptr);
  } else {
    // The catalogue is present in this variant too, so the missing ACTUS sheet is the only reason
    // left to refuse the workbook.
    worksheet_write_string(w.sheet("Feuil1"), 0, 0, "rien", nullptr);
  }
  w.close();
  return path;
}

struct Shell {
  int status = -1;
  std::string output;
};

// Reads to the end of the output before pclose waits for the command, so the call blocks until the
// command has finished. The added 2>&1 binds to the last command of a pipeline, whose errors then
// land in output too.
Shell run_shell(const std::string& command) {
  Shell out;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) out.output += buffer;
    int raw = pclose(pipe);
    out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  return out;
}

// Keeps spaces in a path together for the shell. The path itself must not contain a single quote.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The ACTUS sheet as openpyxl reads it: rows of values, and their number formats.
nlohmann::json read_back(const fs::path& workbook) {
  Shell read = run_shell(std::string(DEBIAN_PYTHON3) + " " + READ_ACTUS + " " + quoted(workbook));
  EXPECT_EQ(read.status, 0) << read.output;
  return nlohmann::json::parse(read.output);
}

std::string file_bytes(const fs::path& path) { return test_support::read_file(path); }

// Looks for the marker inside the names only, at the top level of the folder. Its absence counts
// as well: a declined save must leave no backup behind.
bool has_backup(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().find(".sauvegarde-") != std::string::npos) return true;
  return false;
}

class NewsEditorTest : public ::testing::Test {
 protected:
  void SetUp() override { workbook = make_workbook(dir / "classeur.xlsx"); }

  // Goes through the editor's normal start and hands the window to app, which is null until then,
  // so a test calls this before it uses app. The single update lets Tk work off pending events
  // first.
  EditorApp& open() {
    auto started = actualites::start_editor({workbook.string()}, ui, dialogs);
    EXPECT_EQ(started.exit_code, 0);
    app = std::move(started.app);
    ui.update();
    return *app;
  }
  // Tk ends the content of a text widget with a newline of its own; end-1c leaves it out, so
  // body() returns what set_body() put in.
  std::string body() { return ui.call({EditorApp::TEXT, "get", "1.0", "end-1c"}); }
  void set_body(const std::string& text) {
    ui.call({EditorApp::TEXT, "delete", "1.0", "end"});
    ui.call({EditorApp::TEXT, "insert", "1.0", text});
  }
  void select_in_body(const std::string& from, const std::string& to) {
    ui.call({EditorApp::TEXT, "tag", "add", "sel", from, to});
  }
  std::string list_value(const std::string& row, const std::string& column) {
    return ui.call({EditorApp::TREE, "set", row, column});
  }
  std::vector<std::string> titles_of_calls() {
    std::vector<std::string> out;
    for (const auto& call : dialogs.calls()) out.push_back(call.title);
    return out;
  }

  TempDir dir;
  fs::path workbook;
  tk::Interp ui{{.app_name = "news-editor-test"}};
  tk::ScriptedDialogs dialogs;
  // Declared last so that it is destroyed first, while the interpreter and the dialogs passed to
  // start_editor still exist.
  std::unique_ptr<EditorApp> app;
};

// The nullopt answer is a cancelled file dialog. Cancelling is no error, hence code 0, whereas a
// workbook that gets refused gives 1.
TEST_F(NewsEditorTest, StartingWithoutAWorkbookAndCancellingOpensNoWindow) {
  dialogs.answer(std::nullopt);
  auto started = actualites::start_editor({}, ui, dialogs);
  EXPECT_EQ(started.app, nullptr);
  EXPECT_EQ(started.exit_code, 0);
  ASSERT_EQ(dialogs.calls().size(), 1u);
  const auto& asked = dialogs.calls()[0];
  EXPECT_EQ(asked.kind, "open_file");
  EXPECT_EQ(asked.title, "Choisir le classeur Excel du site");
  ASSERT_EQ(asked.request.types.size(), 2u);
  EXPECT_EQ(asked.request.types[0].label, "Classeur Excel");
  EXPECT_EQ(asked.request.types[1].label, "Tous fichiers");
  EXPECT_EQ(ui.call({"wm", "state", "."}), "withdrawn");
}

TEST_F(NewsEditorTest, AWorkbookWithoutTheNewsSheetIsRefused) {
  fs::path other = make_workbook(dir / "autre.xlsx", false);
  auto started = actualites::start_editor({other.string()}, ui, dialogs);
  EXPECT_EQ(started.app, nullptr);
  EXPECT_EQ(started.exit_code, 1);
  ASSERT_EQ(dialogs.calls().size(), 1u);
  EXPECT_EQ(dialogs.calls()[0].kind, "error");
  EXPECT_EQ(dialogs.calls()[0].title, "Classeur");
  EXPECT_EQ(dialogs.calls()[0].message,
            "Ce classeur ne contient pas de feuille « ACTUS ».\nVérifiez que vous avez ouvert le bon fichier.");
}

TEST_F(NewsEditorTest, TheWindowShowsTheWorkbookAndItsItems) {
  open();
  EXPECT_EQ(ui.call({"wm", "title", "."}), "Actualités — classeur.xlsx");
  EXPECT_EQ(ui.call({"wm", "state", "."}), "normal");
  EXPECT_EQ(ui.call({EditorApp::TREE, "children", ""}), "2");
  EXPECT_EQ(list_value("2", "actif"), "✔");
  EXPECT_EQ(list_value("2", "date"), "05/03/2026");
  EXPECT_EQ(list_value("2", "titre"), "Salon de Paris");
  EXPECT_EQ(app->var_status.get(), "Prêt.");
  EXPECT_TRUE(app->var_active.get());

  // Modifying without a selection asks for one; with it, the form is filled.
  app->load_selected();
  EXPECT_EQ(titles_of_calls(), (std::vector<std::string>{"Sélection"}));
  ui.call({EditorApp::TREE, "selection", "set", "2"});
  app->load_selected();
  EXPECT_EQ(app->var_title.get(), "Salon de Paris");
  EXPECT_EQ(body(), "Retrouvez-nous au <em>stand</em> B12.");
  EXPECT_EQ(app->var_date.get(), "05/03/2026");
  EXPECT_EQ(app->current_row(), 2u);
  EXPECT_EQ(app->var_status.get(), "Modification de la ligne 2.");

  app->new_actu();
  // Without a current row the next save adds a row instead of changing one.
  EXPECT_EQ(app->current_row(), std::nullopt);
  EXPECT_EQ(app->var_title.get(), "");
  EXPECT_EQ(body(), "");
  EXPECT_EQ(ui.call({EditorApp::TREE, "selection"}), "");
}

TEST_F(NewsEditorTest, ANewItemIsSavedAtOnceAndReadBackByAnotherReader) {
  open();
  app->var_title.set("Prix 🌐 des lecteurs");
  set_body("Le livre <strong>primé</strong>.\n");
  // The fields are typed loosely and come back tidied: 5/3/2026 is stored as 2026-03-05, the ISBN
  // loses its hyphens, the link its outer spaces and the text its last newline.
  app->var_date.set("5/3/2026");
  app->var_isbn.set("978-2-07-036822-8");
  app->var_link.set(" https://exemple.fr/prix ");
  app->save();
  EXPECT_TRUE(dialogs.calls().empty()) << dialogs.calls().at(0).message;
  EXPECT_EQ(app->current_row(), 3u);
  EXPECT_EQ(app->var_status.get(), "Actualité enregistrée (ligne 3). Classeur sauvegardé.");
  EXPECT_EQ(ui.call({EditorApp::TREE, "selection"}), "3");
  EXPECT_TRUE(has_backup(dir.path()));

  auto sheet = read_back(workbook);
  ASSERT_EQ(sheet["rows"].size(), 3u);
  auto row = sheet["rows"][2];
  EXPECT_EQ(row[0], "Prix 🌐 des lecteurs");
  EXPECT_EQ(row[1], "Le livre <strong>primé</strong>.");
  EXPECT_EQ(row[2], "2026-03-05");
  EXPECT_EQ(row[4], 1);
  EXPECT_EQ(row[5], BOOK_ISBN);
  EXPECT_EQ(row[6], "https://exemple.fr/prix");
  // @ is Excel's text format, which keeps the thirteen digits from being shown or re-entered as a
  // number.
  EXPECT_EQ(sheet["formats"][2][5], "@");
  EXPECT_EQ(sheet["sheets"], (nlohmann::json{"Master_Site", "ACTUS"}));
}

TEST_F(NewsEditorTest, AnEmptyFormIsNotSaved) {
  open();
  std::string before = file_bytes(workbook);
  app->save();
  ASSERT_EQ(dialogs.calls().size(), 1u);
  EXPECT_EQ(dialogs.calls()[0].title, "Impossible d'enregistrer");
  EXPECT_EQ(dialogs.calls()[0].message, "Renseignez au moins un titre ou un texte pour cette actualité.");
  EXPECT_EQ(file_bytes(workbook), before);
}

TEST_F(NewsEditorTest, AnUnreadableDateStopsBeforeValidation) {
  open();
  app->var_date.set("5 mars");  // with an empty title too: only the date is reported
  app->save();
  ASSERT_EQ(dialogs.calls().size(), 1u);
  EXPECT_EQ(dialogs.calls()[0].kind, "error");
  EXPECT_EQ(dialogs.calls()[0].title, "Date");
  EXPECT_EQ(dialogs.calls()[0].message,
            "La date « 5 mars » n'est pas valide. Utilisez le format JJ/MM/AAAA (ex. 31/12/2026).");
  EXPECT_EQ(app->var_date.get(), "5 mars");
}

TEST_F(NewsEditorTest, LookingABookUpKeepsItsThirteenDigits) {
  open();
  app->var_isbn.set(" 978 2 07 036822 8 ");
  app->lookup_book();
  EXPECT_TRUE(dialogs.calls().empty());
  EXPECT_EQ(app->var_isbn.get(), BOOK_ISBN);
  EXPECT_EQ(app->var_book_info.get(),
            "Livre trouvé : L'Étranger\nSur le site, le titre de l'actualité renverra à sa fiche "
            "(livres/l-etranger.html).\nSa couverture (etranger.jpg) peut servir de visuel si vous le souhaitez : "
            "bouton « Choisir la couverture comme visuel ».");

  app->var_isbn.set("978 2");
  app->lookup_book();
  EXPECT_EQ(dialogs.calls().back().title, "ISBN invalide");
  EXPECT_EQ(dialogs.calls().back().message,
            "« 978 2 » n'est pas un ISBN valide : il faut 13 chiffres\n(les espaces et tirets sont acceptés).");

  // The weighted sum of the first twelve digits is 134, so the check digit 6 is right. The number
  // passes as an ISBN and only the catalogue search fails, which gives a warning and clears the
  // previous book's details.
  app->var_isbn.set("9791234567896");
  app->lookup_book();
  EXPECT_EQ(dialogs.calls().back().kind, "warning");
  EXPECT_EQ(dialogs.calls().back().title, "Livre introuvable");
  EXPECT_EQ(app->var_book_info.get(), "");
}

TEST_F(NewsEditorTest, AnUnknownIsbnAsksAndNoSavesNothing) {
  open();
  std::string before = file_bytes(workbook);
  app->var_title.set("Colloque");
  app->var_isbn.set("979-1-23-456789-6");
  dialogs.answer("no");
  app->save();
  ASSERT_EQ(dialogs.calls().size(), 1u);
  EXPECT_EQ(dialogs.calls()[0].kind, "yes_no");
  EXPECT_EQ(dialogs.calls()[0].title, "Confirmation");
  EXPECT_EQ(dialogs.calls()[0].message,
            "L'ISBN 9791234567896 n'existe pas dans le catalogue (Master_Site).\nVoulez-vous enregistrer quand même ?");
  EXPECT_EQ(file_bytes(workbook), before);
  EXPECT_FALSE(has_backup(dir.path()));
  EXPECT_EQ(app->var_title.get(), "Colloque");

  dialogs.answer("yes");
  app->save();
  auto rows = read_back(workbook)["rows"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][0], "Colloque");
  EXPECT_EQ(rows[2][5], "9791234567896");
}

TEST_F(NewsEditorTest, ShortcutsWrapTheSelectionOrLeaveTheCursorBetweenTheTags) {
  open();
  // Tk sends generated key events to the window that has the focus, so the text widget must hold
  // it before the shortcuts are tried.
  ui.call({"focus", "-force", EditorApp::TEXT});
  ui.update();
  struct Case {
    std::string key, text, sel_from, sel_to, body, cursor, selected;
  };
  // Cursor columns count from 0. abc and the opening em tag make 3 + 4 = 7, between the tags; un
  // with its space, the opening strong tag and mot make 3 + 8 + 3 = 14, after the wrapped word.
  // The globe takes two positions in the text widget, so its row has the same numbers. Upper and
  // lower case are separate key names to Tk, hence both are tried.
  const Case cases[] = {
      {"<Control-i>", "abc", "", "", "abc<em></em>", "1.7", ""},
      {"<Control-I>", "abc", "", "", "abc<em></em>", "1.7", ""},
      {"<Control-b>", "un mot", "1.3", "1.6", "un <strong>mot</strong>", "1.14", "mot"},
      {"<Control-B>", "🌐 mot", "1.3", "1.6", "🌐 <strong>mot</strong>", "1.14", "mot"},
  };
  for (const auto& c : cases) {
    set_body(c.text);
    ui.call({EditorApp::TEXT, "mark", "set", "insert", "end-1c"});
    if (!c.sel_from.empty()) select_in_body(c.sel_from, c.sel_to);
    ui.call({"event", "generate", EditorApp::TEXT, c.key});
    ui.update();
    EXPECT_EQ(body(), c.body) << c.key;
    EXPECT_EQ(ui.call({EditorApp::TEXT, "index", "insert"}), c.cursor) << c.key;
    auto ranges = tk::split_list(ui.call({EditorApp::TEXT, "tag", "ranges", "sel"}));
    std::string selected = ranges.size() == 2 ? ui.call({EditorApp::TEXT, "get", ranges[0], ranges[1]}) : "";
    EXPECT_EQ(selected, c.selected) << c.key;
  }

  set_body("petit");
  select_in_body("1.0", "1.5");
  app->apply_format(actualites::FormatKind::small_caps);
  EXPECT_EQ(body(), "<span class=\"small-caps\">petit</span>");
}

TEST_F(NewsEditorTest, LinksAreCheckedAndTheirLabelEscaped) {
  open();
  set_body("voir le programme");
  select_in_body("1.5", "1.7");
  // The address has no scheme and is refused, so the text must stay as it was.
  dialogs.answer("www.exemple.fr");
  app->insert_link();
  EXPECT_EQ(dialogs.calls().back().title, "Lien");
  EXPECT_EQ(body(), "voir le programme");

  // Adding the sel tag extends a selection and does not replace it, so the earlier one has to go
  // first.
  ui.call({EditorApp::TEXT, "tag", "remove", "sel", "1.0", "end"});
  select_in_body("1.8", "1.17");
  // A selection serves as the label, so only the address is asked for. Its ampersand is written as
  // an entity in the attribute.
  dialogs.answer("https://exemple.fr/?a=1&b=2");
  app->insert_link();
  EXPECT_EQ(body(), "voir le <a href=\"https://exemple.fr/?a=1&amp;b=2\">programme</a>");

  set_body("Voir : ");
  ui.call({EditorApp::TEXT, "mark", "set", "insert", "end-1c"});
  // Nothing is selected now, so two answers are queued in the order of the questions, the address
  // and then the visible text. The text is trimmed, and its angle brackets and ampersand are
  // escaped.
  dialogs.answer("https://exemple.fr");
  dialogs.answer(" Prix <Goncourt> & co ");
  app->insert_link();
  EXPECT_EQ(body(), "Voir : <a href=\"https://exemple.fr\">Prix &lt;Goncourt&gt; &amp; co</a>");
  EXPECT_EQ(ui.call({EditorApp::TEXT, "compare", "insert", "==", "end-1c"}), "1");
  EXPECT_EQ(dialogs.calls().back().kind, "ask_text");
  EXPECT_EQ(dialogs.calls().back().message, "Texte visible du lien (laissez vide pour afficher l'adresse) :");
}

TEST_F(NewsEditorTest, DeactivatingChangesTheMarkAndTheWorkbookAtOnce) {
  open();
  ui.call({EditorApp::TREE, "selection", "set", "2"});
  dialogs.answer("yes");
  app->toggle_selected();
  EXPECT_EQ(dialogs.calls().at(0).message, "Voulez-vous désactiver « Salon de Paris » ?");
  EXPECT_EQ(list_value("2", "actif"), "—");
  EXPECT_EQ(app->var_status.get(), "Actualité désactivée et classeur enregistré.");
  EXPECT_EQ(read_back(workbook)["rows"][1][4], 0);

  dialogs.answer("no");
  app->toggle_selected();
  EXPECT_EQ(dialogs.calls().back().message, "Voulez-vous réactiver « Salon de Paris » ?");
  EXPECT_EQ(read_back(workbook)["rows"][1][4], 0);
}

TEST_F(NewsEditorTest, AnOpenWorkbookKeepsTheFormAndTheNextSaveWritesItOnce) {
  open();
  // Excel places a file of this name beside a workbook it has open, and its presence alone makes
  // the editor refuse to write.
  test_support::write_file(dir / "~$classeur.xlsx", "verrou");
  app->var_title.set("Rencontre");
  set_body("Avec l'autrice.");
  app->save();
  ASSERT_EQ(dialogs.calls().size(), 1u);
  EXPECT_EQ(dialogs.calls()[0].title, "Classeur ouvert");
  EXPECT_EQ(dialogs.calls()[0].message, "Fermez le classeur dans Excel avant de l'enregistrer.");
  EXPECT_EQ(app->var_title.get(), "Rencontre");
  EXPECT_EQ(body(), "Avec l'autrice.");
  EXPECT_EQ(read_back(workbook)["rows"].size(), 2u);

  // A refused deactivation is undone in memory too, so the next save does not publish it unasked.
  ui.call({EditorApp::TREE, "selection", "set", "2"});
  dialogs.answer("yes");
  app->toggle_selected();
  EXPECT_EQ(dialogs.calls().back().title, "Classeur ouvert");

  fs::remove(dir / "~$classeur.xlsx");
  // The form still holds the new item, so one row is added: headings, first item and this one make
  // 3. A second copy from the refused save would make 4.
  app->save();
  auto rows = read_back(workbook)["rows"];
  ASSERT_EQ(rows.size(), 3u) << rows.dump();
  EXPECT_EQ(rows[2][0], "Rencontre");
  EXPECT_EQ(rows[1][4], 1);
}

TEST_F(NewsEditorTest, AnImageAlreadyInTheNewsFolderAsksAndKeepUsesIt) {
  open();
  test_support::write_file(dir / "assets/actu/photo.jpg", "ancienne");
  test_support::write_file(dir / "ailleurs/photo.jpg", "nouvelle");
  dialogs.answer((dir / "ailleurs/photo.jpg").string());
  // Answers the question about the existing file; no keeps the one in the folder, whose content is
  // checked below.
  dialogs.answer("no");
  app->pick_image();
  ASSERT_EQ(dialogs.calls().size(), 2u);
  EXPECT_EQ(dialogs.calls()[0].title, "Choisir une image d'actualité");
  EXPECT_EQ(dialogs.calls()[1].kind, "yes_no_cancel");
  EXPECT_EQ(dialogs.calls()[1].title, "Fichier déjà présent");
  EXPECT_EQ(app->var_image.get(), "photo.jpg");
  EXPECT_EQ(app->var_status.get(), "Image copiée dans le dossier « assets/actu » : photo.jpg");
  EXPECT_EQ(file_bytes(dir / "assets/actu/photo.jpg"), "ancienne");

  app->var_title.set("Vernissage");
  app->save();
  auto rows = read_back(workbook)["rows"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][3], "photo.jpg");
}

TEST_F(NewsEditorTest, TheBooksCoverBecomesTheVisualAfterAsking) {
  open();
  app->use_book_cover();
  EXPECT_EQ(dialogs.calls().back().title, "Couverture");
  EXPECT_EQ(dialogs.calls().back().kind, "info");

  // The cover is looked for in covers next to the workbook and copied into assets/actu when
  // chosen.
  test_support::write_file(dir / "covers/etranger.jpg", "couverture");
  app->var_isbn.set(BOOK_ISBN);
  app->var_image.set("salon.jpg");
  dialogs.answer("no");
  app->use_book_cover();
  EXPECT_EQ(dialogs.calls().back().title, "Remplacer le visuel ?");
  EXPECT_EQ(dialogs.calls().back().message,
            "Un visuel est déjà choisi (salon.jpg).\nLe remplacer par la couverture etranger.jpg ?");
  EXPECT_EQ(app->var_image.get(), "salon.jpg");

  dialogs.answer("yes");
  app->use_book_cover();
  EXPECT_EQ(app->var_image.get(), "etranger.jpg");
  EXPECT_EQ(app->var_status.get(), "Image : etranger.jpg");
  EXPECT_EQ(file_bytes(dir / "assets/actu/etranger.jpg"), "couverture");
}

// The program itself, started by `command` (a shell line): a window titled after the workbook, which
// another process reaches through `send`, and no temporary folder left once it is closed.
void expect_program_window(const std::string& command, const fs::path& temp) {
  // run_shell returns only when the program ends, so it runs in a thread. The captured reference
  // stays valid because join() comes before this function returns.
  std::thread program([&] { run_shell(command); });
  // Before the program has registered, send fails: the answer is then the error, and wish still ends.
  auto send = [](const std::string& script) {
    // catch turns a failed send into a text, and exit is needed because wish would otherwise stay
    // in its event loop. The script is echoed in single quotes and must not contain one.
    std::string tcl = "catch {send FENDRIL-Actualites {" + script + "}} answer; puts $answer; exit";
    return run_shell("echo '" + tcl + "' | timeout 20 wish8.6").output;
  };
  std::string title;
  // puts adds a newline, hence the \n in the title compared. With a pause of 100 ms, a hundred
  // attempts give the program ten seconds at least to show its window.
  for (int attempt = 0; attempt < 100 && title != "Actualités — classeur.xlsx\n"; ++attempt) {
    std::this_thread::sleep_for(100ms);
    title = send("wm title .");
  }
  EXPECT_EQ(title, "Actualités — classeur.xlsx\n");
  EXPECT_EQ(send(".list.tree set 2 titre"), "Salon de Paris\n");
  // The French word comes from the message catalogue in Tk's script folder, so it shows that these
  // scripts were found.
  EXPECT_EQ(send("namespace eval ::tk {::msgcat::mc &Open}"), "&Ouvrir\n");
  send("destroy .");
  // Closing the window ends the program. Its folder can be checked only after join(), when the
  // clean-up is over.
  program.join();
  EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(NewsEditorTest, TheProgramOpensTheWorkbookGivenAndCleansUpWhenClosed) {
  fs::path temp = dir / "tmp";
  fs::create_directories(temp);
  expect_program_window("TMPDIR=" + quoted(temp) + " " + NEWS_EDITOR_PROGRAM + " " + quoted(workbook), temp);
}

// As on a machine without Tcl/Tk's script folders: /usr/share/tcltk hidden under an empty tmpfs in a
// private mount namespace; the program's payload brings its own.
TEST_F(NewsEditorTest, TheProgramOpensWhereTheSystemsTclScriptsAreMissing) {
  // The double quote opened before mount is closed by whoever completes the command, with true for
  // the trial run or with the program below.
  const std::string hide = "unshare -m --propagation private sh -c \"mount -t tmpfs tmpfs /usr/share/tcltk && ";
  // Mounting needs rights that a test machine or container may refuse, so the test is skipped
  // there rather than failed.
  if (run_shell(hide + "true\"").status != 0) GTEST_SKIP() << "no private mount namespace here (unshare -m)";
  fs::path temp = dir / "tmp";
  fs::create_directories(temp);
  // The single quotes from quoted() stand inside the double quotes of sh -c; the outer shell
  // passes them on and the inner one uses them. exec lets the program take the place of that inner
  // shell.
  expect_program_window(
      hide + "TMPDIR=" + quoted(temp) + " exec " + NEWS_EDITOR_PROGRAM + " " + quoted(workbook) + "\"", temp);
}

}  // namespace
