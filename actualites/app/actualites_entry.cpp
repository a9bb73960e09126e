// Entry of the FENDRIL-Actualites program: the news editor's window, on the workbook given as the first
// argument or chosen in the open dialog.
#include "actualites/actualites_editor.h"
#include "launcher/application_entry.h"
#include "tk/program_ui.h"

namespace {

int run_news_editor(const launcher::ApplicationContext& app) {
  auto ui = tk::start_program_ui("FENDRIL-Actualites", app.library_path);
  tk::TkDialogs dialogs(*ui);
  std::vector<std::string> arguments(app.arguments.begin() + (app.arguments.empty() ? 0 : 1), app.arguments.end());
  auto started = actualites::start_editor(arguments, *ui, dialogs);
  if (!started.app) return started.exit_code;
  ui->run();
  return 0;
}

}  // namespace

std::int32_t run_code(std::int32_t argc, char16_t** argv, const char16_t* library_path) {
  return launcher::run_application(argc, argv, library_path, run_news_editor);
}
