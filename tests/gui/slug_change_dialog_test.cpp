// The slug-change dialog: its list, details, clipboard copies and ways to close.
#include "fendril/gui/slug_change_dialog.h"

#include <gtest/gtest.h>

#include "fendril/gui/build_decisions.h"
#include "tk/interp.h"

namespace {

using namespace std::chrono_literals;

// Starting the suffix at 10 keeps it at two digits, so the ids have 13 digits for n up to 90: i =
// 0 gives 9782000000010. The second change has no title, to exercise the "(titre absent)" text.
std::vector<fendril::SlugChange> changes(int n) {
  std::vector<fendril::SlugChange> out;
  for (int i = 0; i < n; ++i)
    out.push_back({"97820000000" + std::to_string(10 + i), i == 1 ? "" : "Livre " + std::to_string(i),
                   "publie-" + std::to_string(i), "nouveau-" + std::to_string(i), "publie-" + std::to_string(i)});
  return out;
}

class SlugChangeDialogTest : public ::testing::Test {
 protected:
  tk::Interp ui{{.app_name = "FENDRIL-test"}};
};

TEST_F(SlugChangeDialogTest, ListDetailsAndCopies) {
  fendril::SlugChangeDialog dialog(ui, ".", changes(2));
  EXPECT_EQ(ui.call({"wm", "title", dialog.window}), "Stabilité des URL des livres");
  // Two changes still give a height of 3, while twenty give 8 in the next test: the height is
  // bounded at both ends.
  EXPECT_EQ(ui.call({dialog.listbox, "cget", "-height"}), "3");
  EXPECT_EQ(tk::split_list(ui.call({dialog.listbox, "get", "0", "end"})),
            (std::vector<std::string>{"9782000000010 - Livre 0", "9782000000011 - (titre absent)"}));
  EXPECT_EQ(ui.call({dialog.text, "get", "1.0", "end-1c"}), fendril::format_slug_change_message(dialog.changes[0]));
  EXPECT_EQ(ui.call({dialog.text, "cget", "-state"}), "disabled");

  ui.call({dialog.listbox, "selection", "clear", "0", "end"});
  ui.call({dialog.listbox, "selection", "set", "1"});
  // Tk does not send this event when a script changes the selection, so it is generated by hand;
  // without it the details would stay on the first change.
  ui.call({"event", "generate", dialog.listbox, "<<ListboxSelect>>"});
  ui.update();
  EXPECT_EQ(ui.call({dialog.text, "get", "1.0", "end-1c"}), fendril::format_slug_change_message(dialog.changes[1]));

  dialog.copy_selected_slug();
  // The copied slug is the published one, not the new one.
  EXPECT_EQ(ui.call({"clipboard", "get"}), "publie-1");
  ui.call({dialog.window + ".buttons.copy_all", "invoke"});
  EXPECT_EQ(ui.call({"clipboard", "get"}), fendril::slug_correction_text(dialog.changes));
}

TEST_F(SlugChangeDialogTest, TwentyChangesShowEightLines) {
  fendril::SlugChangeDialog dialog(ui, ".", changes(20));
  EXPECT_EQ(ui.call({dialog.listbox, "cget", "-height"}), "8");
  EXPECT_EQ(ui.call({dialog.listbox, "size"}), "20");
}

TEST_F(SlugChangeDialogTest, ClosingIsCancellingAndGeneratingAnywayIsTheOnlyYes) {
  struct Case {
    const char* how;
    std::string script;
    bool result;
  };
  const Case cases[] = {
      {"title bar", "eval [wm protocol .slug_changes WM_DELETE_WINDOW]", false},
      {"cancel", ".slug_changes.buttons.cancel invoke", false},
      {"generate anyway", ".slug_changes.buttons.continue invoke", true},
  };
  for (const auto& c : cases) {
    // confirm_slug_changes() returns once the dialog is closed, so the closing action must be
    // scheduled before the call and runs inside its event loop. The grab check shows that the
    // dialog is modal at that moment.
    ui.after(200ms, [&] {
      EXPECT_EQ(ui.call({"grab", "current"}), ".slug_changes") << c.how;
      ui.eval(c.script);
    });
    EXPECT_EQ(fendril::confirm_slug_changes(ui, ".", changes(1)), c.result) << c.how;
    // The window must be gone, as the next case opens one under the same path.
    EXPECT_EQ(ui.call({"winfo", "exists", ".slug_changes"}), "0") << c.how;
  }
}

}  // namespace
