/*
 * Gives UTF-16 callers access to the platform's UTF-8 environment. Reading, setting and unsetting
 * all pass the name through checked_name first, so an over-long name throws before the environment
 * is touched.
 */
#include "launcher/environment.h"

#include "launcher/failure.h"
#include "launcher/platform.h"
#include "launcher/utf16.h"

namespace launcher {
namespace {

constexpr std::size_t NAME_LIMIT = 40;
constexpr std::size_t VALUE_BUFFER_UNITS = 32768;

std::string checked_name(std::string_view name) {
  if (name.size() >= NAME_LIMIT) runtime_abort();
  return std::string(name);
}

}  // namespace

std::optional<std::u16string> read_environment(std::string_view name) {
  auto value = platform::get_environment(checked_name(name));
  if (!value || value->empty()) return std::nullopt;
  std::u16string converted = to_utf16(*value);
  // Counted in UTF-16 units after conversion, not in UTF-8 bytes: 32767 units are returned, 32768
  // read as absent.
  if (converted.size() >= VALUE_BUFFER_UNITS) return std::nullopt;
  return converted;
}

void set_environment(std::string_view name, std::u16string_view value) {
  platform::set_environment(checked_name(name), to_utf8(value));
}

void unset_environment(std::string_view name) { platform::unset_environment(checked_name(name)); }

}  // namespace launcher
