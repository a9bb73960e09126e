/*
 * Checks escaping with and without quotes, then decoding of named and numeric references from a
 * table of pairs.
 */
#include "core/html.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(CoreHtml, EscapeWithAndWithoutQuotes) {
  EXPECT_EQ(html_escape("<a href=\"x\">l'a & b</a>"), "&lt;a href=&quot;x&quot;&gt;l&#x27;a &amp; b&lt;/a&gt;");
  EXPECT_EQ(html_escape("<\"l'a\" & b>", false), "&lt;\"l'a\" &amp; b&gt;");
}

// Zero, the surrogate D800 and 110000, one past the last code point, become U+FFFD, as does a
// number too long for an integer. "&amp" without its semicolon stays as written.
TEST(CoreHtml, UnescapeNamedAndNumericReferences) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"&eacute;t&eacute; &amp; &lt;b&gt; &quot;x&quot; &nbsp;", "été & <b> \"x\" \u00a0"},
      {"&#233;&#xE9;&#Xe9;&#39;", "ééé'"},
      {"&#233 sans point-virgule", "é sans point-virgule"},
      {"&OElig;uvre &hellip; &euro;", "Œuvre … €"},
      {"&inconnu; &amp &", "&inconnu; &amp &"},
      {"&#0; &#xD800; &#x110000;", "\uFFFD \uFFFD \uFFFD"},
      {"&#99999999999999999999;", "\uFFFD"},
      {"https://e.fr/?a=1&amp;b=2", "https://e.fr/?a=1&b=2"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(html_unescape(in), want) << in;
}

}  // namespace
}  // namespace core
