/*
 * Builds CSV lines by quoting fields where needed and joining them.
 */
#include "core/csv.h"

namespace core {

std::string csv_field(const std::string& value, char separator) {
  // The test uses the separator actually passed, so with ';' a comma needs no quotes.
  if (value.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    // An inner quote is doubled: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string csv_line(const std::vector<std::string>& fields, char separator, const std::string& line_end) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += separator;
    line += csv_field(fields[i], separator);
  }
  return line + line_end;
}

}  // namespace core
