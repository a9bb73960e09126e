#include "core/url.h"

#include <gtest/gtest.h>

TEST(PercentEncode, KeepsUnreservedAndEncodesEverythingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc-XYZ_0.9~", "abc-XYZ_0.9~"},
      {"a b/c?d#e%f", "a%20b%2Fc%3Fd%23e%25f"},
      {"l'été", "l%27%C3%A9t%C3%A9"},
      {std::string("a\0b\r\n", 5), "a%00b%0D%0A"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(core::percent_encode(in), out) << in;
}
