#pragma once
// The library side of run_code, shared by the application libraries: turns the launcher's UTF-16
// arguments into UTF-8, takes over (reads, then removes) the two variables the launcher set, finds the
// support files beside the library, and keeps every exception on this side of the boundary.
//
//   extern "C" std::int32_t run_code(std::int32_t argc, char16_t** argv, const char16_t* library_path) {
//     return launcher::run_application(argc, argv, library_path, my_application_main);
//   }
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/run_code.h"

namespace launcher {

struct ApplicationContext {
  std::vector<std::string> arguments;   // arguments[0] is the executable's full path
  std::filesystem::path library_path;   // the application library itself
  std::filesystem::path support_dir;    // the folder of the library, which holds its support files
  std::string program_dir;              // the folder of the executable (TORVAK_ONEFILE_DIRECTORY)
  std::string original_argv0;           // argv[0] as the user typed it (TORVAK_ORIGINAL_ARGV0)
};

using ApplicationMain = int (*)(const ApplicationContext& application);

// Runs `main`; an exception that escapes it is reported in French on the standard error, status 1.
std::int32_t run_application(std::int32_t argc, char16_t** argv, const char16_t* library_path,
                             ApplicationMain main);

}  // namespace launcher
