#pragma once
// Test workbooks written by libxlsxwriter, an independent writer, so that readers are never
// tested against our own output.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "core/cell.h"

namespace test_support {

// One cell to write; monostate leaves the cell empty.
using FixtureCell = std::variant<std::monostate, std::string, double, std::int64_t, bool, core::Date, core::DateTime>;
inline constexpr std::monostate blank{};

struct FixtureSheet {
  std::string name;
  std::vector<std::vector<FixtureCell>> rows;  // the first row is usually the header
};

// Writes the sheets in order; throws std::runtime_error when libxlsxwriter fails.
void write_xlsx(const std::filesystem::path& path, const std::vector<FixtureSheet>& sheets);

}  // namespace test_support
