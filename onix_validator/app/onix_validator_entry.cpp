// The FENDRIL-ONIX program: the validator's window, with the schemas and the profile that travel
// beside the library. It takes no arguments.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "launcher/application_entry.h"
#include "onix_validator/schema_table.h"
#include "onix_validator/window/onix_validator.h"
#include "tk/program_ui.h"

namespace {

int run_onix_validator(const launcher::ApplicationContext& application) {
  kalvet::set_schema_dir(application.support_dir / "schemas");
  std::unique_ptr<tk::Interp> ui;
  try {
    ui = tk::start_program_ui("FENDRIL-ONIX", application.library_path);
  } catch (const tk::TkError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  tk::TkDialogs dialogs(*ui);
  auto window = std::make_unique<kalvet::OnixValidatorGUI>(*ui, dialogs);
  ui->run();
  if (window->running()) {
    // Closing the window ends the program even mid-run: a check cannot be interrupted inside
    // libxml2, and the worker must not outlive what it uses, so the process ends here at once.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  window.reset();
  ui.reset();
  return 0;
}

}  // namespace

std::int32_t run_code(std::int32_t argc, char16_t** argv, const char16_t* library_path) {
  return launcher::run_application(argc, argv, library_path, run_onix_validator);
}
