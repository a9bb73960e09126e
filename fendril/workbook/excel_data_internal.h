#pragma once
// Helpers shared by the sheet loaders of excel_data; not part of its interface.
#include <string>
#include <string_view>
#include <vector>

#include "core/table.h"
#include "xlsx/workbook.h"

namespace fendril {

// Header names as typed, without surrounding white space.
void _trim_column_names(core::Table& table);
void _add_missing_columns(core::Table& table, const std::vector<std::string>& columns);

// A canonical column and the header slugs that stand for it.
struct HeaderAliases {
  std::string column;
  std::vector<std::string> slugs;
};
// Renames every column whose header slug names a canonical column (the first alias list that
// matches decides). When several headers stand for one column, a header already carrying the
// canonical name wins, else the leftmost; the others keep their names, so nothing is lost.
void _rename_columns_by_slug(core::Table& table, const std::vector<HeaderAliases>& aliases);

// Last component of a path written with "/" or "\" separators (trailing separators ignored).
std::string _last_path_component(std::string_view path);

}  // namespace fendril
