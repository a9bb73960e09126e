#pragma once
// Every failure of the launcher ends the process with an English message and an exit code. The failing
// code throws LauncherFailure; the entry point prints it on its stream and ends with its code.
#include <stdexcept>
#include <string>
#include <string_view>

#include "launcher/platform.h"

namespace launcher {

enum class FailureStream { None, Output, Error };

class LauncherFailure : public std::runtime_error {
 public:
  LauncherFailure(FailureStream stream, std::string text, int exit_code)
      : std::runtime_error(text), stream_(stream), text_(std::move(text)), exit_code_(exit_code) {}
  FailureStream stream() const { return stream_; }
  // Exactly what is written to the stream, line break included.
  const std::string& text() const { return text_; }
  int exit_code() const { return exit_code_; }

 private:
  FailureStream stream_;
  std::string text_;
  int exit_code_;
};

// A message on the standard output followed by a line break; exit code 2.
[[noreturn]] void fail_plain(std::string_view message);
// "message ([Error code] system text)" on the standard error; exit code 2.
[[noreturn]] void fail_system(std::string_view message, const platform::SystemError& error);
// A message already formatted for the standard error, with its own exit code.
[[noreturn]] void fail_formatted(std::string text, int exit_code);
// A fixed bound was exceeded: no message, exit code 3 (the code of the runtime's abort).
[[noreturn]] void runtime_abort();

// Writes the failure's text on its stream.
void print_failure(const LauncherFailure& failure);

}  // namespace launcher
