// Entry of the FENDRIL program. With options it is the build_site command line; without, it says that
// the window is not there yet and how to build from the command line.
#include <cstdio>
#include <iostream>

#include "fendril/pipeline/orchestrator_cli.h"
#include "launcher/application_entry.h"

namespace {

int run_generator(const launcher::ApplicationContext& app) {
  std::vector<std::string> args(app.arguments.begin() + (app.arguments.empty() ? 0 : 1), app.arguments.end());
  if (args.empty()) {
    std::fprintf(stderr,
                 "FENDRIL : la fenêtre du générateur de site n'est pas encore disponible.\n"
                 "Pour générer le site en ligne de commande : FENDRIL --excel CLASSEUR.xlsx --out DOSSIER "
                 "(FENDRIL --help pour toutes les options).\n");
    return 1;
  }
  return fendril::orchestrator_main(args, std::cout, std::cerr);
}

}  // namespace

std::int32_t run_code(std::int32_t argc, char16_t** argv, const char16_t* library_path) {
  return launcher::run_application(argc, argv, library_path, run_generator);
}
