/*
 * Pins down the text form of the cell kinds, the handling of NaN and the leap-year rule. Loaders
 * consume these cells, so a changed expectation here means changed text for them.
 */
#include "core/cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using core::Cell;
using core::days_in_month;

// The values sit on both sides of the switch to exponent form: 0.0001 and 9999999999999998.0 stay
// fixed, 1e-05 and 1e16 do not. 0.30000000000000004 needs all 17 digits to read back as the same
// double.
TEST(CellTextForm, FloatsReadBackShortestWithPointOrExponent) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {12.5, "12.5"},   {2024.0, "2024.0"},   {1e16, "1e+16"},          {1e-05, "1e-05"},
      {0.0001, "0.0001"}, {0.1, "0.1"},       {9782753500010.0, "9782753500010.0"},
      {-3.25, "-3.25"}, {1.5e300, "1.5e+300"}, {123456789012345.6, "123456789012345.6"},
      {9999999999999998.0, "9999999999999998.0"}, {0.30000000000000004, "0.30000000000000004"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cell::floating(c.v).text_form(), c.text) << c.v;
}

TEST(CellTextForm, EveryKind) {
  EXPECT_EQ(Cell().text_form(), "");
  EXPECT_EQ(Cell::missing_number().text_form(), "");
  EXPECT_EQ(Cell::missing_date().text_form(), "");
  EXPECT_EQ(Cell::integer(-42).text_form(), "-42");
  EXPECT_EQ(Cell::boolean(true).text_form(), "True");
  EXPECT_EQ(Cell::boolean(false).text_form(), "False");
  EXPECT_EQ(Cell::text("  Été ").text_form(), "  Été ");
  EXPECT_EQ(Cell::date({2024, 2, 9}).text_form(), "2024-02-09");
  EXPECT_EQ(Cell::datetime({2024, 2, 9, 7, 5, 3}).text_form(), "2024-02-09 07:05:03");
}

TEST(Cell, NanIsTheMissingNumberMarker) {
  Cell c = Cell::floating(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(c.kind(), Cell::Kind::MissingNumber);
  EXPECT_TRUE(c.is_missing());
  // Zero is a real value and must not count as missing.
  EXPECT_FALSE(Cell::integer(0).is_missing());
  EXPECT_THROW((void)Cell::integer(1).as_text(), std::bad_variant_access);
}

// 1900 divides by 100 but not by 400, so it is a common year; 2000 divides by 400 and is a leap
// year.
TEST(Calendar, FebruaryFollowsTheCenturyRule) {
  EXPECT_EQ(days_in_month(2024, 2), 29);
  EXPECT_EQ(days_in_month(2023, 2), 28);
  EXPECT_EQ(days_in_month(1900, 2), 28);
  EXPECT_EQ(days_in_month(2000, 2), 29);
  EXPECT_EQ(days_in_month(2023, 4), 30);
  EXPECT_EQ(days_in_month(2023, 12), 31);
}
