// The generator window through its operations, on workbooks written here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "fendril/gui/build_decisions.h"
#include "fendril/pipeline/output_folder_guard.h"
#include "tests/cli/cli_support.h"
#include "tests/gui/window_test_support.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using window_test::Window;
using namespace std::chrono_literals;

namespace {

using Books = std::vector<cli_test::Book>;

// Two complete books with distinct slugs. Building them into a new folder raises no question,
// which several tests rely on.
Books two_books() {
  return {{cli_test::isbn13(1), "premier-livre", "Premier livre"}, {cli_test::isbn13(2), "second-livre", "Second"}};
}

class WindowTest : public ::testing::Test {
 protected:
  // The workbook is written to the same path unless a name is given, so a test that needs two at
  // once must name one of them.
  fs::path workbook(const Books& books, const std::vector<std::pair<std::string, std::string>>& config = {},
                    const std::string& name = "catalogue.xlsx") {
    const fs::path path = tmp_ / name;
    cli_test::write_workbook(path, books, config);
    return path;
  }
  // The preview server is on by default and is turned off here, so a test that wants it must set
  // var_start_server after this call.
  void fill(Window& w, const fs::path& excel, const fs::path& out) {
    w.app->var_excel.set(excel.string());
    w.app->var_out.set(out.string());
    w.app->var_start_server.set(false);
  }
  test_support::TempDir tmp_;
};

TEST_F(WindowTest, StartsWithTheWrittenTextsAndValues) {
  Window w;
  EXPECT_EQ(w.ui.call({"wm", "title", "."}), fendril::WINDOW_TITLE);
  // Tk answers with size and position, as in 900x610+40+60. The first seven characters are the
  // size; the position depends on the window manager.
  EXPECT_EQ(w.ui.call({"wm", "geometry", "."}).substr(0, 7), "900x610");
  EXPECT_EQ(w.log_text(), "Prêt. Choisis un Excel, puis clique sur “Générer le site”.\n\n");
  EXPECT_EQ(w.app->var_status.get(), "Prêt.");
  EXPECT_EQ(w.app->var_port.get(), 8000);
  EXPECT_TRUE(w.app->var_start_server.get());
  EXPECT_EQ(w.widget_state(w.app->cb_publish_ftp), "disabled");
  EXPECT_EQ(w.widget_state(w.app->btn_ftp_test), "disabled");
  EXPECT_EQ(w.widget_state(w.app->btn_server_toggle), "disabled");
  EXPECT_EQ(w.label_text(w.app->lbl_ftp_status), "(FTP indisponible : classeur non sélectionné)");
  // Each path entry comes right after its label.
  for (const std::string row : {".excel", ".out", ".covers", ".assets"}) {
    // pack lists its children in packing order, so the first two indexes show that the entry
    // directly follows its label. A row may hold further widgets, hence a lower bound on the
    // count.
    const auto children = tk::split_list(w.ui.call({"pack", "slaves", row}));
    ASSERT_GE(children.size(), 2u);
    EXPECT_EQ(children[0], row + ".label");
    EXPECT_EQ(children[1], row + ".entry");
  }
  w.app->show_assets_help();
  ASSERT_EQ(w.dialogs.calls().size(), 1u);
  EXPECT_EQ(w.dialogs.calls()[0].title, "Structure du dossier des assets");
  EXPECT_THAT(w.dialogs.calls()[0].message, HasSubstr("logo_zelq.jpg\nlogo_univ.png\ndocs/\nimages/\nactu/\nsocial/"));
}

TEST_F(WindowTest, EmptyOutputFieldOnlySaysSo) {
  Window w;
  w.app->var_excel.set(workbook(two_books()).string());
  // A field of spaces counts as empty.
  w.app->var_out.set("   ");
  w.app->run_build();
  EXPECT_THAT(w.dialog_kinds(), ElementsAre("error:Dossier de sortie manquant"));
  EXPECT_EQ(w.dialogs.calls()[0].message, "Choisissez le dossier dans lequel le site doit être généré.");
  // The log still holds just its greeting: the run stops before announcing a start.
  EXPECT_EQ(w.log_text(), "Prêt. Choisis un Excel, puis clique sur “Générer le site”.\n\n");
}

TEST_F(WindowTest, MissingWorkbookIsReportedAfterTheAssetsCheck) {
  Window w;
  fill(w, tmp_ / "absent.xlsx", tmp_ / "site");
  // Both the workbook and the assets folder are wrong here, and one error is shown, which fixes
  // the order of the checks. Once the assets field is emptied, the second run gets as far as the
  // workbook.
  w.app->var_assets.set((tmp_ / "pas-de-dossier").string());
  w.app->run_build();
  EXPECT_THAT(w.dialog_kinds(), ElementsAre("error:Dossier des assets invalide"));
  w.app->var_assets.set("");
  w.app->run_build();
  // The recorded dialogs add up over the runs, so the first error is still in the list.
  EXPECT_THAT(w.dialog_kinds(), ElementsAre("error:Dossier des assets invalide", "error:Erreur"));
  EXPECT_EQ(w.dialogs.calls()[1].message, "Choisis un fichier Excel existant.");
  EXPECT_FALSE(fs::exists(tmp_ / "site"));
}

TEST_F(WindowTest, ConfigWithoutRemoteFolderKeepsFtpDisabled) {
  Window w;
  // Three of the four needed settings are given, so the message must name the missing one alone.
  w.app->var_excel.set(
      workbook(two_books(), {{"ftp_host", "ftp.example.org"}, {"ftp_user", "u"}, {"ftp_password", "p"}}).string());
  w.settle(700ms);
  EXPECT_EQ(w.widget_state(w.app->cb_publish_ftp), "disabled");
  EXPECT_EQ(w.widget_state(w.app->btn_ftp_test), "disabled");
  EXPECT_FALSE(w.app->var_publish_ftp.get());
  EXPECT_EQ(w.label_text(w.app->lbl_ftp_status), "(FTP indisponible : champs manquants: ftp_remote_dir)");
}

TEST_F(WindowTest, TypingAPathReadsTheWorkbookOnceAfterTheLastKey) {
  const std::string path =
      workbook(two_books(), {{"ftp_host", "h"}, {"ftp_user", "u"}, {"ftp_password", "p"}, {"ftp_remote_dir", "/www"}})
          .string();
  Window w;
  // Taken after the window is built, so that checks made during its start do not count.
  const std::size_t before = w.app->ftp_state_checks();
  // Plays the typing of the path, one character at a time, 5 ms apart. Reading on each key would
  // raise the count by path.size() instead of leaving it unchanged below.
  for (std::size_t n = 1; n <= path.size(); ++n) {
    w.app->var_excel.set(path.substr(0, n));
    w.settle(5ms);
  }
  EXPECT_EQ(w.app->ftp_state_checks(), before);
  w.settle(700ms);
  // The whole burst of changes costs one read, made once the typing has paused.
  EXPECT_EQ(w.app->ftp_state_checks(), before + 1);
  EXPECT_EQ(w.label_text(w.app->lbl_ftp_status), "(FTP configuré – non testé)");
  EXPECT_EQ(w.widget_state(w.app->cb_publish_ftp), "normal");
}

TEST_F(WindowTest, BlockingWorkbookShowsTheCollisionsAndWritesNothing) {
  Window w;
  fill(w,
       workbook(
           {{cli_test::isbn13(1), "meme-slug", "Premier titre"}, {cli_test::isbn13(2), "meme-slug", "Second titre"}}),
       tmp_ / "site");
  w.app->run_build();
  ASSERT_THAT(w.dialog_kinds(), ElementsAre("error:URLs de livres en conflit"));
  EXPECT_THAT(w.dialogs.calls()[0].message, HasSubstr("Deux ouvrages actifs produisent la même URL :\n\n"
                                                      "livres/meme-slug.html\n\n- ligne 2 - Premier titre"));
  EXPECT_THAT(w.log_text(), HasSubstr("Collisions d'URL de livres détectées:"));
  // The conflict is found before the output folder is even created.
  EXPECT_FALSE(fs::exists(tmp_ / "site"));
  EXPECT_FALSE(w.app->build_running());
}

// A previous site whose catalogue published book 1 under another slug and book 9 without one.
fs::path previous_site(const fs::path& out) {
  fs::create_directories(out);
  // Book 1 gets a slug that differs from the one in two_books(), which makes a slug change. Book 9
  // is absent from two_books() and has no slug here, which raises the separate alert about a
  // published book without one.
  test_support::write_file(out / "catalogue.json", "[{\"id13\": \"" + cli_test::isbn13(1) +
                                                       "\", \"slug\": \"ancien-slug\"}, {\"id13\": \"" +
                                                       cli_test::isbn13(9) + "\"}]");
  test_support::write_file(out / "index.html", "previous site");
  // Marks the folder as a generated site, since a folder holding someone's own files is refused as
  // output.
  fendril::write_site_marker(out);
  return out;
}

TEST_F(WindowTest, SlugChangesAskTheDialogThenOnlyTheOtherStabilityAlerts) {
  Window w;
  const fs::path out = previous_site(tmp_ / "site");
  // Both runs below are declined, and each must leave the folder exactly like this.
  const auto before = cli_test::snapshot(out);
  fill(w, workbook(two_books()), out);

  // "Annuler et corriger l'Excel": nothing else is asked, nothing written.
  std::string list_height, entries;
  // run_build() does not return while the slug dialog is open, so the click on its button is
  // scheduled beforehand. The widgets vanish with the dialog, so their values are copied into
  // locals that outlive it.
  auto timer = w.ui.after(300ms, [&] {
    list_height = w.ui.call({".slug_changes.body.list", "cget", "-height"});
    entries = w.ui.call({".slug_changes.body.list", "get", "0", "end"});
    w.ui.call({".slug_changes.buttons.cancel", "invoke"});
  });
  w.app->run_build();
  // A single change still gets the minimum height of three lines.
  EXPECT_EQ(list_height, "3");
  EXPECT_EQ(tk::split_list(entries), std::vector<std::string>{cli_test::isbn13(1) + " - Premier livre"});
  // Cancelling the slug dialog ends the run, so the question about the remaining alerts is not
  // reached.
  EXPECT_TRUE(w.dialogs.calls().empty());
  EXPECT_THAT(w.log_text(), HasSubstr("Changements de slug de livres détectés :"));
  EXPECT_THAT(w.log_text(), HasSubstr("Génération annulée : corrigez les slugs dans l'Excel puis relancez."));
  EXPECT_EQ(cli_test::snapshot(out), before);

  // "Générer malgré les changements": the next question is about the published book without slug only.
  timer = w.ui.after(300ms, [&] { w.ui.call({".slug_changes.buttons.continue", "invoke"}); });
  // The answer has to be ready before run_build(), which asks the question once the slug dialog is
  // closed.
  w.dialogs.answer("no");
  w.app->run_build();
  ASSERT_THAT(w.dialog_kinds(), ElementsAre("yes_no:Alertes de validation"));
  EXPECT_THAT(w.dialogs.calls()[0].message, HasSubstr("- PUBLISHED_BOOK_SLUG_MISSING : "));
  // Slug changes were accepted in their own dialog, so they are left out of this second question.
  EXPECT_THAT(w.dialogs.calls()[0].message, Not(HasSubstr("BOOK_SLUG_CHANGED")));
  EXPECT_THAT(w.log_text(), HasSubstr("Génération annulée : le dossier de sortie n'a pas été modifié."));
  EXPECT_EQ(cli_test::snapshot(out), before);
}

TEST_F(WindowTest, DecliningTheAlertsWritesOnlyTheReport) {
  Window w;
  // The empty title raises an alert that can be overridden, not an error. Neither "nouveau" nor
  // "site" exists yet, so the run has to create both to write its report.
  fill(w, workbook({{cli_test::isbn13(1), "sans-titre", ""}}), tmp_ / "nouveau" / "site");
  w.dialogs.answer("no");
  w.app->run_build();
  ASSERT_THAT(w.dialog_kinds(), ElementsAre("yes_no:Alertes de validation"));
  EXPECT_THAT(w.dialogs.calls()[0].message, HasSubstr("- BOOK_TITLE_MISSING : "));
  const fs::path report = tmp_ / "nouveau" / "site" / "validation.csv";
  EXPECT_THAT(w.log_text(), HasSubstr("Validation interrompue : rapport écrit dans " + report.string()));
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(report.parent_path())) written.push_back(e.path().filename());
  // A directory is listed in no fixed order, so the names are sorted before the exact comparison.
  std::sort(written.begin(), written.end());
  // A declined run still marks the folder it made, but no page of the site is there.
  EXPECT_THAT(written, ElementsAre(fendril::SITE_MARKER_FILE, "validation.csv"));
  EXPECT_THAT(test_support::read_file(report), HasSubstr("BOOK_TITLE_MISSING"));
}

TEST_F(WindowTest, FullBuildEqualsTheCommandLineAndAsksBeforeRecomposing) {
  const fs::path excel = workbook(two_books());
  // The command line builds the same workbook into its own folder, as the reference for the
  // window's result.
  const auto cli = cli_test::run_build_site({"--excel", excel.string(), "--out", (tmp_ / "cli").string()});
  ASSERT_EQ(cli.status, 0) << cli.err;

  Window w;
  fill(w, excel, tmp_ / "window");
  // The call returns while the build is still running, so the checks that follow see the window in
  // the middle of it.
  w.app->run_build();
  // One build at a time; the window keeps answering meanwhile.
  EXPECT_EQ(w.widget_state(w.app->btn_run), "disabled");
  EXPECT_EQ(w.ui.call({"expr", "6 * 7"}), "42");
  ASSERT_TRUE(w.pump_until([&] { return !w.app->build_running(); }));
  // Leaves the window time to show the end of the build before the log and the button are read.
  w.settle(250ms);
  EXPECT_TRUE(w.dialogs.calls().empty());
  // Both ways of generating must give identical folders, so a change to one that misses the other
  // fails here.
  EXPECT_EQ(cli_test::snapshot(tmp_ / "window"), cli_test::snapshot(tmp_ / "cli"));
  const std::string log = w.log_text();
  EXPECT_THAT(log, HasSubstr(std::string(60, '-') + "\nLancement : " + excel.string() +
                             "\nSortie   : " + (tmp_ / "window").string() +
                             "\nCovers   : (aucun)\nAssets   : (aucun)\n"
                             "Mode     : génération complète\nFTP      : non\nONIX     : non\n" +
                             std::string(60, '-')));
  EXPECT_THAT(log, HasSubstr("✅ Terminé.\n→ " + (tmp_ / "window" / "validation.csv").string()));
  EXPECT_EQ(w.widget_state(w.app->btn_run), "normal");
  EXPECT_FALSE(w.app->server_running());

  // The folder exists now: a full generation asks first, validation only never does.
  const auto built = cli_test::snapshot(tmp_ / "window");
  w.dialogs.answer("no");
  // The same settings as the first run now lead to a question, because that run created the
  // folder. Answering no must leave its contents untouched.
  w.app->run_build();
  ASSERT_THAT(w.dialog_kinds(), ElementsAre("yes_no:Recomposer le dossier de sortie"));
  EXPECT_EQ(w.dialogs.calls()[0].message,
            "Le dossier de sortie existe déjà.\n\nLa génération complète va le recomposer entièrement : tout son "
            "contenu sera supprimé sauf les dossiers assets/ et covers/.\n\nVoulez-vous continuer ?");
  EXPECT_FALSE(w.app->build_running());
  EXPECT_EQ(cli_test::snapshot(tmp_ / "window"), built);

  w.app->var_validate_only.set(true);
  // Asking for the server as well shows that validation alone neither starts it nor opens a
  // browser.
  w.app->var_start_server.set(true);
  w.build();
  // The one dialog counted is the earlier question about recomposing; this run added none.
  EXPECT_EQ(w.dialogs.calls().size(), 1u);
  EXPECT_THAT(w.log_text(), HasSubstr("Mode     : validation seulement"));
  EXPECT_FALSE(w.app->server_running());
  EXPECT_TRUE(w.opened.empty());
}

TEST_F(WindowTest, OutputFolderOfTheUsersOwnFilesIsRefused) {
  Window w;
  const fs::path mine = tmp_ / "documents";
  // A file foreign to the generator, in a folder without a site marker, is what makes the output
  // folder unacceptable.
  test_support::write_file(mine / "lettre.odt", "à moi");
  fill(w, workbook(two_books()), mine);
  w.app->run_build();
  ASSERT_THAT(w.dialog_kinds(), ElementsAre("error:Dossier de sortie refusé"));
  EXPECT_EQ(test_support::read_file(mine / "lettre.odt"), "à moi");
  // The user's file is still the single entry, so the refused run left neither a report nor a
  // marker behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(mine), fs::directory_iterator()), 1);
}

TEST_F(WindowTest, BusyPreviewPortMovesToAFreeOneAndClosingStopsTheServer) {
  fs::create_directories(tmp_ / "occupant");
  // Port 0 lets the system choose, and occupant.port then gives a port that is certainly taken.
  fendril::PreviewServer occupant(tmp_ / "occupant", "127.0.0.1", 0);
  occupant.start();

  Window w;
  fill(w, workbook(two_books()), tmp_ / "site");
  // Has to come after fill(), which turns the server off.
  w.app->var_start_server.set(true);
  w.app->var_port.set(occupant.port);
  w.build();
  ASSERT_TRUE(w.app->server_running());
  // The window writes the port it really obtained back into its field, and the log and the opened
  // address must agree with it.
  const int port = w.app->var_port.get();
  EXPECT_NE(port, occupant.port);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  EXPECT_THAT(w.log_text(), HasSubstr("🌐 Serveur local : " + url + "  (dossier: " + (tmp_ / "site").string() + ")"));
  EXPECT_THAT(w.opened, ElementsAre(url));
  EXPECT_EQ(w.widget_state(w.app->btn_server_toggle), "normal");

  w.app->open_in_browser();
  // The build opened the address once by itself, and the explicit request opens the same one
  // again.
  EXPECT_THAT(w.opened, ElementsAre(url, url));

  httplib::Client client("127.0.0.1", port);
  const auto served = client.Get("/index.html");
  // The page is kept, because its body is what tells this server from another one after closing.
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);

  w.app->on_close();
  EXPECT_FALSE(w.app->server_running());
  // Another test's server may take the freed port at once: ours is gone when this site is no longer served.
  httplib::Client after("127.0.0.1", port);
  const auto again = after.Get("/index.html");
  // Either no answer or a different page passes; a page with the same body would mean the server
  // is still running.
  EXPECT_TRUE(!again || again->body != served->body) << "the server is gone";
}

}  // namespace

namespace {

TEST_F(WindowTest, ProfileIsSavedAndLoadedThroughTheFileDialogs) {
  Window w;
  // The surrounding spaces are dropped on saving, while "~" is stored as typed and not expanded.
  w.app->var_excel.set("  ~/Catalogue été.xlsx ");
  w.app->var_out.set((tmp_ / "site").string());
  w.app->var_assets.set(" ");
  const fs::path profile = tmp_ / "profil.json";
  // The first dialog gets this path as the chosen file; the second is the confirmation that
  // follows the save.
  w.dialogs.answer(profile.string());
  w.app->save_profile();
  ASSERT_GE(w.dialogs.calls().size(), 2u);
  EXPECT_EQ(w.dialogs.calls()[0].kind, "save_file");
  EXPECT_EQ(w.dialogs.calls()[0].title, "Enregistrer le profil de génération");
  EXPECT_EQ(w.dialogs.calls()[0].request.default_extension, ".json");
  EXPECT_EQ(w.dialogs.calls()[1].message, "Profil de génération enregistré.");
  // The covers and assets paths are not named here, so they must equal their defaults: the blank
  // typed into the assets field was saved as empty.
  EXPECT_EQ(fendril::load_generation_profile(profile),
            (fendril::GenerationProfile{.excel_path = "~/Catalogue été.xlsx", .output_dir = (tmp_ / "site").string()}));

  // Another name for the same window, so its dialogs are added to the earlier ones; the checks
  // below therefore look at the last.
  Window& other = w;
  // Overwriting the four fields proves that loading replaces them all, including the two that the
  // profile leaves empty.
  for (auto* field : {&w.app->var_excel, &w.app->var_out, &w.app->var_covers, &w.app->var_assets}) field->set("x");
  other.dialogs.answer(profile.string());
  other.app->load_profile();
  EXPECT_EQ(other.app->var_excel.get(), "~/Catalogue été.xlsx");
  EXPECT_EQ(other.app->var_out.get(), (tmp_ / "site").string());
  EXPECT_EQ(other.app->var_covers.get(), "");
  EXPECT_EQ(other.app->var_assets.get(), "");
  EXPECT_EQ(other.dialogs.calls().back().message, "Profil de génération chargé.");
  EXPECT_EQ(other.label_text(other.app->lbl_ftp_status), "(FTP indisponible : classeur non sélectionné)");

  // An unknown version must be refused before the fields are touched, so the workbook path checked
  // at the end is still the one loaded above.
  test_support::write_file(tmp_ / "faux.json", "{\"schema_version\": 2}");
  other.dialogs.answer((tmp_ / "faux.json").string());
  other.app->load_profile();
  EXPECT_EQ(other.dialogs.calls().back().kind + ":" + other.dialogs.calls().back().title,
            "error:Profil de génération invalide");
  EXPECT_EQ(other.dialogs.calls().back().message, "Version du profil de generation non prise en charge : 2.");
  EXPECT_EQ(other.app->var_excel.get(), "~/Catalogue été.xlsx");

  // Cancelled dialogs change nothing.
  const std::size_t asked = other.dialogs.calls().size();
  // An empty answer stands for a cancelled file dialog. The two cancelled calls add two dialogs in
  // total, so neither is followed by a message.
  other.dialogs.answer(std::nullopt);
  other.app->load_profile();
  other.dialogs.answer(std::nullopt);
  other.app->pick_excel();
  EXPECT_EQ(other.dialogs.calls().size(), asked + 2);
  EXPECT_EQ(other.dialogs.calls().back().title, "Choisir le classeur Excel");
  EXPECT_EQ(other.app->var_excel.get(), "~/Catalogue été.xlsx");
}

TEST_F(WindowTest, OnixExportAndTheOutputFolderButtons) {
  Window w;
  fill(w, workbook(two_books()), tmp_ / "site");
  // Nothing has been generated yet, so there is no folder to open and the window explains why.
  w.app->open_out_folder();
  EXPECT_THAT(w.dialog_kinds(), ElementsAre("info:Info"));
  EXPECT_EQ(w.dialogs.calls()[0].message, "Le dossier de sortie n’existe pas encore (génère d’abord).");

  w.app->var_export_onix.set(true);
  w.build();
  const fs::path xml = tmp_ / "site" / "onix" / "zelq_onix.xml";
  EXPECT_THAT(w.log_text(), HasSubstr("ONIX     : oui"));
  // The export lists its two files one after the other, the XML message first and then its QA
  // table.
  EXPECT_THAT(w.log_text(),
              HasSubstr("→ " + xml.string() + "\n→ " + (tmp_ / "site" / "onix" / "zelq_onix_QA.csv").string()));
  EXPECT_THAT(test_support::read_file(xml), HasSubstr("<ONIXMessage"));
  EXPECT_THAT(test_support::read_file(xml), HasSubstr(cli_test::isbn13(1)));

  w.app->open_out_folder();
  // The folder is the first thing opened, since fill() turned off the preview that would have
  // opened a browser during the build.
  EXPECT_THAT(w.opened, ElementsAre((tmp_ / "site").string()));
  // The first call starts the server and opens its address, the second entry in the list; the next
  // call stops it.
  w.app->toggle_server();
  ASSERT_TRUE(w.app->server_running());
  EXPECT_EQ(w.opened.size(), 2u);
  w.app->toggle_server();
  EXPECT_FALSE(w.app->server_running());
  EXPECT_THAT(w.log_text(), HasSubstr("🛑 Serveur arrêté."));
  // The button is usable while a server runs and goes back to disabled once it has stopped.
  EXPECT_EQ(w.widget_state(w.app->btn_server_toggle), "disabled");
}

}  // namespace
