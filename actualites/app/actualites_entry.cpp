// Stand-in entry of the FENDRIL-Actualites program until the news editor window exists.
#include <cstdio>

#include "launcher/application_entry.h"

namespace {

int run_news_editor(const launcher::ApplicationContext&) {
  std::fprintf(stderr, "FENDRIL-Actualites : la fenêtre de l'éditeur d'actualités n'est pas encore disponible.\n");
  return 1;
}

}  // namespace

std::int32_t run_code(std::int32_t argc, char16_t** argv, const char16_t* library_path) {
  return launcher::run_application(argc, argv, library_path, run_news_editor);
}
