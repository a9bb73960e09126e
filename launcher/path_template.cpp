/*
 * Expands {NAME} templates in one pass: expand_path_template copies literals and collects names,
 * and append_variable looks each name up and appends its value. PROGRAM_BASE and PROGRAM_DIR call
 * the expansion again for the program path. Output stays shorter than the capacity throughout,
 * which the size checks and the nested call rely on. Random and time values live in environment
 * variables, so the first expansion fixes them for later ones.
 */
#include "launcher/path_template.h"

#include <algorithm>
#include <array>

#include "launcher/environment.h"
#include "launcher/failure.h"
#include "launcher/platform.h"
#include "launcher/utf16.h"

namespace launcher {
namespace {

// The longest name the templates know has 15 characters.
constexpr std::size_t NAME_LIMIT = 64;

// Changes only a to z, whatever the locale, so {pid} and {PID} name the same value.
std::u16string ascii_upper(std::u16string_view name) {
  std::u16string upper(name);
  for (char16_t& unit : upper)
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
  return upper;
}

// Equality is refused too, which keeps a unit for the NUL: a capacity of 10 takes at most 9 units.
void append_value(std::u16string& output, std::u16string_view value, std::size_t capacity) {
  if (output.size() + value.size() >= capacity) runtime_abort();
  output += value;
}

// Lets a template write its own "/" after a folder without doubling it. A folder of "/" becomes
// empty, and "{TEMP}/x" then still gives "/x".
void drop_trailing_separators(std::u16string& output) {
  while (!output.empty() && output.back() == u'/') output.pop_back();
}

std::u16string decimal(long long value) { return to_utf16(std::to_string(value)); }

// A value handed over through `variable`, or a new one that is stored there first.
template <typename Compute>
std::u16string handed_over(const char* variable, Compute compute) {
  // An inherited value wins over a new one, which is why run_parent unsets these variables before
  // it expands the folder template.
  if (auto value = read_environment(variable)) return *value;
  std::u16string value = compute();
  set_environment(variable, value);
  return value;
}

std::u16string new_random_text() {
  std::uint64_t counter = platform::performance_counter();
  int stack_marker = 0;
  auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&stack_marker));
  // Both halves of each 64-bit value are folded in, so neither the fast-changing low bits nor the
  // high bits are dropped.
  auto seed = static_cast<std::uint32_t>(platform::current_process_id()) ^
              static_cast<std::uint32_t>(counter >> 32) ^ static_cast<std::uint32_t>(counter) ^
              static_cast<std::uint32_t>(address >> 32) ^ static_cast<std::uint32_t>(address);
  return random_text_from_seed(seed);
}

std::u16string parent_or_own_pid() {
  // run_parent stores its own pid here before expanding, so parent and child both get the parent's
  // pid. The value becomes part of a path, hence digits only; it cannot be empty, as
  // read_environment reports that as absent.
  auto parent = read_environment(PARENT_VARIABLE);
  if (!parent) return decimal(platform::current_process_id());
  if (!std::all_of(parent->begin(), parent->end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
    runtime_abort();
  return *parent;
}

// A folder the system cannot give makes the whole expansion return false instead of leaving a gap
// in the path.
bool append_folder(std::u16string& output, const std::optional<std::string>& folder, std::size_t capacity) {
  if (!folder) return false;
  append_value(output, to_utf16(*folder), capacity);
  drop_trailing_separators(output);
  return true;
}

// Appends `name`'s value; false when the expansion fails.
bool append_variable(std::u16string& output, std::u16string_view name, std::size_t capacity,
                     const TemplateContext& context) {
  const std::u16string key = ascii_upper(name);
  const BuildConstants& constants = context.constants;
  if (key == u"TEMP") {
    append_value(output, to_utf16(platform::temporary_folder()), capacity);
    drop_trailing_separators(output);
  } else if (key == u"PROGRAM") {
    if (!context.argv0) runtime_abort();
    append_value(output, *context.argv0, capacity);
  } else if (key == u"PROGRAM_BASE" || key == u"PROGRAM_DIR") {
    std::u16string program;
    // The nested template holds only {PROGRAM}, so this goes one level deep. The remaining
    // capacity is at least 1, and whatever fits it also fits the append below.
    if (!expand_path_template(program, PROGRAM_TEMPLATE, capacity - output.size(), context)) return false;
    if (key == u"PROGRAM_BASE") {
      if (program.size() >= 4 && ascii_upper(std::u16string_view(program).substr(program.size() - 4)) == u".EXE")
        program.resize(program.size() - 4);
    } else if (auto slash = program.rfind(u'/'); slash != std::u16string::npos) {
      // "/opt/app/tool" becomes "/opt/app"; a program without a slash is kept whole.
      program.resize(slash);
    }
    append_value(output, program, capacity);
  } else if (key == u"PID") {
    append_value(output, parent_or_own_pid(), capacity);
  } else if (key == u"HOME") {
    return append_folder(output, platform::profile_folder(), capacity);
  } else if (key == u"CACHE_DIR") {
    return append_folder(output, platform::cache_folder(), capacity);
  } else if (key == u"COMPANY") {
    append_value(output, constants.company, capacity);
  } else if (key == u"PRODUCT") {
    append_value(output, constants.product, capacity);
  } else if (key == u"VERSION") {
    append_value(output, constants.version, capacity);
  } else if (key == u"FILE_VERSION") {
    append_value(output, constants.file_version, capacity);
  } else if (key == u"PRODUCT_VERSION") {
    append_value(output, constants.product_version, capacity);
  } else if (key == u"RANDOM") {
    append_value(output, handed_over(RANDOM_VARIABLE, new_random_text), capacity);
  } else if (key == u"TIME_US") {
    append_value(output, handed_over(TIME_US_VARIABLE, [] { return time_us_text(platform::system_time_100ns()); }),
                 capacity);
  } else if (key == u"TIME") {
    append_value(output, handed_over(START_VARIABLE, [] {
                   return decimal(static_cast<long long>(platform::system_time_100ns()));
                 }),
                 capacity);
  } else {
    // An unknown name fails the expansion; temporary_folder in the launcher's flow then reports
    // the template through fail_expansion.
    return false;
  }
  return true;
}

}  // namespace

// Output is cleared first, so text must not be a view into it. After a false return it may hold a
// partial expansion.
bool expand_path_template(std::u16string& output, std::u16string_view text, std::size_t capacity,
                          const TemplateContext& context) {
  output.clear();
  if (capacity == 0) runtime_abort();
  std::u16string name;
  bool in_name = false;
  for (char16_t unit : text) {
    // A second brace restarts the name: "{TE{PID}" drops "TE" and expands PID. A closing brace
    // outside a name is an ordinary literal.
    if (unit == u'{') {
      in_name = true;
      name.clear();
    } else if (unit == u'}' && in_name) {
      in_name = false;
      if (!append_variable(output, name, capacity, context)) return false;
    } else if (in_name) {
      if (name.size() >= NAME_LIMIT) return false;
      name.push_back(unit);
    } else {
      // Literals return false where a variable's value would abort; a capacity of 4 holds 3 units.
      if (output.size() + 1 >= capacity) return false;
      output.push_back(unit);
    }
  }
  return true;
}

void fail_expansion(std::u16string_view text) {
  fail_formatted("Error, couldn't runtime expand spec '" + to_utf8(text) + "'.\n", 3);
}

std::u16string random_text_from_seed(std::uint32_t seed) {
  static constexpr char16_t ALPHABET[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  // Xorshift never leaves a state of zero, so without this a seed of 0 would always give eleven
  // times "A".
  std::uint32_t x = seed == 0 ? 1 : seed;
  std::array<std::uint8_t, 8> bytes{};
  for (auto& byte : bytes) {
    // The same seed must give the same text, so shifts and their order are fixed. Seed 1 becomes
    // 270369 after the first round, whose low byte is 0x21.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    byte = static_cast<std::uint8_t>(x & 0xFF);
  }
  std::uint64_t bits = 0;
  for (std::uint8_t byte : bytes) bits = (bits << 8) | byte;
  // 64 bits make ten full six-bit groups and a last group of four bits followed by two zero bits.
  std::u16string text;
  // Shifts run 58, 52 and so on down to 4, taking bits from the top: a first byte of 0x21 starts
  // with 001000, index 8, "I".
  for (int shift = 58; shift >= 4; shift -= 6) text.push_back(ALPHABET[(bits >> shift) & 0x3F]);
  text.push_back(ALPHABET[(bits & 0xF) << 2]);
  return text;
}

std::u16string time_us_text(std::uint64_t time_100ns) {
  // Tenths of a microsecond are cut and whole seconds dropped: 10000420 gives 1000042
  // microseconds, then 42, padded to "000042". The remainder has at most six digits, so the
  // padding length cannot go below zero.
  std::string digits = std::to_string((time_100ns / 10) % 1000000);
  return to_utf16(std::string(6 - digits.size(), '0') + digits);
}

}  // namespace launcher
