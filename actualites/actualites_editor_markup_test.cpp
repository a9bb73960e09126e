/*
 * Pins down the exact markup, offsets and French messages of the editor's inline HTML helpers.
 * Most tests run a table of cases through one function and name the failing input in the output.
 * Refusals are caught by hand where the message text matters as well as the exception type.
 */
#include "actualites/actualites_editor_markup.h"

#include <gtest/gtest.h>

namespace {

using actualites::MarkupError;

TEST(WrapSelection, WrapsTheRangeAndGivesTheContentBounds) {
  struct Case {
    std::string text;
    std::size_t start, end;
    std::string wrapped;
    std::size_t content_start, content_end;
  };
  // Each content_start is start plus the 4 characters of "<em>", and content_end adds the length
  // of the selection. In "café crème" the é takes two bytes, so a byte count would put offset 5 on
  // the space instead of the c. The globe is one code point but four bytes, hence "Salon" at 2..7
  // and its content at 6..11.
  const Case cases[] = {
      {"un mot ici", 3, 6, "un <em>mot</em> ici", 7, 10},
      {"un mot ici", 0, 10, "<em>un mot ici</em>", 4, 14},
      {"abc", 1, 1, "a<em></em>bc", 5, 5},  // empty selection: cursor between the tags
      {"", 0, 0, "<em></em>", 4, 4},
      {"café crème", 5, 10, "café <em>crème</em>", 9, 14},  // characters, not bytes
      {"🌐 Salon", 2, 7, "🌐 <em>Salon</em>", 6, 11},
  };
  for (const auto& c : cases) {
    auto out = actualites::wrap_selection(c.text, c.start, c.end, "<em>", "</em>");
    EXPECT_EQ(out.text, c.wrapped) << c.text;
    EXPECT_EQ(out.content_start, c.content_start) << c.text;
    EXPECT_EQ(out.content_end, c.content_end) << c.text;
  }
}

TEST(WrapSelection, RefusesBoundsOutsideTheText) {
  // One pair per way to fail: start after end, end past the three characters, and an empty
  // selection that lies wholly past the end.
  const std::pair<std::size_t, std::size_t> bad[] = {{2, 1}, {0, 4}, {4, 4}};
  for (auto [start, end] : bad) {
    try {
      actualites::wrap_selection("abc", start, end, "<b>", "</b>");
      // Reports the missing exception without ending the test, so the remaining pairs still run.
      ADD_FAILURE() << start << ".." << end << " accepted";
    } catch (const MarkupError& e) {
      EXPECT_STREQ(e.what(), "Bornes de sélection invalides.");
    }
  }
}

TEST(FormatTags, AreTheThreeInlineFormats) {
  auto small = actualites::format_tags(actualites::FormatKind::small_caps);
  EXPECT_EQ(small.open, "<span class=\"small-caps\">");
  EXPECT_EQ(small.close, "</span>");
  EXPECT_EQ(actualites::format_tags(actualites::FormatKind::strong).open, "<strong>");
  EXPECT_EQ(actualites::format_tags(actualites::FormatKind::em).close, "</em>");
}

TEST(ValidateLinkUrl, AcceptsTrimmedWebAddressesOnly) {
  EXPECT_EQ(actualites::validate_link_url("  https://exemple.fr/a?b=1  "), "https://exemple.fr/a?b=1");
  // The scheme is matched in any case, but the address comes back with its own capitals.
  EXPECT_EQ(actualites::validate_link_url("HTTP://EXEMPLE.FR"), "HTTP://EXEMPLE.FR");
  // Absent, empty and blank addresses fail for want of a scheme. The later entries with https fail
  // on inner white space, including a tab and a no-break space.
  const std::optional<std::string> refused[] = {std::nullopt,
                                                "",
                                                "   ",
                                                "exemple.fr",
                                                "ftp://exemple.fr",
                                                "https://exemple.fr/a b",
                                                "https://exemple.fr/\ta",
                                                "javascript:alert(1)",
                                                "https://exemple.fr/\u00a0x"};
  for (const auto& url : refused) {
    try {
      actualites::validate_link_url(url);
      ADD_FAILURE() << url.value_or("(absent)") << " accepted";
    } catch (const MarkupError& e) {
      std::string message = e.what();
      // Only the start and end of the message are compared, which leaves the example address free
      // to change.
      EXPECT_TRUE(message.starts_with("L'adresse du lien doit commencer par http:// ou https://\n(ex. "));
      EXPECT_TRUE(message.ends_with(") et ne pas contenir d'espace.")) << message;
    }
  }
}

TEST(Links, EscapeTheAddressAndTheLabel) {
  EXPECT_EQ(actualites::escape_href(R"(https://a.fr/?x=1&y="2"'<>)"),
            "https://a.fr/?x=1&amp;y=&quot;2&quot;&#x27;&lt;&gt;");
  // The outer spaces go before escaping, and the ampersand becomes an entity inside the attribute.
  EXPECT_EQ(actualites::link_open_tag(" https://a.fr/?x=1&y=2 "), "<a href=\"https://a.fr/?x=1&amp;y=2\">");
  struct Case {
    std::string url, label, markup;
  };
  // Quotes stay as typed in a visible label, while angle brackets and ampersands are escaped. With
  // an empty label the address appears twice, escaped in both places.
  const Case cases[] = {
      {"https://a.fr", "Programme", "<a href=\"https://a.fr\">Programme</a>"},
      {"https://a.fr", "Prix <Goncourt> & \"autres\"",
       "<a href=\"https://a.fr\">Prix &lt;Goncourt&gt; &amp; \"autres\"</a>"},
      {"https://a.fr/?x=1&y=2", "", "<a href=\"https://a.fr/?x=1&amp;y=2\">https://a.fr/?x=1&amp;y=2</a>"},
  };
  for (const auto& c : cases) EXPECT_EQ(actualites::link_markup(c.url, c.label), c.markup);
  EXPECT_THROW(actualites::link_markup("www.a.fr", "x"), MarkupError);
}

}  // namespace
