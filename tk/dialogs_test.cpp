/*
 * Checks two ways of answering dialogs. The scripted ones take their replies from a queue filled
 * beforehand, so no window opens. The Tk ones open real windows: a question blocks its caller
 * while events keep running, so each test first arms a timer that waits for the window, reads its
 * labels into `seen_` and presses a button. Only then does it ask, and the pressed button decides
 * what the question returns.
 */
#include "tk/dialogs.h"

#include <gtest/gtest.h>

#include "tk/interp.h"
#include "tk/scripted_dialogs.h"

namespace {

using namespace std::chrono_literals;

TEST(ScriptedDialogs, AnswersFromTheScriptAndRecordsEveryQuestion) {
  tk::ScriptedDialogs dialogs;
  // Five answers serve the six calls below, because info() takes none. They are used in the order
  // given, and std::nullopt stands for a cancelled choice.
  dialogs.answer("no");
  dialogs.answer("cancel");
  dialogs.answer("/tmp/classeur.xlsx");
  dialogs.answer(std::nullopt);
  dialogs.answer("Mon lien");

  dialogs.info("Enregistré", "Actualité enregistrée.");
  EXPECT_FALSE(dialogs.ask_yes_no("ISBN inconnu", "Enregistrer quand même ?"));
  EXPECT_EQ(dialogs.ask_yes_no_cancel("Image existante", "Remplacer ?"), tk::YesNoCancel::cancel);
  EXPECT_EQ(dialogs.open_file({.title = "Ouvrir un classeur", .types = {{"Classeurs Excel", {".xlsx"}}}}),
            "/tmp/classeur.xlsx");
  EXPECT_EQ(dialogs.choose_folder("Dossier de sortie", ""), std::nullopt);
  EXPECT_EQ(dialogs.ask_text("Lien", "Adresse du lien :"), "Mon lien");
  EXPECT_EQ(dialogs.unused_answers(), 0u);

  std::vector<std::string> kinds, titles;
  for (const auto& call : dialogs.calls()) {
    kinds.push_back(call.kind);
    titles.push_back(call.title);
  }
  EXPECT_EQ(kinds,
            (std::vector<std::string>{"info", "yes_no", "yes_no_cancel", "open_file", "choose_folder", "ask_text"}));
  EXPECT_EQ(titles, (std::vector<std::string>{"Enregistré", "ISBN inconnu", "Image existante", "Ouvrir un classeur",
                                              "Dossier de sortie", "Lien"}));
  EXPECT_EQ(dialogs.calls()[0].message, "Actualité enregistrée.");
  EXPECT_EQ(dialogs.calls()[3].request.types.at(0).patterns, (std::vector<std::string>{".xlsx"}));
}

TEST(ScriptedDialogs, AQuestionWithoutAScriptedAnswerIsATestFault) {
  tk::ScriptedDialogs dialogs;
  EXPECT_THROW(dialogs.ask_yes_no("Question", "?"), tk::UnscriptedDialog);
  dialogs.answer("/tmp/x");
  // A path is no answer to a yes/no question: it is taken from the queue and then refused. Both
  // attempts are recorded before they throw, hence two calls.
  EXPECT_THROW(dialogs.ask_yes_no("Question", "?"), tk::UnscriptedDialog);
  EXPECT_EQ(dialogs.calls().size(), 2u);
}

// Tk's own dialogs, answered by a timer that presses their buttons as a user would.
class TkDialogsTest : public ::testing::Test {
 protected:
  tk::Interp ui{{.app_name = "fendril-dialogs-test"}};
  tk::TkDialogs dialogs{ui};

  // Once `window` is shown, records `script`'s result (run in the global scope) and presses `button`.
  void press_when_shown(const std::string& window, const std::string& button, const std::string& script = "") {
    poll_ = ui.every(20ms, [this, window, button, script] {
      // A window exists before it is on screen; pressing waits for both, and a poll that comes too
      // early simply tries again 20 ms later.
      if (ui.call({"winfo", "exists", window}) != "1" || ui.call({"winfo", "ismapped", window}) != "1") return;
      // Cancelled before the button is pressed, so no later poll looks for a window that is
      // closing. The captures stay usable, since Interp::fire holds its own reference to the
      // closure.
      poll_.cancel();
      if (!script.empty()) seen_ = ui.eval(script);
      ui.call({button, "invoke"});
    });
  }
  // A Timer is only a handle: assigning over it does not stop the old timer, so each poll cancels
  // itself before the next one is armed.
  tk::Timer poll_;
  std::string seen_;
};

TEST_F(TkDialogsTest, MessageBoxesSpeakFrench) {
  press_when_shown(".__tk__messagebox", ".__tk__messagebox.no",
                   "list [.__tk__messagebox.yes cget -text] [.__tk__messagebox.no cget -text] "
                   "[wm title .__tk__messagebox]");
  EXPECT_FALSE(dialogs.ask_yes_no("ISBN inconnu 🌐", "Enregistrer quand même ?"));
  EXPECT_EQ(tk::split_list(seen_), (std::vector<std::string>{"Oui", "Non", "ISBN inconnu 🌐"}));

  press_when_shown(".__tk__messagebox", ".__tk__messagebox.cancel", ".__tk__messagebox.cancel cget -text");
  EXPECT_EQ(dialogs.ask_yes_no_cancel("Image existante", "Remplacer ?"), tk::YesNoCancel::cancel);
  EXPECT_EQ(seen_, "Annuler");
}

TEST_F(TkDialogsTest, TheOpenDialogSpeaksFrenchAndCancelGivesNothing) {
  const std::string data = "::tk::dialog::file::__tk_filedialog";
  // The dialog keeps its buttons' names in its data.
  poll_ = ui.every(20ms, [&] {
    if (ui.call({"winfo", "exists", ".__tk_filedialog"}) != "1") return;
    poll_.cancel();
    // `$...(okBtn)` reads an element of the dialog's array, which holds a widget path; that path
    // is then run as a command.
    seen_ = ui.eval("list [$" + data + "(okBtn) cget -text] [$" + data + "(cancelBtn) cget -text]");
    ui.eval("$" + data + "(cancelBtn) invoke");
  });
  EXPECT_EQ(dialogs.open_file({.title = "Ouvrir un classeur", .types = {{"Classeurs Excel", {".xlsx", ".xlsm"}}}}),
            std::nullopt);
  EXPECT_EQ(tk::split_list(seen_), (std::vector<std::string>{"Ouvrir", "Annuler"}));
}

TEST_F(TkDialogsTest, TextInputReturnsWhatWasTypedOrNothingOnCancel) {
  const std::string window = ".fendril_ask";
  poll_ = ui.every(20ms, [&] {
    if (ui.call({"winfo", "exists", window}) != "1") return;
    poll_.cancel();
    seen_ = ui.call({window + ".f.prompt", "cget", "-text"});
    // Typed after the initial "Voir". The brackets would run `exit` if the text were parsed as
    // Tcl.
    ui.call({window + ".f.entry", "insert", "end", " [exit] 🛑"});
    ui.call({window + ".f.buttons.ok", "invoke"});
  });
  EXPECT_EQ(dialogs.ask_text("Lien", "Texte du lien :", "Voir"), "Voir [exit] 🛑");
  EXPECT_EQ(seen_, "Texte du lien :");

  poll_ = ui.every(20ms, [&] {
    if (ui.call({"winfo", "exists", window}) != "1") return;
    poll_.cancel();
    seen_ = ui.call({window + ".f.buttons.cancel", "cget", "-text"});
    ui.call({window + ".f.buttons.cancel", "invoke"});
  });
  EXPECT_EQ(dialogs.ask_text("Lien", "Texte du lien :"), std::nullopt);
  EXPECT_EQ(seen_, "Annuler");
}

}  // namespace
