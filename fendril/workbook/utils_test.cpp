/*
 * Pins the cell, slug, date, number, HTML, link and file helpers to exact results. Most tests run
 * a table of inputs and wanted outputs through one function in a loop; EXPECT checks let the loop
 * go on after a mismatch, and the message prints the input so that the failing row can be found.
 * Cells come from three short makers that fix the cell kind. The tests share no state: those that
 * touch the disk write only in a temporary folder of their own, and the one that reads a real
 * workbook is skipped when the shared corpus is absent.
 */
#include "fendril/workbook/utils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/test_support.h"
#include "xlsx/workbook.h"

namespace fendril {
namespace {

using core::Cell;
using ::testing::HasSubstr;
using ::testing::Not;

// The kind chosen by these makers matters as much as the value: parse_pub_date reads I(2024) as 1
// January 2024 but gives none for F(2024.0).
Cell T(const std::string& s) { return Cell::text(s); }
Cell I(std::int64_t v) { return Cell::integer(v); }
Cell F(double v) { return Cell::floating(v); }

// One table row for functions that turn a cell into text. Rows are filled by position: the cell
// first, the wanted text second.
struct CellCase {
  Cell in;
  std::string want;
};

TEST(Values, AsStrTrimsTheTextFormAndEmptiesMissingValues) {
  const std::vector<CellCase> cases = {
      {Cell(), ""},
      {Cell::missing_number(), ""},
      {Cell::missing_date(), ""},
      {F(std::nan("")), ""},
      {T("  Marie\u00a0\t"), "Marie"},
      {I(-42), "-42"},
      {F(12.5), "12.5"},
      {F(2024.0), "2024.0"},
      {F(1e16), "1e+16"},
      {Cell::boolean(true), "True"},
      {Cell::date({2024, 3, 5}), "2024-03-05"},
      {Cell::datetime({2023, 11, 5, 0, 0, 0}), "2023-11-05 00:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(as_str(c.in), c.want) << c.in.text_form();
  EXPECT_TRUE(is_na(Cell::missing_date()));
  // An empty text is a value, not a missing cell, although as_str gives "" for both. Code that
  // wants to treat them alike must test the text, not is_na.
  EXPECT_FALSE(is_na(T("")));
}

// Numbers are cut to their integer part and must then be 1: 1.9 is true, while 2, -1 and -1.5 are
// false. Texts go through the word list instead, so the text "1.0" is false although the number
// 1.0 is true. A date cell is false.
TEST(Values, NormBoolReadsNumbersByIntegerPartAndTextsByTruthWords) {
  const std::vector<std::pair<Cell, bool>> cases = {
      {I(1), true},         {F(1.0), true},        {F(1.9), true},       {Cell::boolean(true), true},
      {I(0), false},        {I(2), false},         {I(-1), false},       {F(-1.5), false},
      {Cell::boolean(false), false},               {T("2"), false},      {T("1.0"), false},
      {T("x"), true},       {T("Oui"), true},      {T(" X "), true},     {T("TRUE"), true},
      {T("vrai"), true},    {T("y"), true},        {T("yes"), true},     {T("1"), true},
      {T("non"), false},    {T("0"), false},       {T(""), false},       {Cell(), false},
      {Cell::missing_number(), false},             {Cell::date({2024, 1, 1}), false},
  };
  // The kind is printed beside the text because rows such as I(1) and T("1") look the same in text
  // form.
  for (const auto& [in, want] : cases) EXPECT_EQ(norm_bool(in), want) << kind_name(in.kind()) << " " << in.text_form();
}

// Only missing cells change, and they become an empty text cell. Other cells come back with their
// kind and their spaces: " a " is not trimmed here, unlike in as_str.
TEST(Values, CleanJsonValueEmptiesOnlyMissingValues) {
  EXPECT_EQ(clean_json_value(Cell::missing_number()), T(""));
  EXPECT_EQ(clean_json_value(Cell()), T(""));
  EXPECT_EQ(clean_json_value(F(12.5)), F(12.5));
  EXPECT_EQ(clean_json_value(T(" a ")), T(" a "));
}

// Hyphens, spaces and letters are dropped, then exactly thirteen digits must remain: twelve or
// fourteen give none. A final ".0" has to go before the count, or its zero would make fourteen
// digits. Exponent texts are expanded first, so "9.78275E+12" gives 9782750000000, with zeros
// where the text holds no digits. The row "ISBN e+ 9782753512345" holds "e+" without being such a
// number and must still be read by its digits.
TEST(Identifiers, NormalizeId13KeepsExactlyThirteenDigits) {
  const std::vector<std::pair<Cell, std::optional<std::string>>> cases = {
      {F(9782753512345.0), "9782753512345"},
      {I(9782753512345), "9782753512345"},
      {T("978-2-7535-1234-5"), "9782753512345"},
      {T(" 978 2 7535 1234 5 "), "9782753512345"},
      {T("9782753512345.0"), "9782753512345"},
      {T("9.78275E+12"), "9782750000000"},
      {T("9.78275e+12"), "9782750000000"},
      {T("2-7535-1234-X"), std::nullopt},
      {T("978275351234"), std::nullopt},
      {T("97827535123456"), std::nullopt},
      {T("ISBN e+ 9782753512345"), "9782753512345"},
      {T(""), std::nullopt},
      {Cell(), std::nullopt},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalize_id13(in), want) << in.text_form();
}

// Accented letters fold to their base letter, and the ligature "ﬁ" unfolds to "fi". Characters
// without such a decomposition, like "Œ" and "ß", act as separators: "Straße" gives "stra-e", and
// "Œuvre" gives "uvre" because a dash at either end is trimmed. A run of separators makes a single
// dash, so " & " becomes "-".
TEST(Slugs, SlugifyFoldsAccentsAndSeparatesEverythingElse) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Économie & société : 2e éd.", "economie-societe-2e-ed"},
      {"Œuvre complète", "uvre-complete"},
      {"Œuvre", "uvre"},
      {"Straße", "stra-e"},
      {"L’été", "l-ete"},
      {"ﬁn de partie", "fin-de-partie"},
      {"  --Déjà vu--  ", "deja-vu"},
      {"", "item"},
      {"   ", "item"},
      {"***", "item"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(slugify(in), want) << in;
  std::string word(100, 'a');
  EXPECT_EQ(slugify(word), std::string(80, 'a'));
  // The cut to max_len comes after the dashes are trimmed, so a shortened slug can end with one:
  // "abc-def" cut at four is "abc-".
  EXPECT_EQ(slugify("abc def", 4), "abc-");
}

// The order of the calls is part of the test, since each one adds its result to the set. The first
// finds "a" and "a-2" taken and records "a-3", so the same request then gives "a-4". "b" is free
// at first and is recorded unchanged, which is why the second "b" becomes "b-2".
TEST(Slugs, EnsureUniqueSlugCountsFromTwoAndRecordsTheResult) {
  std::set<std::string> used = {"a", "a-2"};
  EXPECT_EQ(ensure_unique_slug("a", used), "a-3");
  EXPECT_EQ(ensure_unique_slug("a", used), "a-4");
  EXPECT_EQ(ensure_unique_slug("b", used), "b");
  EXPECT_EQ(ensure_unique_slug("b", used), "b-2");
  EXPECT_EQ(used, (std::set<std::string>{"a", "a-2", "a-3", "a-4", "b", "b-2"}));
}

// The four digits must open the text: "c. 2023" gives none although a year follows. What comes
// after them is ignored, so "2023-05" and the floating 2024.0 both work.
TEST(Dates, ParseYearNeedsFourLeadingDigits) {
  EXPECT_EQ(parse_year(T("2023-05")), 2023);
  EXPECT_EQ(parse_year(I(2024)), 2024);
  EXPECT_EQ(parse_year(F(2024.0)), 2024);
  EXPECT_EQ(parse_year(T("c. 2023")), std::nullopt);
  EXPECT_EQ(parse_year(T("202")), std::nullopt);
  EXPECT_EQ(parse_year(Cell()), std::nullopt);
}

// Missing parts count as the first: "2023" is 1 January and "2024-03" is 1 March. Eight digits in
// a row are year, month and day. The calendar is checked, so 29 February passes in 2020 and gives
// none in 2023. A time is dropped from the result but must be valid itself: "T25:00" refuses the
// whole value. Day-first dates such as "05/11/2023" give none rather than a guess.
TEST(Dates, ParsePubDateAcceptsIsoFormsAndPartialDates) {
  using D = core::Date;
  const std::vector<std::pair<Cell, std::optional<D>>> cases = {
      {T("2023-11-05 00:00:00"), D{2023, 11, 5}},
      {Cell::datetime({2023, 11, 5, 14, 30, 0}), D{2023, 11, 5}},
      {Cell::date({2020, 2, 29}), D{2020, 2, 29}},
      {T("2023-11-05T10:20:30Z"), D{2023, 11, 5}},
      {T("2023-11-05T10:20+02:00"), D{2023, 11, 5}},
      {T("20231105"), D{2023, 11, 5}},
      {T("2023"), D{2023, 1, 1}},
      {T("2024-03"), D{2024, 3, 1}},
      {I(2024), D{2024, 1, 1}},
      {T("2023-02-29"), std::nullopt},
      {T("2024-02-30"), std::nullopt},
      {T("2024-13"), std::nullopt},
      {T("2024-11-05T25:00"), std::nullopt},
      {T("05/11/2023"), std::nullopt},
      {T("Printemps 2024"), std::nullopt},
      {F(2024.0), std::nullopt},
      {Cell(), std::nullopt},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(parse_pub_date(in), want) << in.text_form();
}

// The date part is shown alone only when the whole text reads as a date with an optional time and
// zone. "2024-03-05 midi" therefore comes back complete; cutting at ten characters would lose what
// the editor wrote after the date.
TEST(Dates, FmtDisplayDateShowsDatePartsAndKeepsOtherText) {
  const std::vector<CellCase> cases = {
      {Cell::date({2024, 3, 5}), "2024-03-05"},
      {Cell::datetime({2024, 3, 5, 12, 0, 0}), "2024-03-05"},
      {T("2024-03-05 12:30"), "2024-03-05"},
      {T("2024-03-05T12:30:00+01:00"), "2024-03-05"},
      {T("2024-03-05T12:30:00Z"), "2024-03-05"},
      {T("Printemps 2024"), "Printemps 2024"},
      {T("2024-03-05 midi"), "2024-03-05 midi"},
      {Cell::missing_date(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt_display_date(c.in), c.want) << c.in.text_form();
}

// The day is kept when the target month has it and otherwise drops to that month's last day: 31
// March less one month is 29 February in 2024 and 28 February in 2023. The count may cross several
// years: 10 June 2024 less 30 months is two years and six months back, 10 December 2021. The rows
// for 2100 and 2000 hold the century rule, as 2100 is no leap year and 2000 is one.
TEST(Dates, MonthsAgoClampsTheDayToTheTargetMonth) {
  using D = core::Date;
  const std::vector<std::tuple<D, int, D>> cases = {
      {{2024, 3, 31}, 1, {2024, 2, 29}}, {{2023, 3, 31}, 1, {2023, 2, 28}}, {{2024, 1, 15}, 1, {2023, 12, 15}},
      {{2024, 8, 31}, 6, {2024, 2, 29}}, {{2024, 5, 31}, 1, {2024, 4, 30}}, {{2024, 6, 10}, 30, {2021, 12, 10}},
      {{2100, 3, 31}, 1, {2100, 2, 28}}, {{2000, 3, 31}, 1, {2000, 2, 29}}, {{2024, 6, 10}, 0, {2024, 6, 10}},
  };
  for (const auto& [d, months, want] : cases) EXPECT_EQ(months_ago(d, months), want) << core::format_date(d) << " - " << months;
}

// Currency signs, spaces and a minus sign are dropped before the number is read, so "-5" gives
// 5.0. The comma counts as a decimal separator: "1 234,5" gives 1234.5, but "1.234,56" then has
// two separators and gives none. A separator without digits gives none as well.
TEST(Numbers, ToFloatKeepsDigitsAndOneDecimalSeparator) {
  const std::vector<std::pair<Cell, std::optional<double>>> cases = {
      {T("12,50 €"), 12.5}, {T("1 234,5"), 1234.5}, {T("1.234,56"), std::nullopt}, {T("-5"), 5.0},
      {F(9.99), 9.99},      {I(12), 12.0},         {T("abc"), std::nullopt},     {T("."), std::nullopt},
      {T(""), std::nullopt}, {Cell(), std::nullopt},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(to_float(in), want) << in.text_form();
}

TEST(Numbers, FrenchFormatters) {
  // One input with its three wanted texts. Testing the formatters side by side shows that an
  // unreadable cell gives "" in all of them, whereas a real zero is printed.
  struct Case {
    Cell in;
    std::string eur, cm, integer;
  };
  const std::vector<Case> cases = {
      {F(12.5), "12,5 €", "12,5", "12"},
      {I(12), "12 €", "12", "12"},
      {F(9.99), "9,99 €", "10", "10"},  // one decimal for centimetres: "10.0", then "10"
      {F(1234.5), "1234,5 €", "123,5", "1234"},
      {T("10,00"), "10 €", "10", "10"},
      {I(0), "0 €", "0", "0"},
      {I(155), "155 €", "15,5", "155"},
      {I(24), "24 €", "24", "24"},
      {I(100), "100 €", "100", "100"},
      {F(100.5), "100,5 €", "10,1", "100"},
      {F(2.5), "2,5 €", "2,5", "2"},
      {F(3.5), "3,5 €", "3,5", "4"},
      {F(2.675), "2,67 €", "2,7", "3"},  // 2.675 is stored just below 2.675
      {T("abc"), "", "", ""},
      {Cell(), "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmt_eur(c.in), c.eur) << c.in.text_form();
    EXPECT_EQ(fmt_cm_guess(c.in), c.cm) << c.in.text_form();
    EXPECT_EQ(fmt_int(c.in), c.integer) << c.in.text_form();
  }
}

// The swap needs text on both sides of the first comma; "Dupont," and ", Marie" come back as they
// are. Everything after that comma moves to the front, so "Dupont, Marie, B15" gives "Marie, B15
// Dupont". A role code must therefore be taken off before a name is passed in.
TEST(People, PrettyPersonNameSwapsAtTheFirstComma) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Dupont, Marie", "Marie Dupont"}, {" Dupont ,  Marie ", "Marie Dupont"}, {"Dupont, Marie, B15", "Marie, B15 Dupont"},
      {"Dupont,", "Dupont,"},           {", Marie", ", Marie"},                 {"  Marie Dupont ", "Marie Dupont"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(pretty_person_name(in), want) << in;
}

// Semicolons separate people; within a person, commas separate family name, first name and role.
// One person without a direction code is enough to lose the heading: "Dupont, Marie, B01; Martin,
// Paul" lists the two names only. Codes match in any case, a fourth part is ignored, and empty
// pieces between semicolons produce no name.
TEST(People, FormatCreditLineShowsDirectionOnlyWhenEveryRoleIsDirection) {
  const std::vector<CellCase> cases = {
      {T("Dupont, Marie, B15; Martin, Paul, B15"), "Sous la direction de Marie Dupont, Paul Martin"},
      {T("Dupont, Marie, B01; Martin, Paul, b15"), "Sous la direction de Marie Dupont, Paul Martin"},
      {T("Dupont, Marie, B01; Martin, Paul"), "Marie Dupont, Paul Martin"},
      {T("Dupont, Marie, A01"), "Marie Dupont"},
      {T("Dupont, Marie, B01; Martin, Paul, A01"), "Marie Dupont, Paul Martin"},
      {T("Dupont, Marie, B15, extra"), "Sous la direction de Marie Dupont"},
      {T("Collectif"), "Collectif"},
      {T(" ; Dupont , Marie ;; "), "Marie Dupont"},
      {T(""), ""},
      {Cell(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(format_credit_line(c.in), c.want) << c.in.text_form();
}

// A real line break and a bare percent sign, as in "100%", must not count as encoding, or ordinary
// text would be taken for encoded text.
TEST(People, LooksUrlencodedFindsEncodedBreaksAndSpacesInAnyCase) {
  EXPECT_TRUE(looks_urlencoded("Bonjour%2C%0D%0AMerci"));
  EXPECT_TRUE(looks_urlencoded("a%0ab"));
  EXPECT_TRUE(looks_urlencoded("a%20b"));
  EXPECT_FALSE(looks_urlencoded("Bonjour,\nMerci"));
  EXPECT_FALSE(looks_urlencoded("100%"));
}

// The escape turns into a line break and merges with a real one after it, so "Ligne
// 1_x000D_\nLigne 2" has one break, not two. Blanks around a break go, and longer runs of breaks
// shrink to two. Between a closing block tag and another tag only one is left, but a blank line
// before plain text stays, since it separates paragraphs. An escape preceded by "_x005F_" is
// literal text and is left alone. No-break spaces inside the text survive.
TEST(EditorialText, NormalizeExcelTextCleansLineBreaksAndEscapes) {
  const std::vector<CellCase> cases = {
      {T("Ligne 1_x000D_\nLigne 2"), "Ligne 1\nLigne 2"},
      {T("Ligne 1_x000d_  \nLigne 2"), "Ligne 1\nLigne 2"},
      {T("Ligne 1_x000D_Ligne 2"), "Ligne 1\nLigne 2"},
      {T("a_x005F_x000D_b"), "a_x005F_x000D_b"},
      {T("a\r\nb\rc"), "a\nb\nc"},
      {T("a\n\n\n\nb"), "a\n\nb"},
      {T("a  \t\n\t  b"), "a\nb"},
      {T("<p>Un</p>\n\n<p>Deux</p>"), "<p>Un</p>\n<p>Deux</p>"},
      {T("<P>Un</P>\n\n\n<UL><li>x</li></UL>"), "<P>Un</P>\n<UL><li>x</li></UL>"},
      {T("<p>Un</p>\n\nTexte"), "<p>Un</p>\n\nTexte"},
      {T("  L’été\u00a0à Paris  "), "L’été\u00a0à Paris"},
      {T("\n\nTexte\n\n"), "Texte"},
      {I(12), "12"},
      {Cell(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_excel_text(c.in), c.want) << c.in.text_form();
}

// Excel itself leaves "_x000D_" before the line break of a pasted Windows text.
TEST(EditorialText, NormalizeExcelTextOnAWorkbookSavedByExcel) {
  // Without the corpus the test is skipped, not failed, so a green run may not have read a real
  // workbook at all.
  auto corpus = test_support::shared_path("xlsx-corpus");
  if (!corpus) GTEST_SKIP() << "xlsx-corpus absent (FENDRIL_SHARED_DIR)";
  auto wb = xlsx::Workbook::open(*corpus / "cal_has_x000D.xlsx");
  auto cells = wb.read_cells(wb.sheet_names().front());
  // ASSERT rather than EXPECT: the lines below take the first cell, which must not be done on an
  // empty list, so the test has to stop here.
  ASSERT_FALSE(cells.empty());
  // The workbook reader hands the escape through undecoded. Code that uses the cell without
  // normalize_excel_text would show "_x000D_" to the reader.
  EXPECT_EQ(as_str(cells.front().value), "ABC_x000D_\nDEF");
  EXPECT_EQ(normalize_excel_text(cells.front().value), "ABC\nDEF");
}

// The table is changed in place, so the checks read df itself and not the returned reference.
// "absente" is no column and is passed over. In the listed column a missing cell becomes an empty
// text and so stops being is_na; the other column keeps its "\r\n" and its integer kind.
TEST(EditorialText, NormalizeEditorialColumnsCleansOnlyListedColumns) {
  core::Table df({"texte", "autre"});
  df.add_row({T("a\r\n\r\n\r\nb"), T("x\r\ny")});
  df.add_row({Cell(), I(3)});
  normalize_editorial_columns(df, {"texte", "absente"});
  EXPECT_EQ(df.at(0, "texte"), T("a\n\nb"));
  EXPECT_EQ(df.at(1, "texte"), T(""));
  EXPECT_EQ(df.at(0, "autre"), T("x\r\ny"));
  EXPECT_EQ(df.at(1, "autre"), I(3));
}

// Each character is escaped once: "<" gives "&lt;", and the ampersand of that entity is not
// escaped again into "&amp;lt;". The outer spaces go first, as the text is read through as_str.
TEST(Html, EscapeCoversQuotesAndApostrophes) {
  EXPECT_EQ(e(T(" <a href=\"x\">L'été & co</a> ")), "&lt;a href=&quot;x&quot;&gt;L&#x27;été &amp; co&lt;/a&gt;");
  EXPECT_EQ(e(Cell()), "");
  EXPECT_EQ(e(F(12.5)), "12.5");
}

TEST(Markdown, ConvertsTheExtensionsAndKeepsRawHtml) {
  struct Case {
    std::string in;
    std::vector<std::string> contains;
  };
  const std::vector<Case> cases = {
      {"Un *mot* et **gras**", {"<p>Un <em>mot</em> et <strong>gras</strong></p>"}},
      {"| a | b |\n|---|---|\n| 1 | 2 |", {"<table>", "<th>a</th>", "<td>2</td>"}},
      {"```\ncode <x>\n```", {"<pre><code>code &lt;x&gt;\n</code></pre>"}},
      {"Texte[^1].\n\n[^1]: La note.", {"<sup", "href=\"#fn-1\"", "La note."}},
      {"<div class='encadre'>Brut</div>", {"<div class='encadre'>Brut</div>"}},
      {"Voir <span class=\"small-caps\">Zelq</span>", {"<span class=\"small-caps\">Zelq</span>"}},
      {"Site www.example.org ici", {"<a href=\"http://www.example.org\">www.example.org</a>"}},
      {"~~barré~~", {"<del>barré</del>"}},
      {"- a\n- b\n\n1. c\n2. d", {"<ul>", "<ol>"}},
      {"3. trois\n4. quatre", {"<ol start=\"3\">"}},
  };
  for (const auto& c : cases) {
    std::string html = md_to_html(c.in);
    for (const std::string& part : c.contains) EXPECT_THAT(html, HasSubstr(part)) << c.in;
  }
  // A missing or blank cell gives "" and not an empty paragraph, so a caller can test the result
  // for emptiness.
  EXPECT_EQ(md_to_html(Cell()), "");
  EXPECT_EQ(md_to_html(T("   ")), "");
}

// The "extra" feature set that cmark-gfm lacks, and its sane lists.
TEST(Markdown, ExtraFeatureSet) {
  // The absent list matters as much as contains: it proves that markers such as "{:" or "*[ISBN]"
  // were used up, which a search for the wanted part alone would not show.
  struct Case {
    std::string what, in;
    std::vector<std::string> contains, absent;
  };
  // A colon opens a definition only at the start of a line, so "Heure : midi" stays text. A blank
  // line before the definition wraps it in a paragraph. Abbreviations match whole words outside
  // code, hence no tag in "ISBNs" or in the code span. Attributes come out with the id before the
  // class, whatever the order typed: "{: .note #p1}" gives id, then class. Markdown inside a div
  // is converted only with markdown="1", and that attribute is removed from the output.
  const std::vector<Case> cases = {
      {"definition list", "Pomme\n: Un fruit.\n: Une *ville* aussi.",
       {"<dl>\n<dt>Pomme</dt>\n<dd>Un fruit.</dd>\n<dd>Une <em>ville</em> aussi.</dd>\n</dl>"}, {": Un", "<p>"}},
      {"two terms, one definition", "Pomme\nPoire\n: Des fruits.", {"<dt>Pomme</dt>\n<dt>Poire</dt>\n<dd>Des fruits.</dd>"}, {}},
      {"loose definition list", "Terme\n\n: Définition longue.", {"<dl>\n<dt>Terme</dt>\n<dd><p>Définition longue.</p></dd>"}, {}},
      {"consecutive groups make one list", "A\n: a\n\nB\n: b", {"<dt>A</dt>\n<dd>a</dd>\n<dt>B</dt>\n<dd>b</dd>\n</dl>"},
       {"</dl>\n<dl>"}},
      {"a colon inside a line is text", "Heure : midi\nsuite", {"<p>Heure : midi\nsuite</p>"}, {"<dl>"}},
      {"abbreviation", "L'ISBN du livre.\n\n*[ISBN]: International Standard Book Number",
       {"L'<abbr title=\"International Standard Book Number\">ISBN</abbr> du livre."}, {"*[ISBN]"}},
      {"abbreviation whole words only, not in code", "ISBNs et `ISBN`\n\n*[ISBN]: numéro",
       {"ISBNs et <code>ISBN</code>"}, {"<abbr"}},
      {"attribute list on a heading", "## Notre histoire {#histoire .intro}", {"<h2 id=\"histoire\" class=\"intro\">Notre histoire</h2>"},
       {"{#"}},
      {"attribute list on a heading, colon form", "# Titre {: .grand lang=en}", {"<h1 class=\"grand\" lang=\"en\">Titre</h1>"}, {}},
      {"attribute list on a paragraph", "Un paragraphe.\n{: .note #p1}", {"<p id=\"p1\" class=\"note\">Un paragraphe.</p>"}, {"{:"}},
      {"attribute list drops event handlers", "Texte\n{: onclick=\"alert(1)\" .ok}", {"<p class=\"ok\">Texte</p>"}, {"onclick"}},
      {"markdown=1 in a div", "<div class=\"encadre\" markdown=\"1\">\n**Gras** et *italique*\n</div>",
       {"<div class=\"encadre\">", "<strong>Gras</strong> et <em>italique</em>", "</div>"}, {"markdown=", "**Gras**"}},
      {"markdown=1 with blank lines", "<div markdown=\"1\">\n\n- un\n- deux\n\n</div>", {"<div>", "<li>un</li>", "</div>"},
       {"markdown="}},
      {"raw div without the attribute stays raw", "<div>\n**brut**\n</div>", {"**brut**"}, {"<strong>"}},
      {"sane lists: a change of type starts a new list", "1. un\n2. deux\n- puce", {"</ol>\n<ul>"}, {}},
      {"sane lists: a change of bullet starts a new list", "- a\n+ b", {"</ul>\n<ul>"}, {}},
      {"sane lists: an ordered list starts at its first number", "7. sept\n8. huit", {"<ol start=\"7\">"}, {}},
  };
  for (const auto& c : cases) {
    const std::string html = md_to_html(c.in);
    for (const std::string& part : c.contains) EXPECT_THAT(html, HasSubstr(part)) << c.what << "\n" << html;
    for (const std::string& part : c.absent) EXPECT_THAT(html, Not(HasSubstr(part))) << c.what << "\n" << html;
  }
}

// Hostile fragments: what the light sanitiser must remove, and what it must keep.
TEST(Sanitize, FragmentLosesScriptsStylesAndQuotedEventAttributes) {
  // Script and style elements go with their content, in any letter case and across line breaks.
  // With two scripts in one text the removal must stop at the first closing tag, or the "ok"
  // between them would vanish too. An event attribute goes together with the space before it,
  // which is why the image tag closes right after its src.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<p>a<script>alert(1)</script>b</p>", "<p>ab</p>"},
      {"<p>a<SCRIPT type='x'>\nalert(1)\n</SCRIPT>b</p>", "<p>ab</p>"},
      {"<style>p{color:red}</style><p>x</p>", "<p>x</p>"},
      {"<script>1</script>ok<script>2</script>", "ok"},
      {"<img src='a.png' onerror=\"alert(1)\">", "<img src='a.png'>"},
      {"<img src='a.png' OnLoad='alert(1)'>", "<img src='a.png'>"},
      {"<p onclick = \"x()\" class='c'>t</p>", "<p class='c'>t</p>"},
      {"<em>garde</em> <strong>tout</strong>", "<em>garde</em> <strong>tout</strong>"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(sanitize_html_fragment(in), want) << in;
}

// Opening link and span tags are rebuilt from the one accepted value, so other attributes
// disappear. Closing tags stay as typed, hence "<a>lien</A>". A link needs a quoted http(s) target
// without inner spaces, and data-href must not be taken for href. Targets are written between
// apostrophes, so one inside becomes "&#x27;", while an existing "&amp;" is not escaped twice. The
// class must be exactly "small-caps", case included, once outer spaces are trimmed.
TEST(Sanitize, ActuKeepsOnlyWebLinksAndSmallCapsSpans) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<a href=\"javascript:alert(1)\" class=\"x\">lien</a>", "<a>lien</a>"},
      {"<A HREF='JavaScript:alert(1)'>lien</A>", "<a>lien</A>"},
      {"<a href=\"https://exemple.fr/a?b=1&amp;c=2\" onclick=\"x()\">l</a>",
       "<a href='https://exemple.fr/a?b=1&amp;c=2' target='_blank' rel='noopener'>l</a>"},
      {"<a href=' HTTP://exemple.fr/x '>l</a>", "<a href='HTTP://exemple.fr/x' target='_blank' rel='noopener'>l</a>"},
      {"<a href=\"https://exemple.fr/a b\">l</a>", "<a>l</a>"},
      {"<a href=\"mailto:a@b.fr\">l</a>", "<a>l</a>"},
      {"<a href=https://exemple.fr>l</a>", "<a>l</a>"},
      {"<a data-href=\"https://exemple.fr\">l</a>", "<a>l</a>"},
      {"<a title=\"x\" href=\"https://e.fr/'x\">l</a>", "<a href='https://e.fr/&#x27;x' target='_blank' rel='noopener'>l</a>"},
      {"<span class=\"small-caps\" style=\"color:red\">Zelq</span>", "<span class='small-caps'>Zelq</span>"},
      {"<span class=' small-caps '>Z</span>", "<span class='small-caps'>Z</span>"},
      {"<span class=\"small-caps other\">Z</span>", "<span>Z</span>"},
      {"<span class=\"Small-Caps\">Z</span>", "<span>Z</span>"},
      {"<span style=\"x\">Z</span>", "<span>Z</span>"},
      {"<p><em>a</em><br><strong>b</strong><i>c</i><b>d</b></p>", "<p><em>a</em><br><strong>b</strong><i>c</i><b>d</b></p>"},
      {"<p>x<script>alert(1)</script></p>", "<p>x</p>"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(sanitize_actu_html(in), want) << in;
}

// A line-break tag becomes a space, or "Un<br>deux" would read "Undeux". No-break spaces collapse
// with the others, and a tag may run over two lines. Entities stay encoded: the result is still
// escaped text, and escaping it again would turn "&amp;" into "&amp;amp;".
TEST(Html, HtmlToTextDropsTagsAndCollapsesWhiteSpace) {
  EXPECT_EQ(html_to_text("<p>Un<br>deux<br/>trois<br />quatre</p>"), "Un deux trois quatre");
  EXPECT_EQ(html_to_text("  <b>a</b>\n\n  b\u00a0 c &amp; d "), "a b c &amp; d");
  EXPECT_EQ(html_to_text("<p\nclass='x'>t</p>"), "t");
  EXPECT_EQ(html_to_text(""), "");
}

// List or heading tags, in any case, make the cell count as markup: it is sanitised and wrapped in
// a div. Other text is escaped inside a pre element, which keeps its line breaks. "<suite>" and
// even "<pre>" do not count as markup and are shown as text.
TEST(Html, TocToHtmlKeepsMarkupOrPreservesPlainLines) {
  EXPECT_EQ(toc_to_html(T("<ul><li onclick=\"x\">Un</li></ul><script>s</script>")), "<div class='toc'><ul><li>Un</li></ul></div>");
  EXPECT_EQ(toc_to_html(T("<H2>Partie</H2>")), "<div class='toc'><H2>Partie</H2></div>");
  EXPECT_EQ(toc_to_html(T("1. Début\n2. Fin & <suite>")), "<pre>1. Début\n2. Fin &amp; &lt;suite&gt;</pre>");
  EXPECT_EQ(toc_to_html(T("<pre>x</pre>")), "<pre>&lt;pre&gt;x&lt;/pre&gt;</pre>");
  EXPECT_EQ(toc_to_html(Cell()), "");
}

TEST(Links, NormalizeExternalUrl) {
  const std::vector<CellCase> cases = {
      {T("https://exemple.fr/x"), "https://exemple.fr/x"},
      {T("HTTP://Exemple.fr"), "HTTP://Exemple.fr"},
      {T("mailto:a@b.fr"), "mailto:a@b.fr"},
      {T("www.exemple.fr"), "https://www.exemple.fr"},
      {T("exemple.fr/revue/1"), "https://exemple.fr/revue/1"},
      {T(" Exemple.FR "), "https://Exemple.FR"},
      {T("ftp://exemple.fr"), ""},
      {T("javascript:alert(1)"), ""},
      {T("https://exemple.fr/a b"), ""},
      {T("exemple"), ""},
      {T("exemple.f"), ""},
      {Cell(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_external_url(c.in), c.want) << c.in.text_form();
}

// Fragments, web links and mail links do not depend on the page's depth and stay unchanged. An
// empty rel counts as ".". A blank target stays "" instead of turning into "../", which would link
// to the folder.
TEST(Links, HrefWithRelPrefixesOnlyRelativeTargets) {
  EXPECT_EQ(_href_with_rel("mentions.html", ".."), "../mentions.html");
  EXPECT_EQ(_href_with_rel(" mentions.html ", ""), "./mentions.html");
  EXPECT_EQ(_href_with_rel("#haut", ".."), "#haut");
  EXPECT_EQ(_href_with_rel("https://e.fr", ".."), "https://e.fr");
  EXPECT_EQ(_href_with_rel("mailto:a@b.fr", ".."), "mailto:a@b.fr");
  EXPECT_EQ(_href_with_rel("HTTPS://e.fr", "."), "./HTTPS://e.fr");
  EXPECT_EQ(_href_with_rel("  ", ".."), "");
}

// Targets are adjusted to the page's depth as in _href_with_rel, and only web links get the
// new-tab attributes. Double quotes in the running text stay as typed, while apostrophes in a
// target are escaped because the target sits between apostrophes. Line breaks become "<br>".
TEST(Links, FooterRichTurnsMarkdownLinksIntoAnchors) {
  EXPECT_EQ(footer_rich(T("Mentions [légales](mentions.html)"), ".."),
            "Mentions <a href='../mentions.html'>légales</a>");
  EXPECT_EQ(footer_rich(T("© Zelq & co\n[Site](https://e.fr/?a=1&b='2') <b>"), "."),
            "© Zelq &amp; co<br><a href='https://e.fr/?a=1&amp;b=&#x27;2&#x27;' target='_blank' "
            "rel='noopener'>Site</a> &lt;b&gt;");
  EXPECT_EQ(footer_rich(T("\"cité\" [a](#x) [b](mailto:x@y.fr)"), ".."),
            "\"cité\" <a href='#x'>a</a> <a href='mailto:x@y.fr'>b</a>");
  EXPECT_EQ(footer_rich(Cell(), ".."), "");
}

// Four rows give three cards. "Inactif" is dropped although its order 0 would put it first. The
// rest follow the order column and not their place in the table: "Premier" with 1.0, then "Ventes"
// with 2, then the row without an order. Empty fields write no element, so "Premier" has only its
// name.
TEST(Contacts, RenderContactsBlockKeepsActiveRowsInOrder) {
  core::Table contacts({"label", "name", "role", "email", "phone", "address", "is_active", "order"});
  contacts.add_row({T("Ventes"), T("Marie <Dupont>"), T("Diffusion"), T("m@z.fr"), Cell(), Cell(), T("oui"), I(2)});
  contacts.add_row({Cell(), T("Inactif"), Cell(), Cell(), Cell(), Cell(), T("non"), I(0)});
  contacts.add_row({Cell(), T("Sans ordre"), Cell(), Cell(), T("01 02"), T("Paris"), I(1), Cell()});
  contacts.add_row({Cell(), T("Premier"), Cell(), Cell(), Cell(), Cell(), T("x"), F(1.0)});
  std::string html = render_contacts_block(contacts);
  EXPECT_EQ(html,
            "<h3>Nous contacter</h3><div class='grid'>"
            "<div class='card'><div class='meta'><div><strong>Premier</strong></div></div></div>"
            "<div class='card'><div class='meta'><div class='badge'>Ventes</div><div><strong>Marie &lt;Dupont&gt;"
            "</strong></div><div class='small'>Diffusion</div><div class='small'><a href='mailto:m@z.fr'>m@z.fr</a>"
            "</div></div></div>"
            "<div class='card'><div class='meta'><div><strong>Sans ordre</strong></div><div class='small'>01 02</div>"
            "<div class='small'>Paris</div></div></div>"
            "</div>");
}

// A table without columns and a table whose rows are all inactive give the same note under the
// heading, so the section never comes out blank.
TEST(Contacts, RenderContactsBlockWithoutCards) {
  const std::string empty = "<h3>Équipe &amp; co</h3><p class='small'>Aucun contact renseigné.</p>";
  EXPECT_EQ(render_contacts_block(core::Table(), "Équipe & co"), empty);
  core::Table inactive({"name", "is_active"});
  inactive.add_row({T("A"), Cell()});
  EXPECT_EQ(render_contacts_block(inactive, "Équipe & co"), empty);
  // A missing is_active column means that rows are shown, whereas an empty cell in an existing
  // column hides its row, as in the table above.
  core::Table no_flag({"name"});
  no_flag.add_row({T("A")});
  EXPECT_THAT(render_contacts_block(no_flag), HasSubstr("<strong>A</strong>"));
}

// Extensions are compared in lower case but names are returned as they stand on disk, so "b.JPEG"
// keeps its capitals. The folder "sub.jpg" has a fitting extension and must still be left out, as
// must the file inside it.
TEST(Files, ComputeAvailableCoversListsAllowedExtensionsOnly) {
  test_support::TempDir dir;
  // Checked before any cover is written, because write_file below creates the covers folder.
  EXPECT_TRUE(compute_available_covers(dir.path()).empty());
  for (const char* name : {"a.jpg", "b.JPEG", "c.png", "d.webp", "e.gif", "f", "g.Png"}) write_file(dir / "covers" / name, "x");
  std::filesystem::create_directories(dir / "covers" / "sub.jpg");
  write_file(dir / "covers" / "sub.jpg" / "h.jpg", "x");
  EXPECT_EQ(compute_available_covers(dir.path()), (std::set<std::string>{"a.jpg", "b.JPEG", "c.png", "d.webp", "g.Png"}));
}

// The path as given comes first, with backslashes read as slashes: "img\logo.png" finds its own
// file although assets holds one of the same name. After that the bare file name is tried in
// assets and beside the workbook, so "x/logo.png" ends at assets/logo.png and "autre/fav.ico" at
// fav.ico. Only files count: "dossier.png" is a folder and gives none.
TEST(Files, ResolveAssetSourceTriesTheCandidatesInOrder) {
  test_support::TempDir dir;
  write_file(dir / "assets" / "logo.png", "a");
  write_file(dir / "img" / "logo.png", "b");
  write_file(dir / "fav.ico", "c");
  std::filesystem::create_directories(dir / "assets" / "dossier.png");
  EXPECT_EQ(resolve_asset_source(dir.path(), "img\\logo.png"), dir / "img/logo.png");
  EXPECT_EQ(resolve_asset_source(dir.path(), "assets/logo.png"), dir / "assets/logo.png");
  EXPECT_EQ(resolve_asset_source(dir.path(), "assets/fav.ico"), dir / "fav.ico");
  EXPECT_EQ(resolve_asset_source(dir.path(), "autre/fav.ico"), dir / "fav.ico");
  EXPECT_EQ(resolve_asset_source(dir.path(), "x/logo.png"), dir / "assets/logo.png");
  EXPECT_EQ(resolve_asset_source(dir.path(), "dossier.png"), std::nullopt);
  EXPECT_EQ(resolve_asset_source(dir.path(), "absent.png"), std::nullopt);
  EXPECT_EQ(resolve_asset_source(dir.path(), ""), std::nullopt);
}

// The second text is shorter than the first on purpose: if the old content were not cut off, its
// tail would follow "été".
TEST(Files, WriteFileCreatesParentsReplacesAndPassesErrorsOn) {
  test_support::TempDir dir;
  write_file(dir / "a" / "b" / "page.html", "première version longue");
  write_file(dir / "a" / "b" / "page.html", "été");
  EXPECT_EQ(test_support::read_file(dir / "a" / "b" / "page.html"), "été");
  write_file(dir / "fichier", "x");
  // "fichier" is a plain file, so no folder can be created under it. In the next line the target
  // itself is a folder. Both errors must reach the caller, or a build could end with pages missing
  // and no sign of it.
  EXPECT_THROW(write_file(dir / "fichier" / "sous" / "page.html", "x"), std::filesystem::filesystem_error);
  EXPECT_THROW(write_file(dir / "a", "x"), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace fendril
