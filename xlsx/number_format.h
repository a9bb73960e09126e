#pragma once
// Number formats: the built-in codes and whether a format shows a date or a time.
#include <string>
#include <string_view>

namespace xlsx {

// Code of a built-in format id (0-49); empty for ids with no fixed code.
std::string builtin_format_code(int id);

// True for the built-in date ids 14-22 and 45-47, and for a code whose first section holds a date
// or time token (d, m, y, h, s, or an elapsed [h], [mm], [ss]) outside quoted text, escaped
// characters ("\x", "_x", "*x") and bracketed colour, locale or condition sections.
bool is_date_format(int id, std::string_view code);

}  // namespace xlsx
