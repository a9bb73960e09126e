/*
 * Exercises the regex wrapper, the Unicode helpers and the table through their public calls. The
 * samples favour accented text, ligatures and invalid bytes, where counting bytes and counting
 * characters give different answers. The table test builds on one table from step to step, so the
 * order of its lines matters.
 */
#include <gtest/gtest.h>

#include "core/regex.h"
#include "core/table.h"
#include "core/unicode.h"

using core::Regex;
namespace u = core::unicode;

TEST(Regex, LookBehindCaseInsensitiveAndDotAll) {
  // The look-behind spares a "_x000D_" that follows "_x005F". The first marker goes together with
  // the space and newline after it, while the second stays.
  Regex cr("(?<!_x005F)_x000[dD]_[ \\t]*\\n?");
  EXPECT_EQ(cr.replace("a_x000D_ \nb_x005F_x000D_c", ""), "ab_x005F_x000D_c");

  // The newline inside the tag is matched by [^>], which does not depend on DotAll; the upper-case
  // "A" needs CaseInsensitive.
  Regex tag("<a\\b[^>]*>", Regex::CaseInsensitive | Regex::DotAll);
  auto m = tag.search("x <A\nhref='y'> z");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->group(), "<A\nhref='y'>");
  EXPECT_TRUE(Regex("(?s)a.b").contains("a\nb"));
  EXPECT_FALSE(Regex("a.b").contains("a\nb"));
}

TEST(Regex, GroupsReplacementAndUtf8) {
  Regex link("\\[([^\\]]+)\\]\\(([^)]+)\\)");
  EXPECT_EQ(link.replace("voir [Été](http://x) et [b](c)", "<a href=\"$2\">${1}</a>"),
            "voir <a href=\"http://x\">Été</a> et <a href=\"c\">b</a>");
  // The second alternative matches, so group 1 is unset while group 2 holds text.
  auto m = Regex("(a)|(b)").search("b");
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->matched(1));
  EXPECT_EQ(m->group(2), "b");
  // Empty matches advance by whole characters, never splitting UTF-8.
  EXPECT_EQ(Regex("x*").replace("éa", "-"), "-é-a-");
  EXPECT_THROW(Regex("(unclosed"), core::RegexError);
  EXPECT_EQ(Regex("\\s*,\\s*").split("a , b,c"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Unicode, NormalisationMarksAndCase) {
  EXPECT_EQ(u::strip_combining_marks(u::nfkd("Économie ﬁn")), "Economie fin");
  // "é" becomes "e", one byte, and a combining acute accent, two bytes.
  EXPECT_EQ(u::nfd("é").size(), 3u);
  EXPECT_EQ(u::nfc(u::nfd("é")), "é");
  EXPECT_EQ(u::to_lower("ÉTÉ Œ"), "été œ");
  EXPECT_EQ(u::casefold("Straße"), "strasse");
  EXPECT_EQ(u::to_upper("été"), "ÉTÉ");
}

TEST(Unicode, WhiteSpaceTrimAndSlicing) {
  EXPECT_TRUE(u::is_space(U'\u00A0'));
  EXPECT_TRUE(u::is_space(U'\u2009'));
  EXPECT_TRUE(u::is_space(U'\u3000'));
  EXPECT_FALSE(u::is_space(U'\u200B'));  // zero-width space is not white space
  EXPECT_EQ(u::trim("\u00A0\t été \u2003\n"), "été");
  EXPECT_EQ(u::length("été"), 3u);
  EXPECT_EQ(u::substr("économie", 1, 3), "con");
  // The lone 0xFF cannot start a UTF-8 sequence, so it decodes to the replacement character.
  EXPECT_EQ(u::decode("a\xFF").back(), U'\uFFFD');
}

TEST(Table, ColumnsRowsAndMissingColumns) {
  core::Table t({"a", "b"});
  t.add_row({core::Cell::integer(1)});
  // The first row was one cell short and is padded; this one has a cell too many, which is
  // dropped.
  t.add_row({core::Cell::integer(2), core::Cell::text("x"), core::Cell::text("dropped")});
  EXPECT_EQ(t.row(0).size(), 2u);
  EXPECT_TRUE(t.at(0, "b").is_absent());
  EXPECT_TRUE(t.at(0, "nope").is_absent());
  t.set(1, "c", core::Cell::boolean(true));
  EXPECT_EQ(t.columns(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(t.at(0, "c").is_absent());
  // The predicate may read the table here because row i is still in place when it is called for i.
  t.filter_rows([&](std::size_t i) { return t.at(i, "a").as_integer() == 2; });
  ASSERT_EQ(t.row_count(), 1u);
  EXPECT_EQ(t.at(0, "b").as_text(), "x");
}
