#pragma once
// The modal dialog that shows the books whose published URL would change, with the slug to copy back
// into the workbook. Texts and sizes come from build_decisions.
#include <string>
#include <vector>

#include "fendril/site/published_slugs.h"
#include "tk/interp.h"

namespace fendril {

class SlugChangeDialog {
 public:
  // Builds the dialog as a child of `parent` (a Tk window path), tied to it and grabbing the input.
  SlugChangeDialog(tk::Interp& ui, const std::string& parent, std::vector<SlugChange> changes);
  ~SlugChangeDialog();
  SlugChangeDialog(const SlugChangeDialog&) = delete;
  SlugChangeDialog& operator=(const SlugChangeDialog&) = delete;

  // Handles events until the user closes the dialog.
  void wait();

  bool result = false;  // true only when the user chose to generate anyway
  const std::vector<SlugChange> changes;
  const std::string window;   // the dialog's path
  const std::string listbox;  // one entry per change
  const std::string text;     // details of the selected change, read-only

  std::size_t _selected_index() const;
  void _refresh_details();
  void _copy_text(const std::string& value);
  void copy_selected_slug();
  void copy_all_corrections();
  void cancel();
  void continue_build();

 private:
  void close();
  tk::Interp& ui_;
  bool closed_ = false;
};

// Shows the dialog over `parent` and waits for it; true when the user chose to generate anyway.
bool confirm_slug_changes(tk::Interp& ui, const std::string& parent, const std::vector<SlugChange>& changes);

}  // namespace fendril
