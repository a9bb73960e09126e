#pragma once
// Rows of cells under named columns: what a sheet becomes once read.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/cell.h"

namespace core {

class Table {
 public:
  using Row = std::vector<Cell>;

  Table() = default;
  explicit Table(std::vector<std::string> columns);

  const std::vector<std::string>& columns() const { return columns_; }
  std::size_t column_count() const { return columns_.size(); }
  std::size_t row_count() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }

  bool has_column(std::string_view name) const { return column_index(name).has_value(); }
  std::optional<std::size_t> column_index(std::string_view name) const;
  // Adds the column filled with `fill` unless it exists; returns its index either way.
  std::size_t add_column(const std::string& name, const Cell& fill = Cell());
  void rename_column(std::string_view from, const std::string& to);

  // A missing column reads as absent.
  const Cell& at(std::size_t row, std::string_view column) const;
  const Cell& at(std::size_t row, std::size_t column) const { return rows_[row][column]; }
  Cell& at(std::size_t row, std::size_t column) { return rows_[row][column]; }
  // Adds the column when missing.
  void set(std::size_t row, const std::string& column, Cell value);

  const Row& row(std::size_t i) const { return rows_[i]; }
  const std::vector<Row>& rows() const { return rows_; }
  // The row is padded or cut to the column count.
  void add_row(Row row);
  // Keeps the rows for which keep(row index) is true, in order.
  void filter_rows(const std::function<bool(std::size_t)>& keep);
  // Reorders rows: order[i] is the old index of the new i-th row.
  void reorder_rows(const std::vector<std::size_t>& order);

  // Where each row came from in its sheet (1-based sheet row numbers), for messages: a sheet's blank
  // rows are not rows of the table. 0 when unknown (a row added by hand).
  std::size_t sheet_row(std::size_t i) const { return i < sheet_rows_.size() ? sheet_rows_[i] : 0; }
  // The sheet row of the header, 0 when unknown.
  std::size_t header_sheet_row() const { return header_sheet_row_; }
  // One number per row, in order.
  void set_sheet_rows(std::size_t header_row, std::vector<std::size_t> rows);

 private:
  void reindex();
  std::vector<std::string> columns_;
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<Row> rows_;
  std::vector<std::size_t> sheet_rows_;  // empty, or one per row
  std::size_t header_sheet_row_ = 0;
};

}  // namespace core
