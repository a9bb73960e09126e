/*
 * Maps built-in number format ids to their codes and decides whether a format shows a date or
 * time. Certain ids count as dates whatever their code; otherwise the code's first section is
 * scanned for a date letter outside quoted, escaped and bracketed text.
 */
#include "xlsx/number_format.h"

#include <array>

namespace xlsx {

std::string builtin_format_code(int id) {
  static const std::array<const char*, 50> codes = {
      "General", "0", "0.00", "#,##0", "#,##0.00", "", "", "", "", "0%",
      "0.00%", "0.00E+00", "# ?/?", "# ?\?/??", "mm-dd-yy", "d-mmm-yy", "d-mmm", "mmm-yy", "h:mm AM/PM",
      "h:mm:ss AM/PM", "h:mm", "h:mm:ss", "m/d/yy h:mm", "", "", "", "", "", "", "", "", "", "", "", "",
      "", "", "#,##0 ;(#,##0)", "#,##0 ;[Red](#,##0)", "#,##0.00;(#,##0.00)", "#,##0.00;[Red](#,##0.00)",
      "", "", "", "", "mm:ss", "[h]:mm:ss", "mmss.0", "##0.0E+0", "@"};
  if (id < 0 || id >= static_cast<int>(codes.size())) return {};
  return codes[static_cast<std::size_t>(id)];
}

bool is_date_format(int id, std::string_view code) {
  if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47)) return true;
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (quoted) {
      if (c == '"') quoted = false;
      continue;
    }
    switch (c) {
      case '"':
        quoted = true;
        break;
      case '\\':
      case '_':
      case '*':
        ++i;  // the next character is literal, a padding width or a fill
        break;
      case '[': {
        auto close = code.find(']', i);
        if (close == std::string_view::npos) return false;
        // [h], [mm], [ss]: elapsed time, shown as a duration
        auto inside = code.substr(i + 1, close - i - 1);
        // The brackets must repeat one letter: "[mm]" passes, while "[Red]" does not and is
        // skipped whole, so its d is not taken for a day.
        if (!inside.empty() && inside.find_first_not_of(inside[0]) == std::string_view::npos &&
            std::string_view("hHmMsS").find(inside[0]) != std::string_view::npos)
          return true;
        i = close;
        break;
      }
      case ';':
        return false;  // only the first section decides
      case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y':
      case 'h': case 'H': case 's': case 'S':
        return true;
      default:
        break;
    }
  }
  return false;
}

}  // namespace xlsx
