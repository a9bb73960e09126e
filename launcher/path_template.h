#pragma once
// Path templates: UTF-16 texts in which {NAME} stands for a value from the system, the process, the
// build or the environment. Time and randomness are handed over through the environment so that the
// parent and its child expand the same template to the same folder.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

inline constexpr std::size_t PATH_BUFFER_UNITS = 4096;

inline constexpr std::u16string_view TEMPORARY_FOLDER_TEMPLATE = u"{TEMP}/onefile_{PID}_{TIME_US}_{RANDOM}";
inline constexpr std::u16string_view HOME_TEMPLATE = u"{HOME}";
inline constexpr std::u16string_view PROGRAM_TEMPLATE = u"{PROGRAM}";

// The constants each deliverable is built with.
struct BuildConstants {
  std::u16string_view company;
  std::u16string_view product;
  std::u16string_view version;
  std::u16string_view file_version;
  std::u16string_view product_version;
};

struct TemplateContext {
  BuildConstants constants;
  std::optional<std::u16string> argv0;  // PROGRAM: argv[0] as this process received it
};

// Expands `text` into `output`, which may hold `capacity` units including the terminating NUL.
// Returns false for an unknown or over-long name, a literal without room, or a profile or cache folder
// the system cannot give; a variable's value without room ends the process (runtime abort).
bool expand_path_template(std::u16string& output, std::u16string_view text, std::size_t capacity,
                          const TemplateContext& context);

// "Error, couldn't runtime expand spec '<text>'.\n" on the standard error, exit code 3.
[[noreturn]] void fail_expansion(std::u16string_view text);

// Eleven URL-safe Base64 characters from eight bytes of a xorshift generator (a seed of 0 counts as 1).
std::u16string random_text_from_seed(std::uint32_t seed);
// The microseconds within the second of a 100 ns time, as six digits.
std::u16string time_us_text(std::uint64_t time_100ns);

}  // namespace launcher
