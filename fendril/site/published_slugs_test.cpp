/*
 * Exercises the check that book URLs stay put between publications: each test writes a previous
 * catalogue.json into a temporary folder, compares it with an in-memory table of current books and
 * inspects the outcome. The comparison keeps slug changes apart from defects in the old file, and
 * published_slug_issues turns both into one alert list. The order of that list matters, since some
 * assertions index into it.
 */
#include "fendril/site/published_slugs.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

using namespace fendril;
using core::Cell;
using test_support::TempDir;
using test_support::write_file;

namespace {
// Only the slug has a null check: nullptr becomes an empty Cell, while the other two strings go
// straight to Cell::text and must be given.
core::Table books(std::vector<std::array<const char*, 3>> rows) {
  core::Table t({"id13", "slug", "titre_norm"});
  for (const auto& r : rows) t.add_row({Cell::text(r[0]), r[1] ? Cell::text(r[1]) : Cell(), Cell::text(r[2])});
  return t;
}

std::vector<std::string> codes(const PublishedSlugComparison& c) {
  std::vector<std::string> out;
  // Goes through published_slug_issues, so the codes cover catalogue problems as well as slug
  // changes, in the order they are reported.
  for (const auto& i : published_slug_issues(c)) out.push_back(i.code);
  return out;
}
}  // namespace

TEST(PublishedSlugs, PreviousCatalogueDefects) {
  TempDir tmp;
  auto t = books({{{"9782753500010", "nouveau", "Titre"}}});
  EXPECT_TRUE(codes(compare_published_book_slugs(tmp / "catalogue.json", &t)).empty());  // first publication

  struct Case {
    const char* content;
    const char* message_end;
  } cases[] = {
      {"{\"id13\": 1}", "n'a pas la structure attendue."},
      {"[{\"id13\": \"x\"}, 3]", "contient une entrée invalide."},
      {"[{\"id13\": ", "est illisible : "},
      {"[\"\xff\"]", "est illisible : le fichier n'est pas en UTF-8."},
  };
  for (const auto& c : cases) {
    write_file(tmp / "catalogue.json", c.content);
    auto cmp = compare_published_book_slugs(tmp / "catalogue.json", &t);
    // A defect gives exactly one problem, even in the second case, where an object comes before
    // the stray 3.
    ASSERT_EQ(cmp.problems.size(), 1u) << c.content;
    EXPECT_EQ(cmp.problems[0].code, "PUBLISHED_CATALOGUE_UNREADABLE");
    EXPECT_EQ(cmp.problems[0].identifier, (tmp / "catalogue.json").string());
    EXPECT_TRUE(cmp.problems[0].message.starts_with(
        "La stabilité des URL des livres n'a pas pu être vérifiée car l'ancien catalogue.json "));
    EXPECT_NE(cmp.problems[0].message.find(c.message_end), std::string::npos) << cmp.problems[0].message;
    EXPECT_TRUE(cmp.changes.empty());
  }
}

TEST(PublishedSlugs, ChangesAmbiguitiesAndMissingSlugs) {
  TempDir tmp;
  // The hyphenated first entry must match the plain 9782753500010 in the table, and the number and
  // the string ending in 0027 must count as one ISBN with two slugs.
  write_file(tmp / "catalogue.json", R"([
    {"id13": "978-2-7535-0001-0", "slug": "ancien"},
    {"id13": 9782753500027, "slug": "b1"},
    {"id13": "9782753500027", "slug": "b2"},
    {"id13": "9782753500034", "slug": ""},
    {"id13": "9782753500041", "slug": "same"},
    {"id13": "9782753500058.0", "slug": "vide-avant"},
    {"id13": "pas un isbn", "slug": "x"}
  ])");
  auto t = books({{{"9782753500010", "nouveau", ""}},
                  {{"9782753500027", "autre", "B"}},
                  {{"9782753500041", "same", "C"}},
                  {{"9782753500058", nullptr, "D"}}});
  auto cmp = compare_published_book_slugs(tmp / "catalogue.json", &t);
  // Only the first book counts as changed: 0027 is ambiguous, 0041 keeps its slug, and 0058 has no
  // current slug to compare.
  ASSERT_EQ(cmp.changes.size(), 1u);
  EXPECT_EQ(cmp.changes[0].published_slug, "ancien");
  EXPECT_EQ(cmp.changes[0].recommended_slug, "ancien");
  EXPECT_EQ(codes(cmp), (std::vector<std::string>{"PUBLISHED_CATALOGUE_AMBIGUOUS_ID13", "PUBLISHED_BOOK_SLUG_MISSING",
                                                  "BOOK_SLUG_CHANGED"}));
  auto issues = published_slug_issues(cmp);
  EXPECT_EQ(issues[0].message, "L'ancien catalogue.json associe le même ISBN à plusieurs slugs : b1, b2.");
  EXPECT_EQ(issues[2].message,
            "ISBN : 9782753500010\nTitre : (titre absent)\nSlug publié : ancien\nSlug demandé : nouveau\n"
            "Slug recommandé : ancien");
  for (const auto& i : issues) EXPECT_EQ(i.severity, SEVERITY_ALERT);
  EXPECT_EQ(slug_correction_text(cmp.changes), "ISBN\tslug recommandé\n9782753500010\tancien");
}
