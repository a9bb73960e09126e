#pragma once
// Helpers shared by the page builders; not part of their interface.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell.h"
#include "core/table.h"
#include "fendril/site/build.h"

namespace fendril {

inline core::Cell _text_cell(std::string_view s) { return core::Cell::text(std::string(s)); }
// Text of a row's cell, trimmed; "" for a missing column or value.
std::string _cell_text(const core::Table& table, std::size_t row, std::string_view column);
// Last component of a path written with "/" or "\".
std::string _file_name_of(std::string_view path);
std::string _join(const std::vector<std::string>& parts, std::string_view separator);
// A number cell, or a text that is a plain decimal number ("2", "2.5", "1e3"); none otherwise.
std::optional<double> _numeric(const core::Cell& v);
// Editorial Markdown (raw HTML allowed) as HTML, without anything that could run in the browser.
std::string _rich_html(const core::Cell& markdown);
// Runs fn(0) .. fn(n-1) on a few threads; the first error is passed on once all have stopped.
void _parallel_for(std::size_t n, const std::function<void(std::size_t)>& fn);
// Cards that a reader sees without scrolling load their cover at once, the others when scrolled to.
inline constexpr std::size_t FIRST_SCREEN_CARDS = 4;
inline CardOptions _listing_card_options(std::size_t position) {
  CardOptions options;
  options.lazy_cover = position >= FIRST_SCREEN_CARDS;
  return options;
}
// Row indices 0..n-1 of a table.
std::vector<std::size_t> _all_rows(const core::Table& table);
// Sort key of a year cell: descending by year, then ascending by title (collection and journal grids).
std::vector<std::size_t> _rows_by_year_then_title(const core::Table& books, std::vector<std::size_t> rows);

}  // namespace fendril
