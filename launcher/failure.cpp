/*
 * Turns failures into LauncherFailure exceptions whose stream, text and exit code are fixed at the
 * throw. The throwing functions write nothing themselves; run_launcher catches the exception,
 * calls print_failure and then ends the process with the stored code.
 */
#include "launcher/failure.h"

namespace launcher {

void fail_plain(std::string_view message) {
  throw LauncherFailure(FailureStream::Output, std::string(message) + "\n", 2);
}

void fail_system(std::string_view message, const platform::SystemError& error) {
  std::string text = std::string(message) + " ([Error " + std::to_string(error.code) + "] ";
  std::string_view system_text = error.text;
  // Trailing line breaks would push the closing parenthesis onto a new line: code 5 with
  // "denied\r\n" must end as "([Error 5] denied)".
  while (!system_text.empty() && (system_text.back() == '\r' || system_text.back() == '\n'))
    system_text.remove_suffix(1);
  text += system_text;
  text += ")\n";
  throw LauncherFailure(FailureStream::Error, std::move(text), 2);
}

void fail_formatted(std::string text, int exit_code) {
  throw LauncherFailure(FailureStream::Error, std::move(text), exit_code);
}

void runtime_abort() { throw LauncherFailure(FailureStream::None, "", 3); }

void print_failure(const LauncherFailure& failure) {
  switch (failure.stream()) {
    case FailureStream::Output: platform::write_standard_output(failure.text()); break;
    case FailureStream::Error: platform::write_standard_error(failure.text()); break;
    case FailureStream::None: break;
  }
}

}  // namespace launcher
