// Stand-in entry of the FENDRIL-ONIX program until the validator window exists; it already finds the
// schemas it carries beside its library.
#include <cstdio>
#include <filesystem>

#include "launcher/application_entry.h"

namespace {

int run_onix_validator(const launcher::ApplicationContext& application) {
  const std::filesystem::path schemas = application.support_dir / "schemas";
  std::error_code error;
  if (std::filesystem::is_directory(schemas, error))
    std::fprintf(stderr, "FENDRIL-ONIX : schémas ONIX trouvés dans %s.\n", schemas.c_str());
  else
    std::fprintf(stderr, "FENDRIL-ONIX : aucun schéma ONIX n'accompagne ce programme.\n");
  std::fprintf(stderr, "FENDRIL-ONIX : la fenêtre du validateur ONIX n'est pas encore disponible.\n");
  return 1;
}

}  // namespace

std::int32_t run_code(std::int32_t argc, char16_t** argv, const char16_t* library_path) {
  return launcher::run_application(argc, argv, library_path, run_onix_validator);
}
