#pragma once
// Small book and editorial tables for the builder tests, shaped like the loaders' output.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/table.h"

namespace fendril::testing {

using Fields = std::map<std::string, core::Cell>;

inline core::Cell T(const std::string& s) { return core::Cell::text(s); }

// Every row gets every column named by any row (or `columns`), missing cells absent.
inline core::Table table_of(const std::vector<Fields>& rows, std::vector<std::string> columns = {}) {
  for (const auto& row : rows) {
    for (const auto& [name, value] : row) {
      if (std::find(columns.begin(), columns.end(), name) == columns.end()) columns.push_back(name);
    }
  }
  core::Table table(columns);
  for (const auto& row : rows) {
    core::Table::Row cells;
    for (const auto& c : columns) {
      auto it = row.find(c);
      cells.push_back(it == row.end() ? core::Cell() : it->second);
    }
    table.add_row(std::move(cells));
  }
  return table;
}

// The columns every loaded book table has, so that builders see what they will see in a build.
inline const std::vector<std::string> BOOK_COLUMNS = {
    "id13", "slug", "titre_norm", "sous_titre_norm", "credit_ligne", "collection", "collection_id", "date_parution_norm",
    "format_site", "availability_label", "cover_file", "Description courte", "Description longue", "Table des matières",
    "order_url", "openedition_url", "year", "pub_date", "excerpt", "price_str", "currency_str", "physical_str"};

inline core::Table books_of(const std::vector<Fields>& rows) { return table_of(rows, BOOK_COLUMNS); }

// A plain book: slug and title derived from n.
inline Fields book(int n, Fields extra = {}) {
  Fields f = {{"slug", T("livre-" + std::to_string(n))}, {"titre_norm", T("Livre " + std::to_string(n))}};
  for (auto& [k, v] : extra) f[k] = v;
  return f;
}

}  // namespace fendril::testing
