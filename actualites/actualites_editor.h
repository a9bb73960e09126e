#pragma once
// The news editor's window: the list of the ACTUS sheet's items and the form that edits one. Every change
// is written to the workbook at once through the store; after a failed save the form keeps what the user
// typed, and the next save writes it. Texts and decisions live in actualites_editor_texts.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actualites/actualites_editor_markup.h"
#include "actualites/actualites_store.h"
#include "tk/dialogs.h"
#include "tk/interp.h"
#include "tk/variable.h"

namespace actualites {

class EditorApp {
 public:
  // Builds the window in the main window "." of `ui` and fills the list.
  EditorApp(tk::Interp& ui, tk::Dialogs& dialogs, std::unique_ptr<ActualitesStore> store);
  EditorApp(const EditorApp&) = delete;
  EditorApp& operator=(const EditorApp&) = delete;

  void refresh_list(std::optional<std::size_t> select_row = std::nullopt);
  void load_selected();
  void new_actu();
  void toggle_selected();
  void lookup_book();
  void use_book_cover();
  void pick_image();
  void save();
  void apply_format(FormatKind kind);
  void insert_link();
  ConflictChoice _ask_conflict(const std::string& name);
  // The item the form describes; nullopt (after the "Date" box) when its date cannot be read.
  std::optional<Actu> _actu_from_form();

  ActualitesStore& store() { return *store_; }
  std::optional<std::size_t> current_row() const { return current_row_; }

  // Widget paths, for tests that read the window back.
  static constexpr const char* TREE = ".list.tree";
  static constexpr const char* TEXT = ".form.text";
  static constexpr const char* TOGGLE = ".actions.toggle";

  tk::Variable<std::string> var_title, var_date, var_isbn, var_link, var_image, var_book_info, var_status;
  tk::Variable<bool> var_active;

 private:
  struct Selection {
    std::string start, end, text;  // Tk indexes; both the cursor when nothing is selected
  };
  void _build_ui();
  void _build_list();
  void _build_form();
  std::optional<Actu> _selected_actu();
  void _apply_cover(const std::string& cover_file);
  Selection _text_selection();
  // Puts `fragment` in place of start..end and selects its characters sel_from..sel_to (counted in it).
  void _replace_range(const std::string& start, const std::string& end, const std::string& fragment,
                      std::size_t sel_from, std::size_t sel_to);
  void _set_body(const std::string& text);
  std::string _body() const;
  std::string button(const std::string& path, const std::string& text, void (EditorApp::*action)());

  tk::Interp& ui_;
  tk::Dialogs& dialogs_;
  std::unique_ptr<ActualitesStore> store_;
  std::optional<std::size_t> current_row_;
};

// What `main` does before the event loop: the workbook from the first argument or the open dialog, the
// store, the window. No window when the user cancels (exit code 0) or the workbook cannot be opened
// ("Classeur" box, exit code 1).
struct EditorStart {
  std::unique_ptr<EditorApp> app;
  int exit_code = 0;
};
EditorStart start_editor(const std::vector<std::string>& arguments, tk::Interp& ui, tk::Dialogs& dialogs);

}  // namespace actualites
