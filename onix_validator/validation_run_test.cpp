/*
 * Tests the window's logic without a window: planning a run from typed fields, the order of the
 * worker's events, the missing schema box, the status texts and the saving of the report.
 * Temporary folders stand for the user's files, and fake checkers replace the engine, so that
 * events and rows can be compared exactly. The missing schema test changes the process-wide schema
 * folder and has to reset it.
 */
#include "onix_validator/validation_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "onix_validator/schema_table.h"
#include "tests/support/test_support.h"

namespace kalvet {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Each case pairs typed fields with a box or a file list. Extensions match in any case and with
// blanks around them, but ".xml" with its dot finds nothing in a folder that holds a.xml. A file
// named directly is kept whatever its extension, as notes.txt shows.
TEST(PlanRun, BoxesOrTheRun) {
  test_support::TempDir dir;
  test_support::write_file(dir / "feeds" / "a.xml", "<x/>");
  test_support::write_file(dir / "feeds" / "sub" / "b.onx", "<x/>");
  test_support::write_file(dir / "notes.txt", "x");
  fs::create_directory(dir / "empty");
  const Box missing{Box::Kind::error, "Chemin invalide", "Choisis un fichier ou un dossier existant."};
  const Box none{Box::Kind::info, "Aucun fichier", "Aucun fichier à valider (extensions / dossier)."};
  struct Case {
    std::string path;
    bool recursive;
    std::string exts;
    std::variant<Box, std::vector<fs::path>> outcome;
  } cases[] = {
      {"", true, "xml", missing},
      {"   ", true, "xml", missing},
      {(dir / "absent").string(), true, "xml", missing},
      {(dir / "empty").string(), true, "xml,onix,onx", none},
      {(dir / "feeds").string(), true, ".xml", none},
      {"  " + (dir / "feeds").string() + " ", true, "XML , onx", std::vector{dir / "feeds/a.xml", dir / "feeds/sub/b.onx"}},
      {(dir / "feeds").string(), false, "xml,onx", std::vector{dir / "feeds/a.xml"}},
      {(dir / "notes.txt").string(), true, "xml", std::vector{dir / "notes.txt"}},
  };
  for (const auto& c : cases) {
    // The blanks and empty items in the schema text must vanish, leaving "xsd" and "rng" in that
    // order.
    auto outcome = plan_run(c.path, c.recursive, c.exts, " xsd, rng,,");
    if (const Box* expected = std::get_if<Box>(&c.outcome)) {
      ASSERT_TRUE(std::holds_alternative<Box>(outcome)) << c.path;
      EXPECT_EQ(std::get<Box>(outcome), *expected) << c.path;
    } else {
      ASSERT_TRUE(std::holds_alternative<RunPlan>(outcome)) << c.path;
      EXPECT_EQ(std::get<RunPlan>(outcome).files, std::get<std::vector<fs::path>>(c.outcome)) << c.path;
      EXPECT_THAT(std::get<RunPlan>(outcome).schemas, ElementsAre("xsd", "rng"));
    }
  }
}

// Runs the worker on the calling thread and collects its events, so that no waiting is needed.
std::vector<RunEvent> run_with(const RunPlan& plan, const Checker& check) {
  std::vector<RunEvent> events;
  check_files(plan, [&](RunEvent e) { events.push_back(std::move(e)); }, check);
  return events;
}

TEST(CheckFiles, ProgressThenRowsInOrder) {
  RunPlan plan{{"/d/a.xml", "/d/b.xml", "/d/c.xml"}, {"xsd", "google"}};
  std::vector<std::string> seen;
  auto events = run_with(plan, [&](const fs::path& file, const std::vector<std::string>& schemas) {
    // Recording the second schema shows that the checker gets the whole list for every file.
    seen.push_back(file.string() + " " + schemas.at(1));
    std::vector<Message> found;
    if (file.filename() == "a.xml") found.push_back({"ERROR", "SCHEMASV", "a.xml:4:0", "bad", "X"});
    if (file.filename() == "c.xml") {
      found.push_back({"ERROR", "GOOGLE_ONIX_30", "c.xml:9", "missing", "X"});
      found.push_back({"CRITICAL", "KALVET", "", "boom", "EXCEPTION"});
    }
    return found;
  });
  EXPECT_THAT(seen, ElementsAre("/d/a.xml google", "/d/b.xml google", "/d/c.xml google"));
  // Three status events and the final one; the total of 3 is one finding for a.xml, none for b.xml
  // and two for c.xml.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].text, "Validation 1/3 : a.xml");
  EXPECT_EQ(events[2].text, "Validation 3/3 : c.xml");
  const RunEvent& done = events[3];
  EXPECT_EQ(done.kind, RunEvent::Kind::done);
  EXPECT_EQ(done.total, 3u);
  EXPECT_EQ(done.files, 3u);
  EXPECT_THAT(done.rows, ElementsAre(ErrRow{"ERROR", "SCHEMASV", "a.xml", "4", "0", "bad"},
                                     ErrRow{"ERROR", "GOOGLE_ONIX_30", "c.xml:9", "", "", "missing"},
                                     ErrRow{"CRITICAL", "KALVET", "/d/c.xml", "", "", "boom"}));
}

// The finding of a.xml is already gathered when b.xml throws. The events are then two status lines
// and the error, with no rows, and c.xml is never started.
TEST(CheckFiles, AnErrorDropsTheRowsGathered) {
  RunPlan plan{{"/d/a.xml", "/d/b.xml", "/d/c.xml"}, {"xsd"}};
  auto events = run_with(plan, [](const fs::path& file, const std::vector<std::string>&) -> std::vector<Message> {
    if (file.filename() == "b.xml") throw std::runtime_error("Schéma introuvable : xsd3.0/x.xsd");
    return {{"ERROR", "SCHEMASV", "a.xml:1:0", "bad", "X"}};
  });
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].text, "Validation 2/3 : b.xml");
  EXPECT_EQ(events[2].kind, RunEvent::Kind::error);
  EXPECT_EQ(events[2].text, "Schéma introuvable : xsd3.0/x.xsd");
  EXPECT_TRUE(events[2].rows.empty());
}

TEST(MissingDependency, NamesAMissingSchema) {
  test_support::TempDir empty;
  set_schema_dir(empty.path());
  auto box = missing_dependency();
  // Reset before the assertions, because a failing ASSERT leaves the test at once and would keep
  // the override for the tests after it.
  set_schema_dir({});
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->kind, Box::Kind::warning);
  EXPECT_EQ(box->title, "Dépendance manquante");
  // In an empty folder all six XML Schemas and the Google profile are missing, which makes 7, and
  // the first one named is the table's first row, under xsd2.1.
  EXPECT_THAT(box->message, HasSubstr("7 fichier(s) manquant(s), dont " + (empty / "xsd2.1").string()));

  auto schemas = test_support::shared_path("onix-schemas");
  if (!schemas) GTEST_SKIP() << "onix-schemas absent from FENDRIL_SHARED_DIR: skipped";
  // A complete folder is put together from links: the shared schemas, plus the profile from the
  // folder in KALVET_PROFILE_DIR.
  test_support::TempDir complete;
  for (const auto& entry : fs::directory_iterator(*schemas))
    fs::create_symlink(entry.path(), complete / entry.path().filename().string());
  fs::create_directory_symlink(fs::path(KALVET_PROFILE_DIR) / "google", complete / "google");
  set_schema_dir(complete.path());
  EXPECT_EQ(missing_dependency(), std::nullopt);
  set_schema_dir({});
}

TEST(StatusTexts, RunningAndFinished) {
  EXPECT_EQ(running_status(3), "Validation en cours… (3 fichier(s))");
  EXPECT_EQ(finished_status(0, 2), "✅ OK — 2 fichier(s), aucune erreur.");
  EXPECT_EQ(finished_status(5, 2), "❌ 5 erreur(s) — 2 fichier(s).");
  EXPECT_FALSE(report_possible(0));
  EXPECT_TRUE(report_possible(1));
}

TEST(SaveRows, SuccessAndFailureBoxes) {
  test_support::TempDir dir;
  const std::vector<ErrRow> rows{{"ERROR", "SCHEMASV", "a.xml", "4", "0", "bad, really"}};
  auto path = dir / "out" / "r.csv";
  // The blanks around the path must be dropped, and the folder "out", which does not exist yet,
  // must be created.
  EXPECT_EQ(save_rows(rows, " " + path.string() + " "),
            (Box{Box::Kind::info, "Rapport enregistré", "Rapport CSV écrit :\n" + path.string()}));
  // Lines end in CRLF, and the message is quoted because it contains a comma.
  EXPECT_EQ(test_support::read_file(path), "level,code,file,line,col,message\r\nERROR,SCHEMASV,a.xml,4,0,\"bad, really\"\r\n");

  // "plain" is a file, so no report can be created beneath it, which forces the failure box.
  test_support::write_file(dir / "plain", "x");
  Box failed = save_rows(rows, (dir / "plain" / "r.csv").string());
  EXPECT_EQ(failed.kind, Box::Kind::error);
  EXPECT_EQ(failed.title, "Erreur");
  EXPECT_THAT(failed.message, HasSubstr("Impossible d'écrire le rapport :\n"));
  EXPECT_EQ(nothing_to_save(), (Box{Box::Kind::info, "Rien à enregistrer", "Aucune erreur à exporter."}));
}

}  // namespace
}  // namespace kalvet
