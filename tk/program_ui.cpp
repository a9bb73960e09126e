/*
 * Opens a program's interpreter on the scripts in tcltk beside its library, and puts the program's
 * name before Tcl's text when that fails.
 */
#include "tk/program_ui.h"

namespace tk {

std::filesystem::path program_script_dir(const std::filesystem::path& library_path) {
  // A library at /opt/app/lib.so gives /opt/app/tcltk.
  return library_path.parent_path() / "tcltk";
}

std::unique_ptr<Interp> start_program_ui(const std::string& app_name, const std::filesystem::path& library_path) {
  try {
    return std::make_unique<Interp>(
        InterpOptions{.app_name = app_name, .script_dir = program_script_dir(library_path)});
  } catch (const TkError& e) {
    throw TkError("Impossible d'ouvrir la fenêtre de " + app_name + ". " + e.what());
  }
}

}  // namespace tk
