// The validator's window driven through its operations, with scripted dialogs, on a virtual
// display (the gui label runs this program under xvfb-run).
#include "onix_validator/window/onix_validator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "onix_validator/kalvet.h"
#include "onix_validator/onix_test_fixtures.h"
#include "tk/scripted_dialogs.h"

namespace kalvet {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::onix30_message;
using testing::replaced;
namespace fs = std::filesystem;

// Fixture that drives one window through its public methods and reads the result back from the Tk
// widgets, the status variable and the recorded dialogs. A test first prepares files in `dir_` and
// fields of the window, then runs an operation, then pumps events until the worker's results have
// arrived.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { KALVET_REQUIRE_SCHEMAS(); }
  // The schema directory is set by a free function, outside the fixture, so it is put back after
  // each test and cannot leak into the next one.
  void TearDown() override { set_schema_dir({}); }

  // The window is built on the first call and reused afterwards, so its constructor runs inside
  // the test body, after `SetUp`.
  OnixValidatorGUI& window() {
    if (!gui_) gui_ = std::make_unique<OnixValidatorGUI>(ui_, dialogs_);
    return *gui_;
  }
  // Takes one Tcl command already cut into words and returns its result as text, which is why the
  // tests compare numbers as strings such as "18".
  std::string call(const std::vector<std::string>& words) { return ui_.call(words); }
  std::string state_of(const char* button) { return call({button, "cget", "-state"}); }

  // Runs "Valider" and handles events until the run is over; false if it never ends.
  bool validate_now() {
    // A refused run leaves `running()` false, so the wait below ends at once with true. True
    // therefore means "no run in progress", not "files were checked"; callers look at the table or
    // the status as well.
    window().run_validation();
    return pump_until([&] { return !window().running(); });
  }
  // Handles events on the calling thread until `done` holds. `done` is tested before the clock, so
  // a condition that already holds succeeds without waiting, and a hung worker ends in false
  // instead of blocking the test program.
  template <class Done>
  bool pump_until(Done done, std::chrono::seconds limit = 120s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // The window takes the worker's events from its queue in a timer, and timers fire only while
      // events are handled. Without this call `running()` would stay true up to the deadline.
      ui_.update();
      // The short sleep leaves the processor to the worker instead of spinning on the condition.
      std::this_thread::sleep_for(2ms);
    }
    // One more round handles what the last event left pending, so the caller reads widgets that
    // are up to date.
    ui_.update();
    return true;
  }
  // The table's rows as the user sees them.
  std::vector<std::vector<std::string>> table() {
    std::vector<std::vector<std::string>> rows;
    // The empty item name is the root of the tree, so its children are the rows in display order.
    // Each row's `-values` is itself a Tcl list and is split into cells.
    for (const auto& item : tk::split_list(call({OnixValidatorGUI::tree, "children", ""})))
      rows.push_back(tk::split_list(call({OnixValidatorGUI::tree, "item", item, "-values"})));
    return rows;
  }
  std::vector<std::string> files_in_table() {
    std::vector<std::string> files;
    // Cell 2 is the file column, after level and code. Only the last path component is kept, and
    // `at` throws if a row has too few cells.
    for (const auto& row : table()) files.push_back(fs::path(row.at(2)).filename().string());
    return files;
  }
  // `name` may contain sub-folders, as in "feeds/sub/c.onx". The tests don't create them first, so
  // they count on `write_file` to do it.
  fs::path write(const std::string& name, const std::string& content) {
    auto path = dir_ / name;
    test_support::write_file(path, content);
    return path;
  }
  // A message with one invalid code. The tests count on it giving exactly one finding under the
  // "xsd" choice: two such files give "2 erreur(s)".
  static std::string bad_message() {
    return replaced(onix30_message(), "<NotificationType>03", "<NotificationType>99");
  }

  // `ui_` and `dialogs_` must stay declared before `gui_`: the window keeps references to both,
  // and members are destroyed in reverse order.
  tk::Interp ui_{{.app_name = "FENDRIL-ONIX-test"}};
  tk::ScriptedDialogs dialogs_;
  std::unique_ptr<OnixValidatorGUI> gui_;
  test_support::TempDir dir_;
};

TEST_F(WindowTest, ControlsTextsAndSizes) {
  window();
  // Tk computes the layout while it handles events, so the geometry and the stretched column width
  // can be read only after this.
  ui_.update();
  EXPECT_EQ(call({"wm", "title", "."}), "Validateur ONIX (kalvet)");
  EXPECT_EQ(call({"wm", "minsize", "."}), "950 620");
  // `wm geometry` appends the window's position to its size, and the position depends on the
  // display, so only the beginning is compared.
  EXPECT_THAT(call({"wm", "geometry", "."}), ::testing::StartsWith("1050x680"));
  EXPECT_EQ(call({".top.path.label", "cget", "-text"}), "Fichier ou dossier :");
  EXPECT_EQ(call({".top.path.label", "cget", "-width"}), "18");
  // each path field right after its label
  EXPECT_THAT(tk::split_list(call({"pack", "slaves", ".top.path"})),
              ElementsAre(".top.path.label", ".top.path.entry", ".top.path.file", ".top.path.dir"));
  EXPECT_THAT(tk::split_list(call({"pack", "slaves", ".bottom.report"})),
              ElementsAre(".bottom.report.label", ".bottom.report.entry", ".bottom.report.pick", ".bottom.report.save"));
  EXPECT_EQ(call({".top.path.file", "cget", "-text"}), "Choisir fichier…");
  EXPECT_EQ(call({".top.path.dir", "cget", "-text"}), "Choisir dossier…");
  EXPECT_EQ(call({".top.options.recursive", "cget", "-text"}), "Inclure sous-dossiers (récursif)");
  EXPECT_EQ(call({".top.options.ext_label", "cget", "-text"}), "Extensions :");
  EXPECT_EQ(call({".top.options.ext", "cget", "-width"}), "18");
  EXPECT_EQ(call({".top.options.schemas_label", "cget", "-text"}), "Schémas :");
  EXPECT_EQ(call({".top.options.schemas", "cget", "-state"}), "readonly");
  EXPECT_EQ(call({".top.options.schemas", "cget", "-width"}), "14");
  EXPECT_THAT(tk::split_list(call({".top.options.schemas", "cget", "-values"})),
              ElementsAre("xsd", "xsd,rng", "xsd,rng,google"));
  EXPECT_EQ(call({OnixValidatorGUI::btn_validate, "cget", "-text"}), "Valider");
  EXPECT_EQ(call({OnixValidatorGUI::btn_clear, "cget", "-text"}), "Effacer");
  EXPECT_EQ(call({".bottom.report.label", "cget", "-text"}), "Rapport CSV :");
  EXPECT_EQ(call({".bottom.report.pick", "cget", "-text"}), "Choisir…");
  EXPECT_EQ(call({OnixValidatorGUI::btn_save, "cget", "-text"}), "Enregistrer rapport");
  EXPECT_EQ(state_of(OnixValidatorGUI::btn_save), "disabled");
  EXPECT_EQ(call({".bottom.status", "cget", "-text"}), "Prêt.");

  // The values a new window starts with; other tests rely on them when they leave the extensions
  // or the schemas unset.
  EXPECT_EQ(window().path_var.get(), "");
  EXPECT_TRUE(window().recursive_var.get());
  EXPECT_EQ(window().ext_var.get(), "xml,onix,onx");
  EXPECT_EQ(window().schemas_var.get(), "xsd");
  EXPECT_EQ(window().report_path_var.get(), "");

  const std::string tree = OnixValidatorGUI::tree;
  EXPECT_EQ(call({tree, "cget", "-show"}), "headings");
  struct Column {
    const char* id;
    const char* heading;
    const char* width;
    const char* anchor;
  } columns[] = {{"level", "Niveau", "70", "w"}, {"code", "Code", "145", "w"},  {"file", "Fichier", "275", "w"},
                 {"line", "Ligne", "55", "e"},   {"col", "Col", "45", "e"},    {"message", "Message", "420", "w"}};
  std::vector<std::string> ids;
  // The widths listed add up to 1010 pixels, 590 of them outside the message column. The window
  // opens 1050 wide, so the message column can only be checked for a minimum of 420.
  for (const auto& c : columns) {
    ids.push_back(c.id);
    EXPECT_EQ(call({tree, "heading", c.id, "-text"}), c.heading);
    EXPECT_EQ(call({tree, "column", c.id, "-anchor"}), c.anchor);
    // the message column takes what the window has beyond the others' widths
    if (std::string(c.id) == "message")
      EXPECT_GE(std::stoi(call({tree, "column", c.id, "-width"})), std::stoi(c.width));
    else
      EXPECT_EQ(call({tree, "column", c.id, "-width"}), c.width);
  }
  // The ids were gathered in the order of the table above, so this checks the order of the columns
  // as well as their names.
  EXPECT_THAT(tk::split_list(call({tree, "cget", "-columns"})), ElementsAreArray(ids));
  EXPECT_EQ(call({"winfo", "exists", ".results.x"}), "1");
  EXPECT_EQ(call({"winfo", "exists", ".results.y"}), "1");
  // With the schemas present, building the window must not open a box.
  EXPECT_THAT(dialogs_.calls(), IsEmpty());
}

TEST_F(WindowTest, PickersFillTheFieldsAndCancelChangesNothing) {
  dialogs_.answer("/data/feed.xml");
  window().pick_file();
  // An empty answer plays a cancelled dialog; the path picked before must survive it.
  dialogs_.answer(std::nullopt);
  window().pick_file();
  EXPECT_EQ(window().path_var.get(), "/data/feed.xml");
  dialogs_.answer("/data/feeds");
  window().pick_dir();
  dialogs_.answer("/data/rapport.csv");
  window().pick_report();
  // The file and folder pickers write to the same field, so the folder has replaced
  // "/data/feed.xml".
  EXPECT_EQ(window().path_var.get(), "/data/feeds");
  EXPECT_EQ(window().report_path_var.get(), "/data/rapport.csv");

  const auto& calls = dialogs_.calls();
  // The cancelled dialog is recorded too: call 1 is that one, which puts the folder dialog at 2
  // and the save dialog at 3.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].kind, "open_file");
  EXPECT_EQ(calls[0].title, "Choisir un fichier ONIX");
  ASSERT_EQ(calls[0].request.types.size(), 2u);
  EXPECT_EQ(calls[0].request.types[0].label, "ONIX / XML");
  EXPECT_THAT(calls[0].request.types[0].patterns, ElementsAre(".xml", ".onix", ".onx"));
  EXPECT_EQ(calls[0].request.types[1].label, "Tous fichiers");
  EXPECT_EQ(calls[2].kind, "choose_folder");
  EXPECT_EQ(calls[2].title, "Choisir un dossier contenant des ONIX");
  EXPECT_EQ(calls[3].kind, "save_file");
  EXPECT_EQ(calls[3].title, "Enregistrer le rapport CSV");
  EXPECT_EQ(calls[3].request.default_extension, ".csv");
  ASSERT_EQ(calls[3].request.types.size(), 1u);
  EXPECT_EQ(calls[3].request.types[0].label, "CSV");
}

TEST_F(WindowTest, FolderWithAndWithoutSubFolders) {
  // Written in the order b, A so that the expected A, b can't come from creation order.
  // "notes.txt" is there to be left out by the default extensions.
  write("feeds/b.xml", bad_message());
  write("feeds/A.xml", bad_message());
  write("feeds/sub/c.onx", bad_message());
  write("feeds/notes.txt", "pas un ONIX");
  window().path_var.set((dir_ / "feeds").string());
  window().recursive_var.set(false);
  ASSERT_TRUE(validate_now());
  EXPECT_THAT(files_in_table(), ElementsAre("A.xml", "b.xml")) << "own files only, in sorted path order";
  EXPECT_EQ(window().status_var.get(), "❌ 2 erreur(s) — 2 fichier(s).");

  window().recursive_var.set(true);
  ASSERT_TRUE(validate_now());
  EXPECT_THAT(files_in_table(), ElementsAre("A.xml", "b.xml", "c.onx"));
  // Three rows and not five: the second run replaces the two rows of the first instead of adding
  // to them.
  EXPECT_EQ(window().status_var.get(), "❌ 3 erreur(s) — 3 fichier(s).");
}

TEST_F(WindowTest, ExtensionFilterAndASingleTextFile) {
  write("feeds/a.xml", bad_message());
  write("feeds/b.onx", bad_message());
  write("feeds/c.onix", bad_message());
  window().path_var.set((dir_ / "feeds").string());
  // Case and surrounding spaces don't matter, but the whole extension must match: "onx" keeps
  // b.onx and leaves c.onix out.
  window().ext_var.set("XML , onx");
  ASSERT_TRUE(validate_now());
  EXPECT_THAT(files_in_table(), ElementsAre("a.xml", "b.onx"));

  // Written with its dot, the extension matches nothing, although the folder holds a.xml.
  window().ext_var.set(".xml");
  // Called directly and not through `validate_now`, because the refusal comes before any worker
  // starts: the box is already recorded when the call returns.
  window().run_validation();
  EXPECT_FALSE(window().running());
  ASSERT_EQ(dialogs_.calls().size(), 1u);
  EXPECT_EQ(dialogs_.calls()[0].kind, "info");
  EXPECT_EQ(dialogs_.calls()[0].title, "Aucun fichier");
  EXPECT_EQ(dialogs_.calls()[0].message, "Aucun fichier à valider (extensions / dossier).");

  auto text_file = write("feed.txt", bad_message());
  // The extension field still holds ".xml", and a file named directly is checked all the same.
  window().path_var.set(text_file.string());
  ASSERT_TRUE(validate_now());
  EXPECT_THAT(files_in_table(), ElementsAre("feed.txt")) << "the filter applies to folders only";
}

TEST_F(WindowTest, RunWithFindingsThenReportThenClear) {
  // A second wrong code on top of the one in `bad_message`, so that one file yields several
  // findings.
  auto file = write("feeds/bad.xml", replaced(bad_message(), "<ProductForm>EA", "<ProductForm>XX"));
  window().path_var.set(file.string());
  window().schemas_var.set("xsd,rng,google");
  window().run_validation();
  // Read before any event is handled, so the button must be disabled by `run_validation` itself,
  // not by a later event from the worker.
  EXPECT_EQ(state_of(OnixValidatorGUI::btn_validate), "disabled");
  EXPECT_THAT(window().status_var.get(), ::testing::StartsWith("Validation"));
  ASSERT_TRUE(pump_until([&] { return !window().running(); }));
  EXPECT_EQ(state_of(OnixValidatorGUI::btn_validate), "normal");

  std::vector<std::vector<std::string>> expected;
  // The expected rows come from calling the engine directly on the same file, so the comparison
  // covers what the window adds: the transport from the worker, the order and the cells.
  for (const Message& m : validate(file, {"xsd", "rng", "google"})) {
    ErrRow r = parse_short(m.short_form(), file.string());
    expected.push_back({r.level, r.code, r.file, r.line, r.col, r.message});
  }
  // Stops here if the engine finds nothing, since two empty tables would compare equal.
  ASSERT_EQ(expected.size(), 8u);
  EXPECT_EQ(table(), expected);
  EXPECT_EQ(table().at(0), (std::vector<std::string>{"ERROR", "SCHEMASV", "bad.xml", "11", "0", expected[0][5]}));
  EXPECT_EQ(table().back()[1], "GOOGLE_ONIX_30");
  // For this finding the line number is part of the file cell.
  EXPECT_EQ(table().back()[2], "bad.xml:18");
  EXPECT_EQ(window().status_var.get(), "❌ 8 erreur(s) — 1 fichier(s).");
  EXPECT_EQ(state_of(OnixValidatorGUI::btn_save), "normal");

  auto report = dir_ / "rapports" / "onix.csv";
  // The spaces around the path must be trimmed, as the message below shows it without them. The
  // "rapports" folder doesn't exist yet, so saving has to create it.
  window().report_path_var.set(" " + report.string() + " ");
  window().save_report();
  ASSERT_EQ(dialogs_.calls().size(), 1u);
  EXPECT_EQ(dialogs_.calls()[0].kind, "info");
  EXPECT_EQ(dialogs_.calls()[0].title, "Rapport enregistré");
  EXPECT_EQ(dialogs_.calls()[0].message, "Rapport CSV écrit :\n" + report.string());
  std::string csv = test_support::read_file(report);
  EXPECT_THAT(csv, ::testing::StartsWith("level,code,file,line,col,message\r\nERROR,SCHEMASV,bad.xml,11,0,"));
  EXPECT_EQ(csv, findings_csv(window().rows()));
  // One line end for the header and one for each of the 8 findings, so no message may bring a line
  // break of its own.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 9);

  window().clear_results();
  EXPECT_THAT(table(), IsEmpty());
  EXPECT_THAT(window().rows(), IsEmpty());
  EXPECT_EQ(state_of(OnixValidatorGUI::btn_save), "disabled");
  EXPECT_EQ(window().status_var.get(), "Prêt.");
  // The button is disabled by now, but the method can be called without it and has to notice by
  // itself that there are no rows.
  window().save_report();
  EXPECT_EQ(dialogs_.calls().back().title, "Rien à enregistrer");
  EXPECT_EQ(dialogs_.calls().back().message, "Aucune erreur à exporter.");
}

TEST_F(WindowTest, CleanRunKeepsTheReportButtonDisabled) {
  window().path_var.set(write("good.xml", onix30_message()).string());
  window().schemas_var.set("xsd,rng,google");
  ASSERT_TRUE(validate_now());
  EXPECT_THAT(table(), IsEmpty());
  EXPECT_EQ(window().status_var.get(), "✅ OK — 1 fichier(s), aucune erreur.");
  EXPECT_EQ(state_of(OnixValidatorGUI::btn_save), "disabled");
}

TEST_F(WindowTest, MissingPathAndEmptyFolder) {
  window().path_var.set((dir_ / "absent.xml").string());
  // Neither run gets as far as a worker, so no events need handling between the two calls.
  window().run_validation();
  fs::create_directory(dir_ / "empty");
  window().path_var.set((dir_ / "empty").string());
  window().run_validation();
  EXPECT_FALSE(window().running());
  ASSERT_EQ(dialogs_.calls().size(), 2u);
  EXPECT_EQ(dialogs_.calls()[0].kind, "error");
  EXPECT_EQ(dialogs_.calls()[0].title, "Chemin invalide");
  EXPECT_EQ(dialogs_.calls()[0].message, "Choisis un fichier ou un dossier existant.");
  EXPECT_EQ(dialogs_.calls()[1].kind, "info");
  EXPECT_EQ(dialogs_.calls()[1].title, "Aucun fichier");
}

TEST_F(WindowTest, ReportPathFailingOrChosenOrCancelled) {
  window().path_var.set(write("bad.xml", bad_message()).string());
  ASSERT_TRUE(validate_now());
  // A regular file used as a folder makes the write fail whatever rights the test runs with.
  write("plain", "un fichier, pas un dossier");

  window().report_path_var.set((dir_ / "plain" / "r.csv").string());
  window().save_report();
  ASSERT_EQ(dialogs_.calls().size(), 1u);
  EXPECT_EQ(dialogs_.calls()[0].kind, "error");
  EXPECT_EQ(dialogs_.calls()[0].title, "Erreur");
  EXPECT_THAT(dialogs_.calls()[0].message, ::testing::StartsWith("Impossible d'écrire le rapport :\n"));

  // A field holding only spaces counts as empty.
  window().report_path_var.set("  ");
  dialogs_.answer(std::nullopt);
  window().save_report();
  ASSERT_EQ(dialogs_.calls().size(), 2u);
  EXPECT_EQ(dialogs_.calls()[1].kind, "save_file") << "an empty field opens the save dialog; cancelled: nothing written";

  auto chosen = dir_ / "chosen.csv";
  dialogs_.answer(chosen.string());
  window().save_report();
  // This save adds two calls, the dialog at 2 and the confirmation at 3. It also shows that the
  // failed and the cancelled save kept the rows, or there would be nothing to export.
  ASSERT_EQ(dialogs_.calls().size(), 4u);
  EXPECT_EQ(dialogs_.calls()[3].title, "Rapport enregistré");
  EXPECT_EQ(window().report_path_var.get(), chosen.string());
  EXPECT_TRUE(fs::exists(chosen));
}

TEST_F(WindowTest, EngineErrorStopsTheRunWithABox) {
  // ONIX 3.1 short tags were published without a RELAX NG schema.
  std::string short31 = "<ONIXmessage release=\"3.1\" xmlns=\"http://ns.editeur.org/onix/3.1/short\"><header/></ONIXmessage>";
  // Files are checked in sorted order, so a.xml has already given its finding when b.xml raises
  // the error. The path set here is replaced by the folder's below.
  window().path_var.set(write("a.xml", bad_message()).string());
  write("b.xml", short31);
  window().path_var.set(dir_.path().string());
  window().schemas_var.set("xsd,rng");
  // A run that ends in an error also clears `running()`, so the wait succeeds and the outcome is
  // read from the status.
  ASSERT_TRUE(validate_now());
  EXPECT_EQ(window().status_var.get(), "Erreur.");
  EXPECT_THAT(table(), IsEmpty()) << "rows found before the error are dropped";
  EXPECT_EQ(state_of(OnixValidatorGUI::btn_validate), "normal");
  ASSERT_EQ(dialogs_.calls().size(), 1u);
  EXPECT_EQ(dialogs_.calls()[0].kind, "error");
  EXPECT_EQ(dialogs_.calls()[0].title, "Erreur validation");
  EXPECT_THAT(dialogs_.calls()[0].message, HasSubstr("ONIX_BookProduct_3.1_short.rng"));
}

TEST_F(WindowTest, TheWindowAnswersWhileALargeFileIsChecked) {
  // The same product is repeated 4000 times with one record reference. The first use is valid and
  // the other 3999 are duplicates, hence the count expected at the end.
  std::string body = testing::ONIX30_HEADER;
  for (int i = 0; i < 4000; ++i) body += testing::ONIX30_PRODUCT;
  window().path_var.set(write("large.xml", onix30_message(" release=\"3.0\"" + testing::ONIX30_NAMESPACE, body)).string());
  window().run_validation();
  // Events are handled while the worker checks: a timer set now fires before the run ends.
  bool fired = false;
  // The callback runs inside `update` on this same thread, so a plain bool is enough.
  ui_.after(10ms, [&] { fired = true; });
  // Waiting also stops when the run ends, so a blocked window shows up in the two checks below and
  // not as a timeout.
  ASSERT_TRUE(pump_until([&] { return fired || !window().running(); }));
  EXPECT_TRUE(fired);
  EXPECT_TRUE(window().running()) << "the check of a large file outlasts a 10 ms timer";
  window().run_validation();  // one run at a time
  // The second call is ignored silently, without a box.
  EXPECT_THAT(dialogs_.calls(), IsEmpty());
  ASSERT_TRUE(pump_until([&] { return !window().running(); }));
  EXPECT_EQ(window().status_var.get(), "❌ 3999 erreur(s) — 1 fichier(s).") << "duplicate record references";
}

// Stands outside the fixture because that one requires the schemas, whereas this test needs them
// to be absent.
TEST(WindowWithoutSchemas, SaysSoAndRefusesToValidate) {
  test_support::TempDir empty;
  // Must come before the window is built, since the constructor is what looks for the schemas and
  // shows the first box.
  set_schema_dir(empty.path());
  tk::Interp ui{{.app_name = "FENDRIL-ONIX-test"}};
  tk::ScriptedDialogs dialogs;
  OnixValidatorGUI gui(ui, dialogs);
  ASSERT_EQ(dialogs.calls().size(), 1u);
  EXPECT_EQ(dialogs.calls()[0].kind, "warning");
  EXPECT_EQ(dialogs.calls()[0].title, "Dépendance manquante");
  EXPECT_EQ(ui.call({OnixValidatorGUI::btn_validate, "cget", "-state"}), "disabled");
  // The folder exists but holds no file. Getting the schema box again, and not "Aucun fichier",
  // shows that the missing schemas are checked first.
  gui.path_var.set(empty.path().string());
  gui.run_validation();
  EXPECT_FALSE(gui.running());
  EXPECT_EQ(dialogs.calls().size(), 2u);
  EXPECT_EQ(dialogs.calls()[1].title, "Dépendance manquante");
  // No `TearDown` runs for this test, so it puts the schema directory back itself.
  set_schema_dir({});
}

}  // namespace
}  // namespace kalvet
