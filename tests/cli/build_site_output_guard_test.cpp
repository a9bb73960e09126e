// An output folder that could hold the user's own files is refused before anything is written:
// a generation recomposes the whole folder, so a mistaken --out must never cost the user a file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/cli/cli_support.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using cli_test::Book;
using cli_test::isbn13;
using cli_test::run_build_site;
using cli_test::snapshot;
using test_support::write_file;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// isbn13(1) is also the name SetUp gives the cover file, and the first slug becomes the page
// livres/histoire-des-ponts.html that a later test looks for.
std::vector<Book> two_books() {
  return {{isbn13(1), "histoire-des-ponts", "Histoire des ponts", 30, {}},
          {isbn13(2), "les-fleuves", "Les fleuves", 60, {}}};
}

// Members are initialised in declaration order, and each path is built from the one above it, so
// the order must stay. root_ is canonical because the tests compare it with paths printed in error
// messages, where a symbolic link in the temporary folder's path could make the texts differ.
class BuildSiteOutputGuard : public ::testing::Test {
 protected:
  test_support::TempDir tmp_;
  const fs::path root_ = fs::canonical(tmp_.path());
  const fs::path folder_ = root_ / "Documents";  // the user's own folder
  const fs::path workbook_ = folder_ / "catalogue.xlsx";
  // The workbook sits among unrelated files, so both its own folder and the parent root_ are
  // output folders that would swallow it.
  void SetUp() override {
    fs::create_directories(folder_);
    cli_test::write_workbook(workbook_, two_books());
    write_file(folder_ / "notes.txt", "mes notes");
    write_file(folder_ / "couvertures" / (isbn13(1) + ".jpg"), "JPEG");
  }
};

// Every case runs from an identical tree, once as a full build and once as a validation. Both must
// end with status 2, an empty standard output and no change on disk.
TEST_F(BuildSiteOutputGuard, FolderHoldingTheUsersFilesIsRefusedWithStatusTwoAndKeptWhole) {
  const fs::path papers = root_ / "Papiers";
  write_file(papers / "impots-2025.pdf", "PDF");
  write_file(papers / "photos" / "ete.jpg", "JPEG");
  // cwd gives relative arguments their meaning, refused is the full path the message must quote,
  // and because is a fragment of the reason that follows it.
  struct Case {
    std::string name;
    std::vector<std::string> args;
    fs::path cwd;
    fs::path refused;
    std::string because;
  };
  // The first case passes "." from folder_, yet the message must show the absolute path of
  // folder_. The last one expects only the top-level names of the folder: photos is listed, but
  // not the ete.jpg inside it.
  const Case cases[] = {
      {"--out . beside the workbook", {"--excel", "catalogue.xlsx", "--out", "."}, folder_, folder_,
       "contient le classeur « " + workbook_.string() + " »"},
      {"a parent of the workbook", {"--excel", workbook_.string(), "--out", root_.string()}, root_, root_,
       "contient le classeur"},
      {"the workbook itself", {"--excel", workbook_.string(), "--out", workbook_.string()}, root_, workbook_,
       "est le classeur lui-même"},
      {"the folder holding the covers",
       {"--excel", workbook_.string(), "--out", (root_ / "site").string(), "--covers-dir",
        (root_ / "site" / "couvertures").string()},
       root_, root_ / "site", "contient le dossier des couvertures"},
      {"a folder of documents given by mistake", {"--excel", workbook_.string(), "--out", papers.string()}, root_,
       papers, "n'est pas vide et ne contient pas de site généré par FENDRIL (il contient : impots-2025.pdf, photos)"},
  };
  // This gives the covers case a real folder inside its output folder. It is written before the
  // loop so that each "before" snapshot already contains it.
  write_file(root_ / "site" / "couvertures" / "a.jpg", "JPEG");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The snapshot covers root_ as a whole, so a file written beside the refused folder would show
    // up too. The captured streams do not disturb it, as run_build_site keeps them in a temporary
    // folder of its own.
    const cli_test::Snapshot before = snapshot(root_);
    // One snapshot serves both runs, since the first must leave the tree untouched for the second.
    for (const bool validate_only : {false, true}) {
      std::vector<std::string> args = c.args;
      if (validate_only) args.push_back("--validate-only");
      const auto r = run_build_site(args, c.cwd);
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_THAT(r.err, StartsWith("Dossier de sortie refusé : « " + c.refused.string() + " » "));
      EXPECT_THAT(r.err, HasSubstr(c.because));
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(snapshot(root_), before);  // nothing written, nothing removed
    }
  }
}

// None of these runs passes --force: the state of the folder alone must be enough for it to be
// accepted.
TEST_F(BuildSiteOutputGuard, MissingEmptyAndPreviousSitesAreAccepted) {
  const fs::path site = root_ / "site";
  // This run also prepares the next one, which meets the site it leaves; hence the ASSERT here and
  // the EXPECT after it.
  const auto first = run_build_site({"--excel", workbook_.string(), "--out", site.string()});  // missing
  ASSERT_EQ(first.status, 0) << first.err;
  const auto again = run_build_site({"--excel", workbook_.string(), "--out", site.string()});  // our marker
  EXPECT_EQ(again.status, 0) << again.err;

  const fs::path empty = root_ / "vide";
  fs::create_directories(empty);
  EXPECT_EQ(run_build_site({"--excel", workbook_.string(), "--out", empty.string()}).status, 0);

  // A site made before the marker existed is recognised by its catalogue.json.
  const fs::path older = root_ / "ancien-site";
  // An empty list is enough: the folder must be accepted even though its catalogue names no book.
  write_file(older / "catalogue.json", "[]");
  write_file(older / "index.html", "<!doctype html>");
  const auto r = run_build_site({"--excel", workbook_.string(), "--out", older.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // The exit status alone would not show that the old folder was really rebuilt, so a page of the
  // new catalogue is looked for.
  EXPECT_TRUE(fs::exists(older / "livres" / "histoire-des-ponts.html"));

  // What a validation-only run or an alert leaves behind is ours too: the next full build goes on.
  const fs::path checked = root_ / "controle";
  // The folder does not exist before the validation, so whatever the second run finds there comes
  // from the first.
  ASSERT_EQ(run_build_site({"--excel", workbook_.string(), "--out", checked.string(), "--validate-only"}).status, 0);
  EXPECT_EQ(run_build_site({"--excel", workbook_.string(), "--out", checked.string()}).status, 0);
}

}  // namespace
