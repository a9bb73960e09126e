// The application library of a test program that opens a window the way the three programs do, then
// prints where Tcl and Tk found their scripts and what Tk's dialogs would say, and closes.
#include <iostream>

#include "launcher/application_entry.h"
#include "tk/program_ui.h"

namespace {

int run_probe(const launcher::ApplicationContext& app) {
  auto ui = tk::start_program_ui("fendril-window-probe", app.library_path);
  ui->call({"ttk::label", ".globe", "-text", "🌐 Serveur local"});
  ui->call({"pack", ".globe"});
  ui->update();
  std::cout << "support=" << app.support_dir.string() << "\n"
            << "tcl_library=" << ui->call({"info", "library"}) << "\n"
            << "tk_library=" << ui->call({"set", "::tk_library"}) << "\n"
            << "open=" << ui->eval("namespace eval ::tk {::msgcat::mc &Open}") << "\n"
            << "theme=" << ui->call({"ttk::style", "theme", "use"}) << "\n"
            << "mapped=" << ui->call({"winfo", "ismapped", ".globe"}) << "\n"
            << "label=" << ui->call({".globe", "cget", "-text"}) << std::endl;
  return 0;
}

}  // namespace

std::int32_t run_code(std::int32_t argc, char16_t** argv, const char16_t* library_path) {
  return launcher::run_application(argc, argv, library_path, run_probe);
}
