#pragma once
// CSV lines with minimal quoting: a field is quoted only when it holds a comma, a quote or a line break.
#include <string>
#include <vector>

namespace core {

std::string csv_field(const std::string& value, char separator = ',');
// The fields joined by the separator, followed by `line_end`.
std::string csv_line(const std::vector<std::string>& fields, char separator = ',', const std::string& line_end = "\r\n");

}  // namespace core
