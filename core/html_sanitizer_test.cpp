/*
 * Runs sanitize_html on small fragments and compares the result, or the list of removals, with
 * what is expected. Exact comparisons pin the serialised form too, including quoting and attribute
 * order, while the last test looks only for a few pieces of markup.
 */
#include "core/html_sanitizer.h"

#include <gtest/gtest.h>

namespace core {
namespace {

// The pairs cover kept text with accents and entities, elements removed with their content,
// filtered attributes and the empty fragment. The link to "docs/a:b.html" checks that a colon
// after a slash is not taken for a scheme.
TEST(HtmlSanitizer, KeepsMarkupAndDropsWhatRuns) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<p>Un <strong>texte</strong> « accentué » &amp; <a href=\"https://x.org/a?b=1&amp;c=2\">lien</a></p>",
       "<p>Un <strong>texte</strong> « accentué » &amp; <a href=\"https://x.org/a?b=1&amp;c=2\">lien</a></p>"},
      {"<p>a</p><script>alert(1)</script><p>b</p>", "<p>a</p><p>b</p>"},
      {"<img src=x onerror=alert(2)>", "<img src=\"x\">"},
      {"<a href=\"JaVa\tScRiPt:alert(3)\" title=\"t\">x</a>", "<a title=\"t\">x</a>"},
      {"<a href='data:text/html,<script>x</script>'>x</a>", "<a>x</a>"},
      {"<a href=\"docs/a:b.html\">rel</a><a href=\"#top\">top</a>", "<a href=\"docs/a:b.html\">rel</a><a href=\"#top\">top</a>"},
      {"<a href=\"mailto:a@b.c\">m</a>", "<a href=\"mailto:a@b.c\">m</a>"},
      {"<iframe src=\"http://x.org\"></iframe><!-- note --><div style=\"color:red\">ok</div>", "<div style=\"color:red\">ok</div>"},
      {"<iframe src=\"javascript:alert(5)\"></iframe>", ""},
      {"<svg><script>alert(4)</script></svg><p onclick='x()'>p</p>", "<p>p</p>"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_html(in), out) << in;
}

TEST(HtmlSanitizer, HttpsEmbedsStaySandboxedAndLazy) {
  // The source carries a sandbox value of its own, a srcdoc, an event handler and fallback text.
  // The expected order shows that sandbox, loading and title are appended after the attributes
  // that were kept.
  const std::string clean = sanitize_html(
      "<iframe src=\"https://video.example.org/embed/1\" width=\"560\" height=\"315\" allowfullscreen srcdoc=\"<b>x</b>\" "
      "sandbox=\"allow-top-navigation\" onload=\"x()\">repli</iframe>");
  EXPECT_EQ(clean,
            "<iframe src=\"https://video.example.org/embed/1\" width=\"560\" height=\"315\" allowfullscreen "
            "sandbox=\"allow-scripts allow-same-origin allow-popups allow-presentation\" loading=\"lazy\" "
            "title=\"Contenu intégré\"></iframe>");
}

TEST(HtmlSanitizer, RemovalsAreReported) {
  std::vector<std::string> removed;
  sanitize_html("<p onclick=\"x()\">a</p><script>1</script><!-- c --><a href=\"javascript:y\">l</a>"
                "<iframe src=\"http://x.org\"></iframe><iframe src=\"https://ok.org\"></iframe>", &removed);
  // Entries follow document order. The comment and the https iframe are in the input but add no
  // entry.
  EXPECT_EQ(removed, (std::vector<std::string>{"attribut onclick", "élément <script>", "lien href=\"javascript:y\"",
                                               "élément <iframe> (seules les pages https sont intégrées)"}));
  // Emptied by hand because sanitize_html appends to the list it is given.
  removed.clear();
  sanitize_html("<p>Rien à retirer</p>", &removed);
  EXPECT_TRUE(removed.empty());
}

TEST(HtmlSanitizer, TablesListsAndFootnotesSurvive) {
  const std::string html =
      "<table>\n<thead>\n<tr>\n<th>A</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n</tr>\n</tbody>\n</table>\n"
      "<ol start=\"3\">\n<li>x</li>\n</ol>\n<section class=\"footnotes\"><p>n<sup>1</sup></p></section>";
  const std::string clean = sanitize_html(html);
  // Substring checks leave room for differences in white space; the whole output is printed on
  // failure.
  EXPECT_NE(clean.find("<td>1</td>"), std::string::npos) << clean;
  EXPECT_NE(clean.find("<ol start=\"3\">"), std::string::npos) << clean;
  EXPECT_NE(clean.find("<section class=\"footnotes\">"), std::string::npos) << clean;
}

}  // namespace
}  // namespace core
