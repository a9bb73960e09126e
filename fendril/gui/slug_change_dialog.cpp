/*
 * Shows a Tk dialog that lists slug changes, details the selected one and asks whether to go on.
 * confirm_slug_changes builds it, blocks in wait() until the window is destroyed, then reads
 * result. The two closing buttons and the window's close box set result and call close(), which
 * destroys the window and so ends the wait. Since result starts false, a window that vanishes with
 * its parent counts as a cancel.
 */
#include "fendril/gui/slug_change_dialog.h"

#include "fendril/gui/build_decisions.h"

namespace fendril {

namespace {

std::string dialog_path(const std::string& parent) { return tk::child_path(parent, "slug_changes"); }

}  // namespace

// Members initialise in declaration order, so window must stay declared ahead of listbox and text,
// whose paths are built from it.
SlugChangeDialog::SlugChangeDialog(tk::Interp& ui, const std::string& parent, std::vector<SlugChange> changes_)
    : changes(std::move(changes_)),
      window(dialog_path(parent)),
      listbox(window + ".body.list"),
      text(window + ".body.details"),
      ui_(ui) {
  // Removes a dialog left under the same path, which would make toplevel fail; Tk accepts
  // destroying a window that does not exist.
  ui.call({"destroy", window});
  ui.call({"toplevel", window});
  ui.call({"wm", "title", window, SLUG_CHANGE_DIALOG_TITLE});
  ui.call({"wm", "transient", window, parent});
  ui.call({"wm", "protocol", window, "WM_DELETE_WINDOW", ui.callback([this] { cancel(); })});

  ui.call({"ttk::label", window + ".intro", "-text", SLUG_CHANGE_DIALOG_INTRO, "-justify", "left", "-anchor", "w"});
  ui.call({"pack", window + ".intro", "-fill", "x", "-padx", "12", "-pady", "12 8"});

  const std::string body = window + ".body";
  ui.call({"ttk::frame", body});
  ui.call({"pack", body, "-fill", "both", "-expand", "1", "-padx", "12", "-pady", "6"});
  // Without exportselection 0, selecting text in the details pane would clear the list's
  // selection, and the copy button would fall back to the first entry.
  ui.call({"listbox", listbox, "-height", std::to_string(slug_change_list_height(changes.size())), "-exportselection",
           "0", "-activestyle", "dotbox"});
  for (const auto& change : changes) ui.call({listbox, "insert", "end", slug_change_list_entry(change)});
  ui.call({"pack", listbox, "-side", "left", "-fill", "y"});
  ui.call({"text", text, "-height", "14", "-width", "72", "-wrap", "word"});
  ui.call({"pack", text, "-side", "left", "-fill", "both", "-expand", "1", "-padx", "8 0"});
  ui.call({"bind", listbox, "<<ListboxSelect>>", ui.callback([this] { _refresh_details(); })});

  const std::string buttons = window + ".buttons";
  ui.call({"ttk::frame", buttons});
  ui.call({"pack", buttons, "-fill", "x", "-padx", "12", "-pady", "8 12"});
  ui.call({"ttk::button", buttons + ".copy_one", "-text", "Copier le slug recommandé", "-command",
           ui.callback([this] { copy_selected_slug(); })});
  ui.call({"ttk::button", buttons + ".copy_all", "-text", "Copier toutes les corrections", "-command",
           ui.callback([this] { copy_all_corrections(); })});
  ui.call({"ttk::button", buttons + ".cancel", "-text", "Annuler et corriger l'Excel", "-command",
           ui.callback([this] { cancel(); })});
  ui.call({"ttk::button", buttons + ".continue", "-text", "Générer malgré les changements", "-command",
           ui.callback([this] { continue_build(); })});
  ui.call({"pack", buttons + ".copy_one", "-side", "left"});
  ui.call({"pack", buttons + ".copy_all", "-side", "left", "-padx", "8 0"});
  // Packed before the continue button, so it takes the right edge and the other sits to its left.
  ui.call({"pack", buttons + ".cancel", "-side", "right"});
  ui.call({"pack", buttons + ".continue", "-side", "right", "-padx", "0 8"});

  if (!changes.empty()) ui.call({listbox, "selection", "set", "0"});
  // Setting the selection from code does not raise ListboxSelect, so the first details are filled
  // in by hand.
  _refresh_details();
  // A grab needs the window on screen.
  ui.call({"wm", "deiconify", window});
  ui.call({"update", "idletasks"});
  try {
    ui.call({"grab", "set", window});
  } catch (const tk::TkError&) {
    // Another application holds the grab; the dialog still works, only not modally.
  }
  ui.call({"focus", window});
}

SlugChangeDialog::~SlugChangeDialog() { close(); }

void SlugChangeDialog::wait() {
  // tkwait runs the event loop, and would fail on a window already destroyed.
  if (!closed_) ui_.call({"tkwait", "window", window});
}

std::size_t SlugChangeDialog::_selected_index() const {
  const auto selected = tk::split_list(ui_.call({listbox, "curselection"}));
  // No selection counts as the first entry; callers check that changes is not empty before using
  // the index.
  return selected.empty() ? 0 : std::stoul(selected.front());
}

void SlugChangeDialog::_refresh_details() {
  // A disabled text widget ignores insert and delete from code too, so it is opened for the update
  // and locked again after.
  ui_.call({text, "configure", "-state", "normal"});
  ui_.call({text, "delete", "1.0", "end"});
  if (!changes.empty()) ui_.call({text, "insert", "1.0", format_slug_change_message(changes.at(_selected_index()))});
  ui_.call({text, "configure", "-state", "disabled"});
}

void SlugChangeDialog::_copy_text(const std::string& value) {
  ui_.call({"clipboard", "clear", "-displayof", window});
  // The "--" ends the options, so a value that starts with a hyphen is still taken as text.
  ui_.call({"clipboard", "append", "-displayof", window, "--", value});
}

void SlugChangeDialog::copy_selected_slug() {
  if (!changes.empty()) _copy_text(changes.at(_selected_index()).recommended_slug);
}

void SlugChangeDialog::copy_all_corrections() { _copy_text(slug_correction_text(changes)); }

void SlugChangeDialog::cancel() {
  result = false;
  close();
}

void SlugChangeDialog::continue_build() {
  result = true;
  close();
}

void SlugChangeDialog::close() {
  if (closed_) return;
  // Set before the Tk calls, so the destructor does nothing more after a button has closed the
  // dialog.
  closed_ = true;
  try {
    ui_.call({"grab", "release", window});
    ui_.call({"destroy", window});
  } catch (const tk::TkError&) {
    // Already gone with its parent.
  }
}

bool confirm_slug_changes(tk::Interp& ui, const std::string& parent, const std::vector<SlugChange>& changes) {
  SlugChangeDialog dialog(ui, parent, changes);
  dialog.wait();
  return dialog.result;
}

}  // namespace fendril
