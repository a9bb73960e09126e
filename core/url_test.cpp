/*
 * Checks both directions of the URL escaping with tables of input and expected output, including
 * escapes that are malformed or not UTF-8.
 */
#include "core/url.h"

#include <gtest/gtest.h>

TEST(PercentEncode, KeepsUnreservedAndEncodesEverythingElse) {
  // The explicit length 5 keeps the NUL byte, where a plain literal would end at "a".
  const std::pair<std::string, std::string> cases[] = {
      {"abc-XYZ_0.9~", "abc-XYZ_0.9~"},
      {"a b/c?d#e%f", "a%20b%2Fc%3Fd%23e%25f"},
      {"l'été", "l%27%C3%A9t%C3%A9"},
      {std::string("a\0b\r\n", 5), "a%00b%0D%0A"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(core::percent_encode(in), out) << in;
}

TEST(PercentDecode, DecodesUtf8EscapesAndKeepsTheRest) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Bonjour%2C%0D%0AJe%20souhaite%20%C3%A9crire", "Bonjour,\r\nJe souhaite écrire"},
      {"a+b%2b", "a+b+"},
      {"100%%20s%zz%2", "100% s%zz%2"},
      {"%FF", std::nullopt},
      {"%C3", std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(core::percent_decode(in), out) << in;
}
