/*
 * Pins which texts parse_double accepts and how format_fixed rounds, with exact comparisons
 * throughout.
 */
#include "core/numbers.h"

#include <gtest/gtest.h>

namespace core {
namespace {

// Signs, a bare leading or trailing point and exponents pass; blanks, a decimal comma, trailing
// text and 1e999, which overflows a double, give nothing.
TEST(CoreNumbers, ParseDoubleAcceptsOnlyAWholeFiniteDecimal) {
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"12", 12.0},      {"-4.5", -4.5},           {"+.5", 0.5},      {"5.", 5.0},
      {"9.78275E+12", 9782750000000.0},             {"1e3", 1000.0},   {"", std::nullopt},
      {".", std::nullopt}, {"1.2.3", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
      {"12,5", std::nullopt}, {"38px", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      {"0x10", std::nullopt}, {"1e999", std::nullopt}, {"+-1", std::nullopt},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(parse_double(in), want) << in;
}

TEST(CoreNumbers, FormatFixedRoundsTheStoredValue) {
  // The nearest double to 2.675 lies just below it, so 2.67 is right; 10.05 is stored just above,
  // giving 10.1.
  EXPECT_EQ(format_fixed(2.675, 2), "2.67");
  EXPECT_EQ(format_fixed(10.05, 1), "10.1");
  EXPECT_EQ(format_fixed(2.5, 0), "2");
  EXPECT_EQ(format_fixed(1e20, 0), "100000000000000000000");
  EXPECT_EQ(format_fixed(-1.5, 1), "-1.5");
}

}  // namespace
}  // namespace core
