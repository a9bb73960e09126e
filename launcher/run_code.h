#pragma once
// The one entry an application library exports for the launcher: the argument count, the arguments
// (argv[0] being the executable's full path) and the library's own full path, all UTF-16. Its result
// becomes the exit code of the program.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::int32_t run_code(std::int32_t argc, char16_t** argv,
                                                                         const char16_t* library_path);

namespace launcher {
using RunCode = std::int32_t (*)(std::int32_t argc, char16_t** argv, const char16_t* library_path);
inline constexpr const char* RUN_CODE_SYMBOL = "run_code";
}  // namespace launcher
