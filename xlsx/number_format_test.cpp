/*
 * Checks number-format detection against a table of ids and codes, then the conversion of serials
 * and ISO text into core::DateTime. The loops stream the failing input into the message, so a
 * failed row can be told from its neighbours. A new case is one more row or line; the tests share
 * no state.
 */
#include "xlsx/number_format.h"

#include <gtest/gtest.h>

#include "xlsx/serial_date.h"

namespace xlsx {
namespace {

struct FormatCase {
  int id;
  const char* code;
  bool is_date;
};

TEST(NumberFormat, DateDetection) {
  // Ids 14, 22 and 45 are date ids in their own right. Id 164 lies past the built-in range, so
  // there the code alone decides.
  const FormatCase cases[] = {
      {14, "mm-dd-yy", true},
      {22, "m/d/yy h:mm", true},
      {45, "mm:ss", true},
      {0, "General", false},
      {4, "#,##0.00", false},
      {49, "@", false},
      {164, "dd/mm/yyyy", true},
      {164, "yyyy-mm-dd hh:mm:ss", true},
      {164, "[$-40C]d mmmm yyyy;@", true},
      {164, "[h]:mm:ss", true},
      {164, "[hh]", true},
      {164, "[ss]", true},
      {164, "[hm]", false},
      {164, "\"Année \"yyyy", true},
      {164, "0.00 \"days\"", false},            // letters only inside quotes
      {164, "[Red]0.00;[Blue]-0.00", false},    // colour sections
      {164, "\\d0", false},                     // escaped d
      {164, "_-* #,##0.00 _€_-;-* #,##0", false}, // padding and fill characters
      {164, "0;\"dd\"yyyy", false},             // a later section does not count
      {164, "[$€-40C] #,##0", false},           // locale section
      {164, "#,##0 \"€\"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_date_format(c.id, c.code), c.is_date) << c.id << " " << c.code;
}

TEST(SerialDate, BothSystems) {
  struct Case {
    double serial;
    bool date1904;
    core::DateTime expected;
  };
  const Case cases[] = {
      {45000, false, {2023, 3, 15, 0, 0, 0}},
      {45000.5, false, {2023, 3, 15, 12, 0, 0}},
      {1, false, {1900, 1, 1, 0, 0, 0}},
      {59, false, {1900, 2, 28, 0, 0, 0}},
      {61, false, {1900, 3, 1, 0, 0, 0}},
      {0.5, false, {1899, 12, 30, 12, 0, 0}},  // a time of day keeps the epoch's date
      {0, true, {1904, 1, 1, 0, 0, 0}},
      {1, true, {1904, 1, 2, 0, 0, 0}},
      {43830.99999999, false, {2020, 1, 1, 0, 0, 0}},  // rounds up across midnight
      {2958465, false, {9999, 12, 31, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto dt = serial_to_datetime(c.serial, c.date1904);
    // Stops the test on nullopt, since the next line dereferences dt.
    ASSERT_TRUE(dt) << c.serial;
    EXPECT_EQ(*dt, c.expected) << c.serial << " 1904=" << c.date1904 << " got " << core::format_datetime(*dt);
  }
  // Both lie outside years 1 to 9999, and 1e300 would not even fit the integer day count.
  EXPECT_FALSE(serial_to_datetime(1e300, false));
  EXPECT_FALSE(serial_to_datetime(-1e9, false));
}

TEST(SerialDate, IsoCells) {
  EXPECT_EQ(parse_iso_datetime("2009-08-31"), (core::DateTime{2009, 8, 31, 0, 0, 0}));
  EXPECT_EQ(parse_iso_datetime("2024-02-29T10:30:05"), (core::DateTime{2024, 2, 29, 10, 30, 5}));
  EXPECT_EQ(parse_iso_datetime("2014-01-16T15:59:59.999Z"), (core::DateTime{2014, 1, 16, 16, 0, 0}));
  EXPECT_EQ(parse_iso_datetime("10:10:10"), (core::DateTime{1899, 12, 30, 10, 10, 10}));
  // The rows break different rules: 2023 has no 29 February, "12:30" lacks its seconds, and
  // "1:2:3" has one digit where two are required.
  for (const char* bad : {"", "2023-02-29", "2024-13-01", "2024-01-01T25:00:00", "2024-01-01junk", "12:30", "1:2:3"})
    EXPECT_FALSE(parse_iso_datetime(bad)) << bad;
}

}  // namespace
}  // namespace xlsx
