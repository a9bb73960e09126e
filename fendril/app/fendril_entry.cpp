// Stand-in entry of the FENDRIL program until the generator window exists.
#include <cstdio>

#include "launcher/application_entry.h"

namespace {

int run_generator(const launcher::ApplicationContext&) {
  std::fprintf(stderr, "FENDRIL : la fenêtre du générateur de site n'est pas encore disponible.\n");
  return 1;
}

}  // namespace

std::int32_t run_code(std::int32_t argc, char16_t** argv, const char16_t* library_path) {
  return launcher::run_application(argc, argv, library_path, run_generator);
}
