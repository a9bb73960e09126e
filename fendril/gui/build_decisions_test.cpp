/*
 * Checks the texts and yes/no decisions that come before a build, without opening a window.
 * book_table turns short Book rows into the table the collision code reads, and issue makes
 * reports whose messages follow from their codes. The tests go from finding colliding paths to
 * wording them, to deciding whether to continue, to splitting alerts and to resolving the assets
 * folder. Many expected strings are compared whole, so spacing, accents and blank lines are part
 * of what is fixed.
 */
#include "fendril/gui/build_decisions.h"

#include <gtest/gtest.h>

#include "fendril/pipeline/orchestrator.h"
#include "fendril/workbook/excel_data.h"
#include "tests/support/test_support.h"

namespace fendril {
namespace {

using core::Cell;

// One book row: computed slug, normalised and raw titles, ISBN, slug as typed, sheet position.
struct Book {
  std::string slug;
  std::string titre_norm;
  std::string titre = "";
  std::string id13 = "";
  std::string typed_slug = "";
  std::int64_t sheet_index = -1;  // -1: the table position
};

// Fills both typed-slug columns with the same text and writes the sheet index as an integer. A
// negative sheet_index is replaced by the loop position, so three default rows get the indexes 0,
// 1 and 2.
core::Table book_table(const std::vector<Book>& books) {
  core::Table t({"slug", "titre_norm", "Titre", "id13", "_source_slug_raw", "_source_slug", BOOK_SHEET_INDEX_COLUMN});
  for (std::size_t i = 0; i < books.size(); ++i) {
    const auto& b = books[i];
    t.add_row({Cell::text(b.slug), Cell::text(b.titre_norm), Cell::text(b.titre), Cell::text(b.id13),
               Cell::text(b.typed_slug), Cell::text(b.typed_slug),
               Cell::integer(b.sheet_index < 0 ? static_cast<std::int64_t>(i) : b.sheet_index)});
  }
  return t;
}

// The message is derived from the code, for instance "message CONFIG_BROKEN", so an expected line
// can be written from the code alone. The entity matters for DUPLICATE_OUTPUT_TARGET: with "book"
// the collision text covers it, with "page" it stays among the other problems.
ValidationIssue issue(const std::string& severity, const std::string& code, const std::string& entity = "book") {
  return {.severity = severity, .code = code, .entity = entity, .message = "message " + code};
}

// Keeps report order and repeated codes, so comparing the result also checks that filtering
// neither reorders nor merges issues.
std::vector<std::string> codes(const ValidationReport& r) {
  std::vector<std::string> out;
  for (const auto& i : r.issues) out.push_back(i.code);
  return out;
}

TEST(FindBookUrlCollisions, GroupsRowsByComputedPath) {
  EXPECT_TRUE(find_book_url_collisions(nullptr).empty());
  const core::Table empty = book_table({});
  EXPECT_TRUE(find_book_url_collisions(&empty).empty());
  core::Table no_slug({"titre_norm"});
  no_slug.add_row({Cell::text("A")});
  no_slug.add_row({Cell::text("A")});
  EXPECT_TRUE(find_book_url_collisions(&no_slug).empty());
  // Empty computed slugs never collide.
  const core::Table unslugged = book_table({{"", "A"}, {"", "B"}, {" ", "C"}});
  EXPECT_TRUE(find_book_url_collisions(&unslugged).empty());

  // The groups are interleaved and zeta comes first in the table, so the result shows that groups
  // are sorted by path while rows inside a group keep table order. Alpha is typed as "Alpha", as
  // "ALPHA!" and not at all, yet the three rows collide because their computed slug is the same.
  const core::Table books = book_table({{.slug = "zeta", .titre_norm = "Z1", .sheet_index = 7},
                                        {.slug = "alpha", .titre_norm = "A1", .typed_slug = "Alpha"},
                                        {.slug = "solo", .titre_norm = "S"},
                                        {.slug = "zeta", .titre_norm = "Z2", .sheet_index = 12},
                                        {.slug = "alpha", .titre_norm = "A2", .typed_slug = "ALPHA!"},
                                        {.slug = "alpha", .titre_norm = "A3"}});
  const auto found = find_book_url_collisions(&books);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (BookUrlCollision{"livres/alpha.html", {{1, 1}, {4, 4}, {5, 5}}}));
  // Each pair is sheet index then table row: the first zeta row has sheet index 7 but is row 0 of
  // the table. The alpha rows above set no index, so their two numbers agree.
  EXPECT_EQ(found[1], (BookUrlCollision{"livres/zeta.html", {{7, 0}, {12, 3}}}));
}

TEST(FormatBookCollisionItem, NamesSheetRowTitleIsbnAndTypedSlug) {
  // The three rows step down the title choice: the normalised title wins over the raw one, then
  // the raw title is used, then the "(titre absent)" text. An empty ISBN drops its whole segment.
  const core::Table books = book_table({{"s", "Premier titre", "Brut", "9782000000001", "meme-slug"},
                                        {"s", "", "Titre brut", "", ""},
                                        {"s", "", "", "", ""}});
  EXPECT_EQ(_format_book_collision_item(0, books, 0),
            "- ligne 2 - Premier titre - ISBN 9782000000001\n  slug Excel : meme-slug");
  EXPECT_EQ(_format_book_collision_item(9, books, 1),
            "- ligne 11 - Titre brut\n  slug Excel : (vide — URL calculée automatiquement)");
  EXPECT_EQ(_format_book_collision_item(3, books, 2),
            "- ligne 5 - (titre absent)\n  slug Excel : (vide — URL calculée automatiquement)");
}

TEST(FormatBlockingValidationMessage, CollisionWordingByShape) {
  struct Case {
    const char* label;
    std::vector<Book> books;
    const char* intro;
  };
  // The wording depends on two counts, the rows in a single group and the number of groups. Two
  // groups of two rows take the plural "des URL identiques" form, not the "Deux ouvrages" one.
  const Case cases[] = {
      {"two rows",
       {{"meme-slug", "Premier titre"}, {"meme-slug", "Second titre"}},
       "Deux ouvrages actifs produisent la même URL :"},
      {"three rows", {{"x", "A"}, {"x", "B"}, {"x", "C"}}, "Plusieurs ouvrages actifs produisent la même URL :"},
      {"two collisions",
       {{"x", "A"}, {"x", "B"}, {"y", "C"}, {"y", "D"}},
       "Plusieurs ouvrages actifs produisent des URL identiques :"},
  };
  ValidationReport report;
  // One issue serves all the cases: the colliding rows are found again in the table, not read from
  // the issue's message.
  report.issues = {issue(SEVERITY_BLOCKING, "DUPLICATE_OUTPUT_TARGET")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const core::Table books = book_table(c.books);
    const auto m = format_blocking_validation_message(report, &books);
    EXPECT_EQ(m.title, "URLs de livres en conflit");
    EXPECT_EQ(m.message.rfind(std::string("La génération est arrêtée avant toute modification du site.\n\n") + c.intro +
                                  "\n\nlivres/",
                              0),
              0u)
        << m.message;
    EXPECT_EQ(m.message.find("Autres problèmes bloquants"), std::string::npos);
  }
}

TEST(FormatBlockingValidationMessage, OneCollisionInFull) {
  const core::Table books = book_table({{"meme-slug", "Premier titre", "", "9782000000001", "meme-slug", 3},
                                        {"meme-slug", "Second titre", "", "", "", 8}});
  ValidationReport report;
  // Of the four issues, the book duplicate is told by the collision block and the alert is not
  // blocking, so neither is listed. The page duplicate has the same code but another entity, so it
  // remains with CONFIG_BROKEN.
  report.issues = {issue(SEVERITY_BLOCKING, "DUPLICATE_OUTPUT_TARGET"), issue(SEVERITY_ALERT, "SOME_ALERT"),
                   issue(SEVERITY_BLOCKING, "DUPLICATE_OUTPUT_TARGET", "page"),
                   issue(SEVERITY_BLOCKING, "CONFIG_BROKEN", "site")};
  const auto m = format_blocking_validation_message(report, &books);
  const std::string block =
      "livres/meme-slug.html\n\n"
      "- ligne 5 - Premier titre - ISBN 9782000000001\n  slug Excel : meme-slug\n\n"
      "- ligne 10 - Second titre\n  slug Excel : (vide — URL calculée automatiquement)";
  EXPECT_EQ(m.message,
            "La génération est arrêtée avant toute modification du site.\n\n"
            "Deux ouvrages actifs produisent la même URL :\n\n" +
                block +
                "\n\n"
                "Dans le fichier Excel, modifiez la cellule de la colonne « slug »\n"
                "de l'un des ouvrages afin de lui donner une valeur différente,\n"
                "par exemple « meme-slug-2 ».\n\n"
                "Enregistrez le classeur, puis relancez la génération.\n\n"
                "Autres problèmes bloquants :\n"
                "- DUPLICATE_OUTPUT_TARGET : message DUPLICATE_OUTPUT_TARGET\n"
                "- CONFIG_BROKEN : message CONFIG_BROKEN");
  EXPECT_EQ(m.log_text, "Collisions d'URL de livres détectées:\n\n" + block +
                            "\n\nAutres problèmes bloquants:\n"
                            "- DUPLICATE_OUTPUT_TARGET : message DUPLICATE_OUTPUT_TARGET\n"
                            "- CONFIG_BROKEN : message CONFIG_BROKEN");
}

TEST(FormatBlockingValidationMessage, SevenCollisionsShowFiveAndLogAll) {
  // The slugs are shuffled so that the five shown depend on sorting by path: a to e appear, f and
  // g are left over, and 7 - 5 gives the "2 autre(s)" count.
  std::vector<Book> rows;
  for (const char* slug : {"g", "c", "a", "e", "b", "f", "d"}) {
    rows.push_back({slug, std::string("T") + slug});
    rows.push_back({slug, std::string("U") + slug});
  }
  const core::Table books = book_table(rows);
  ValidationReport report;
  report.issues = {issue(SEVERITY_BLOCKING, "DUPLICATE_OUTPUT_TARGET")};
  const auto m = format_blocking_validation_message(report, &books);
  for (const char* shown : {"livres/a.html", "livres/e.html"}) EXPECT_NE(m.message.find(shown), std::string::npos);
  for (const char* hidden : {"livres/f.html", "livres/g.html"}) EXPECT_EQ(m.message.find(hidden), std::string::npos);
  // "Ue" is the title of the second row of group e, the last one shown. Matching from there to the
  // instructions fixes the place of the count as well as its number.
  EXPECT_NE(m.message.find("Ue\n  slug Excel : (vide — URL calculée automatiquement)\n\n"
                           "... et 2 autre(s) URL en conflit.\n\nDans le fichier Excel"),
            std::string::npos)
      << m.message;
  for (const char* slug : {"a", "b", "c", "d", "e", "f", "g"})
    EXPECT_NE(m.log_text.find(std::string("livres/") + slug + ".html"), std::string::npos) << slug;
  EXPECT_EQ(m.log_text.find("autre(s) URL"), std::string::npos);
}

TEST(FormatBlockingValidationMessage, WithoutCollisionListsEightIssues) {
  ValidationReport report;
  // Ten blocking issues against a limit of eight leave 10 - 8 = 2 for the last line. The alert
  // added after them must be neither listed nor counted, or the number would be 3.
  for (int i = 0; i < 10; ++i) report.issues.push_back(issue(SEVERITY_BLOCKING, "B" + std::to_string(i)));
  report.issues.push_back(issue(SEVERITY_ALERT, "NOT_LISTED"));
  const core::Table books = book_table({{"a", "A"}, {"b", "B"}});
  const auto m = format_blocking_validation_message(report, &books);
  std::string expected = "La génération est interrompue avant toute modification du dossier de sortie.\n\n";
  for (int i = 0; i < 8; ++i) expected += "- B" + std::to_string(i) + " : message B" + std::to_string(i) + "\n";
  expected += "- ... 2 autre(s) problème(s)";
  EXPECT_EQ(m.title, "Blocage de validation");
  EXPECT_EQ(m.message, expected);
  EXPECT_EQ(m.log_text, expected);
  EXPECT_EQ(format_blocking_validation_message(report, nullptr).message, expected);
}

TEST(ShouldContinueAfterValidation, BlocksAsksOrGoes) {
  struct Case {
    const char* label;
    std::vector<ValidationIssue> issues;
    bool answer;
    bool asked;
    bool result;
  };
  // In the last case the answer is yes but the result is false: a blocking issue decides before
  // the question is asked. A warning alone asks nothing and lets the build go on.
  const Case cases[] = {
      {"nothing", {issue(SEVERITY_WARNING, "W")}, false, false, true},
      {"alert, yes", {issue(SEVERITY_ALERT, "A")}, true, true, true},
      {"alert, no", {issue(SEVERITY_ALERT, "A")}, false, true, false},
      {"alert and blocking", {issue(SEVERITY_ALERT, "A"), issue(SEVERITY_BLOCKING, "B")}, true, false, false},
  };
  for (const auto& c : cases) {
    ValidationReport report{c.issues};
    bool asked = false;
    const bool result = should_continue_after_validation(report, [&](const ValidationReport& r) {
      asked = true;
      EXPECT_EQ(codes(r), codes(report));
      return c.answer;
    });
    EXPECT_EQ(asked, c.asked) << c.label;
    EXPECT_EQ(result, c.result) << c.label;
  }
}

TEST(ValidationReportSplitting, StabilityAlertsApartFromTheOthers) {
  ValidationReport report;
  report.issues = {issue(SEVERITY_ALERT, "BOOK_SLUG_CHANGED"),
                   issue(SEVERITY_WARNING, "W"),
                   issue(SEVERITY_ALERT, "PUBLISHED_CATALOGUE_UNREADABLE"),
                   issue(SEVERITY_ALERT, "OTHER_ALERT"),
                   issue(SEVERITY_ALERT, "PUBLISHED_CATALOGUE_AMBIGUOUS_ID13"),
                   issue(SEVERITY_ALERT, "PUBLISHED_BOOK_SLUG_MISSING"),
                   issue(SEVERITY_ALERT, "BOOK_SLUG_CHANGED")};
  using V = std::vector<std::string>;
  EXPECT_EQ(codes(validation_report_for_stability_alerts(report)),
            (V{"BOOK_SLUG_CHANGED", "PUBLISHED_CATALOGUE_UNREADABLE", "PUBLISHED_CATALOGUE_AMBIGUOUS_ID13",
               "PUBLISHED_BOOK_SLUG_MISSING", "BOOK_SLUG_CHANGED"}));
  EXPECT_EQ(codes(validation_report_for_stability_alerts(report, false)),
            (V{"PUBLISHED_CATALOGUE_UNREADABLE", "PUBLISHED_CATALOGUE_AMBIGUOUS_ID13", "PUBLISHED_BOOK_SLUG_MISSING"}));
  // The two halves make up the whole: 5 stability alerts plus these 2 give the 7 issues. Despite
  // the name of the function, four stability codes are left out, not just the slug changes.
  EXPECT_EQ(codes(validation_report_without_slug_changes(report)), (V{"W", "OTHER_ALERT"}));
}

TEST(AlertConfirmationMessage, ListsEightAlertsAndCountsTheRest) {
  ValidationReport few;
  few.issues = {issue(SEVERITY_ALERT, "A1"), issue(SEVERITY_WARNING, "W"), issue(SEVERITY_ALERT, "A2")};
  EXPECT_EQ(alert_confirmation_message(few),
            "FENDRIL a détecté des alertes fortes mais contournables.\n\n"
            "- A1 : message A1\n- A2 : message A2\n\n"
            "Voulez-vous générer malgré ces alertes ?");
  ValidationReport many;
  for (int i = 0; i < 11; ++i) many.issues.push_back(issue(SEVERITY_ALERT, "A" + std::to_string(i)));
  const std::string text = alert_confirmation_message(many);
  EXPECT_NE(text.find("- A7 : message A7\n- ... 3 autre(s) alerte(s)\n\nVoulez-vous"), std::string::npos) << text;
  EXPECT_EQ(text.find("A8 :"), std::string::npos);
}

TEST(SlugChangeTexts, DetailsLogListEntryAndHeight) {
  // The third value is shown as the published slug, the fourth as the one to be generated and the
  // fifth as the one to copy into the Excel, here equal to the published slug.
  const SlugChange first{"9782000000001", "Un livre", "ancien-slug", "nouveau-slug", "ancien-slug"};
  const SlugChange untitled{"9782000000002", "", "a", "b", "a"};
  EXPECT_EQ(format_slug_change_message(first),
            "Titre : Un livre\nISBN : 9782000000001\n\n"
            "Slug actuellement publié :\nancien-slug\n\n"
            "Slug qui serait généré :\nnouveau-slug\n\n"
            "Slug recommandé à recopier dans l'Excel :\nancien-slug");
  EXPECT_EQ(format_slug_changes_log({first, untitled}), "Changements de slug de livres détectés :\n\n" +
                                                            format_slug_change_message(first) + "\n\n" +
                                                            format_slug_change_message(untitled));
  EXPECT_EQ(format_slug_change_message(untitled).rfind("Titre : (titre absent)\n", 0), 0u);
  EXPECT_EQ(slug_change_list_entry(first), "9782000000001 - Un livre");
  EXPECT_EQ(slug_change_list_entry(untitled), "9782000000002 - (titre absent)");
  // The height follows the number of changes between 3 and 8: 0 and 1 are raised to 3, 5 stays 5,
  // and 20 is cut to 8.
  const std::pair<std::size_t, int> heights[] = {{0, 3}, {1, 3}, {3, 3}, {5, 5}, {8, 8}, {20, 8}};
  for (auto [n, h] : heights) EXPECT_EQ(slug_change_list_height(n), h) << n;
}

TEST(ResolveAssetsDirForGui, EmptyFieldOrCheckedFolder) {
  test_support::TempDir dir;
  std::filesystem::create_directories(dir / "assets_src");
  const auto out = dir / "site";
  EXPECT_EQ(resolve_assets_dir_for_gui("", out), std::nullopt);
  EXPECT_EQ(resolve_assets_dir_for_gui("   ", out), std::nullopt);
  // Spaces around the field are dropped, and the result is compared in canonical form because a
  // temporary folder may be reached through a symbolic link.
  EXPECT_EQ(resolve_assets_dir_for_gui("  " + (dir / "assets_src").string() + " ", out),
            std::filesystem::weakly_canonical(dir / "assets_src"));
  EXPECT_THROW(resolve_assets_dir_for_gui((dir / "absent").string(), out), AssetSourceError);
  EXPECT_THROW(resolve_assets_dir_for_gui(out.string(), out), AssetSourceError);
}

}  // namespace
}  // namespace fendril
