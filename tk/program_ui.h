#pragma once
// Starting the Tk layer inside a delivered program. The payload carries Tcl's and Tk's script libraries
// in "tcltk/" beside the application library, so the window opens on a machine without them.
//
//   int run_editor(const launcher::ApplicationContext& app) {
//     auto ui = tk::start_program_ui("FENDRIL-Actualites", app.library_path);
//     ...
//     ui->run();
//   }
#include <filesystem>
#include <memory>
#include <string>

#include "tk/interp.h"

namespace tk {

// The folder holding the payload's tcl8.6/ and tk8.6/, beside the library at `library_path`.
std::filesystem::path program_script_dir(const std::filesystem::path& library_path);

// The interpreter of a program named `app_name` (its `tk appname`), on the calling thread. Throws TkError,
// with a French message naming the program, when Tcl/Tk or the display cannot be started.
std::unique_ptr<Interp> start_program_ui(const std::string& app_name, const std::filesystem::path& library_path);

}  // namespace tk
