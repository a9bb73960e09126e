#pragma once
// The launcher's environment variables and the helpers that read and change them. Names are ASCII;
// values are UTF-16 like the rest of the launcher's texts.
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

inline constexpr const char* PARENT_VARIABLE = "TORVAK_ONEFILE_PARENT";
inline constexpr const char* START_VARIABLE = "TORVAK_ONEFILE_START";
inline constexpr const char* TIME_US_VARIABLE = "TORVAK_ONEFILE_TIME_US";
inline constexpr const char* RANDOM_VARIABLE = "TORVAK_ONEFILE_RANDOM";
inline constexpr const char* DIRECTORY_VARIABLE = "TORVAK_ONEFILE_DIRECTORY";
inline constexpr const char* ORIGINAL_ARGV0_VARIABLE = "TORVAK_ORIGINAL_ARGV0";

// A variable that does not exist, is empty, or does not fit 32767 units reads as absent.
// A name of 40 characters or more ends the process (runtime abort).
std::optional<std::u16string> read_environment(std::string_view name);
void set_environment(std::string_view name, std::u16string_view value);
void unset_environment(std::string_view name);

}  // namespace launcher
