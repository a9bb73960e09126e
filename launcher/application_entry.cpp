/*
 * Turns the launcher's raw UTF-16 call into an ApplicationContext, hands that to the application's
 * main and passes its result back as the status. The context is built inside the same try as the
 * call, so a failed conversion is reported just like an exception from main.
 */
#include "launcher/application_entry.h"

#include <exception>

#include "launcher/environment.h"
#include "launcher/platform.h"
#include "launcher/utf16.h"

namespace launcher {
namespace {

// The variable is the application's now: read it once and keep it out of the processes it starts.
std::string take_variable(const char* name) {
  // Absent and empty both come back as an empty string, because read_environment reports an empty
  // variable as absent.
  auto value = read_environment(name);
  unset_environment(name);
  return value ? to_utf8(*value) : std::string();
}

}  // namespace

std::int32_t run_application(std::int32_t argc, char16_t** argv, const char16_t* library_path,
                             ApplicationMain main) {
  try {
    ApplicationContext application;
    for (std::int32_t i = 0; i < argc; ++i) application.arguments.push_back(to_utf8(argv[i]));
    application.library_path = to_utf8(library_path ? library_path : u"");
    // Derived from library_path, so it has to come after that assignment.
    application.support_dir = application.library_path.parent_path();
    application.program_dir = take_variable(DIRECTORY_VARIABLE);
    application.original_argv0 = take_variable(ORIGINAL_ARGV0_VARIABLE);
    return main(application);
  } catch (const std::exception& error) {
    platform::write_standard_error(std::string("Erreur inattendue : ") + error.what() + "\n");
  } catch (...) {
    platform::write_standard_error("Erreur inattendue.\n");
  }
  // Reached only after one of the handlers has written its message.
  return 1;
}

}  // namespace launcher
