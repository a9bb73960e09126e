#pragma once
// The number format of each cell style (cellXfs) of styles.xml.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

class Package;

struct CellFormat {
  std::string code = "General";
  bool is_date = false;
};

class Styles {
 public:
  Styles() = default;  // a workbook without styles: every cell is General
  static Styles load(const Package& package, std::string_view part);
  // Format of the style index of a cell's s attribute; General when out of range.
  const CellFormat& format(std::size_t style) const;

 private:
  std::vector<CellFormat> formats_;
  CellFormat general_;
};

}  // namespace xlsx
