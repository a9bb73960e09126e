// Entry of the FENDRIL program: without options it opens the generator window, with options it is
// the build_site command line.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "fendril/gui/gui_tk.h"
#include "fendril/pipeline/orchestrator_cli.h"
#include "launcher/application_entry.h"
#include "tk/program_ui.h"

namespace {

int run_window(const launcher::ApplicationContext& app) {
  std::unique_ptr<tk::Interp> ui;
  try {
    ui = tk::start_program_ui("FENDRIL", app.library_path);
  } catch (const tk::TkError& e) {
    std::cerr << e.what() << "\n"
              << "Pour générer le site en ligne de commande : FENDRIL --excel CLASSEUR.xlsx --out DOSSIER "
                 "(FENDRIL --help pour toutes les options).\n";
    return 1;
  }
  fendril::App window(*ui);
  ui->run();
  if (window.build_running()) {
    // Closed during a build: the build thread does not keep the program alive. The output transaction
    // leaves the previous site in place; ending here skips the destructors the thread still relies on.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::quick_exit(0);
  }
  return 0;
}

int run_generator(const launcher::ApplicationContext& app) {
  std::vector<std::string> args(app.arguments.begin() + (app.arguments.empty() ? 0 : 1), app.arguments.end());
  if (args.empty()) return run_window(app);
  return fendril::orchestrator_main(args, std::cout, std::cerr, "FENDRIL");
}

}  // namespace

std::int32_t run_code(std::int32_t argc, char16_t** argv, const char16_t* library_path) {
  return launcher::run_application(argc, argv, library_path, run_generator);
}
