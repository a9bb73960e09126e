/*
 * Writes a small workbook with libxlsxwriter, reads it back and compares the JSON and the summary
 * with what was stored. Both tests build on sample(), so a change there must be carried into the
 * expected values of each.
 */
#include "xlsx/dump.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "tests/support/test_support.h"
#include "xlsx/test_workbooks.h"

namespace xlsx {
namespace {

using test_support::TempDir;
using testing::XlsxWriter;

// Two sheets, one of them empty; text that needs escaping, every value kind and a number format.
std::filesystem::path sample(const TempDir& dir) {
  auto path = dir / "dump.xlsx";
  XlsxWriter w(path);
  auto* ws = w.sheet("Catalogue \"2026\"");
  worksheet_write_string(ws, 0, 0, "ligne 1\nligne 2 « é » \\ \"", nullptr);
  // The writer counts rows and columns from 0 and the reader from 1, so (0, 3) comes back as row
  // 1, column 4.
  worksheet_write_number(ws, 0, 3, 42, nullptr);
  worksheet_write_number(ws, 2, 1, 12.5, w.number_format("0.00"));
  worksheet_write_boolean(ws, 4, 2, 1, nullptr);
  w.sheet("Vide");
  w.close();
  return path;
}

TEST(Dump, JsonStreamedPerSheet) {
  TempDir dir;
  auto wb = Workbook::open(sample(dir));
  std::ostringstream out;
  write_workbook_json(wb, out);
  const auto j = nlohmann::json::parse(out.str());
  EXPECT_EQ(j["file"], "dump.xlsx");
  EXPECT_EQ(j["date1904"], false);
  ASSERT_EQ(j["sheets"].size(), 2u);
  EXPECT_EQ(j["sheets"][0]["name"], "Catalogue \"2026\"");
  EXPECT_TRUE(j["sheets"][1]["cells"].empty());
  const auto& cells = j["sheets"][0]["cells"];
  ASSERT_EQ(cells.size(), 4u);
  const nlohmann::json expected = nlohmann::json::parse(R"([
    {"row": 1, "column": 1, "kind": "text", "value": "ligne 1\nligne 2 « é » \\ \""},
    {"row": 1, "column": 4, "kind": "integer", "value": 42},
    {"row": 3, "column": 2, "kind": "float", "value": 12.5, "format": "0.00"},
    {"row": 5, "column": 3, "kind": "boolean", "value": true}])");
  // Comparing whole objects also checks that "format" is absent from the three cells written
  // without one.
  EXPECT_EQ(cells, expected);
}

TEST(Dump, SummaryCountsEverySheet) {
  TempDir dir;
  auto wb = Workbook::open(sample(dir));
  std::ostringstream out;
  write_workbook_summary(wb, out);
  // The 5 rows come from the boolean in row 5, the 4 columns from the 42 in column 4.
  EXPECT_EQ(out.str(),
            "feuille\tlignes\tcolonnes\tcellules non vides\n"
            "Catalogue \"2026\"\t5\t4\t4\n"
            "Vide\t0\t0\t0\n");
}

}  // namespace
}  // namespace xlsx
