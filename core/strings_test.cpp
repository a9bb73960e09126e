/*
 * Pins down the byte-wise edits, above all the inputs where a careless version would loop or
 * damage UTF-8.
 */
#include "core/strings.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace core {
namespace {

TEST(CoreStrings, ReplaceAllDoesNotSearchWhatItBroughtIn) {
  // "%" to "%25" and "a" to "aa" both bring the searched text back in, so rescanning would never
  // finish.
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> cases = {
      {"a%b%", "%", "%25", "a%25b%25"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"\r\n\r\n", "\r\n", "\n", "\n\n"},
      {"abc", "x", "y", "abc"},
      {"", "x", "y", ""},
  };
  for (const auto& [in, from, to, want] : cases) EXPECT_EQ(replace_all(in, from, to), want) << in;
}

TEST(CoreStrings, AsciiLowerKeepsOtherBytes) {
  EXPECT_EQ(ascii_lower("HTTPS://Éé.PNG"), "https://Éé.png");
}

}  // namespace
}  // namespace core
