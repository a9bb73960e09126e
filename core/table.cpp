/*
 * Keeps a rectangular grid of cells with a name index beside it. Every change has to preserve
 * three things: each row has one cell per column, index_ gives the first column of each name, and
 * sheet_rows_ is empty or as long as rows_. Lookups by name go through column_index, and set goes
 * through add_column, which widens the rows.
 */
#include "core/table.h"

#include <stdexcept>

namespace core {

namespace {
// at returns a reference, so a miss needs a cell that outlives the call.
const Cell ABSENT;
}

Table::Table(std::vector<std::string> columns) : columns_(std::move(columns)) { reindex(); }

void Table::reindex() {
  index_.clear();
  for (std::size_t i = 0; i < columns_.size(); ++i) index_.emplace(columns_[i], i);  // first wins
}

std::optional<std::size_t> Table::column_index(std::string_view name) const {
  auto it = index_.find(std::string(name));
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

std::size_t Table::add_column(const std::string& name, const Cell& fill) {
  // An existing column keeps its cells; `fill` is not applied to it.
  if (auto idx = column_index(name)) return *idx;
  columns_.push_back(name);
  index_.emplace(name, columns_.size() - 1);
  for (auto& r : rows_) r.push_back(fill);
  return columns_.size() - 1;
}

void Table::rename_column(std::string_view from, const std::string& to) {
  auto idx = column_index(from);
  if (!idx) return;
  columns_[*idx] = to;
  // Rebuilt in full because the old name may have hidden a later column with the same name, which
  // must now be found.
  reindex();
}

const Cell& Table::at(std::size_t row, std::string_view column) const {
  auto idx = column_index(column);
  if (!idx || row >= rows_.size()) return ABSENT;
  return rows_[row][*idx];
}

void Table::set(std::size_t row, const std::string& column, Cell value) {
  // Checked before add_column, so a refused call does not leave a new column behind.
  if (row >= rows_.size()) throw std::out_of_range("Table::set: row out of range");
  std::size_t idx = add_column(column);
  rows_[row][idx] = std::move(value);
}

void Table::add_row(Row row) {
  row.resize(columns_.size());
  rows_.push_back(std::move(row));
  // Keeps the numbers parallel to the rows; 0 marks a row with no known origin.
  if (!sheet_rows_.empty()) sheet_rows_.push_back(0);
}

void Table::filter_rows(const std::function<bool(std::size_t)>& keep) {
  std::vector<Row> kept;
  std::vector<std::size_t> kept_numbers;
  kept.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (keep(i)) {
      // Moved only after keep(i) has answered. Kept rows before i are already moved from, so
      // `keep` should read no row before its own.
      kept.push_back(std::move(rows_[i]));
      if (!sheet_rows_.empty()) kept_numbers.push_back(sheet_rows_[i]);
    }
  rows_ = std::move(kept);
  sheet_rows_ = std::move(kept_numbers);
}

void Table::reorder_rows(const std::vector<std::size_t>& order) {
  std::vector<Row> next;
  std::vector<std::size_t> numbers;
  next.reserve(order.size());
  for (std::size_t i : order) {
    // Copied, not moved, so `order` may repeat an index; indices left out drop their rows. A bad
    // index throws before the table is changed.
    next.push_back(rows_.at(i));
    if (!sheet_rows_.empty()) numbers.push_back(sheet_rows_.at(i));
  }
  rows_ = std::move(next);
  sheet_rows_ = std::move(numbers);
}

void Table::set_sheet_rows(std::size_t header_row, std::vector<std::size_t> rows) {
  if (rows.size() != rows_.size()) throw std::invalid_argument("Table::set_sheet_rows: one number per row");
  header_sheet_row_ = header_row;
  sheet_rows_ = std::move(rows);
}

}  // namespace core
