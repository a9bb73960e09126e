/*
 * Runs the file selection on real temporary folders and the parsing of typed lists and home paths
 * on plain strings. The folder tests share a fixture whose names cover letter case, nesting,
 * missing extensions and a linked folder.
 */
#include "onix_validator/file_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/os.h"
#include "tests/support/test_support.h"

namespace kalvet {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// Each test gets a tree of its own, built in SetUp inside a temporary folder.
class IterFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "Sub2" beside "sub" is what shows the order: by bytes the capital S would come first,
    // without case "sub" does.
    for (const char* name : {"b.xml", "A.XML", "c.onx", "notes.txt", "archive.tar.onix", ".xml", "noext",
                             "sub/z.xml", "sub/deeper/y.ONIX", "Sub2/a.xml", "sub/skip.txt"})
      test_support::write_file(dir_ / name, "<x/>");
    // If the walk followed this link, the files of sub would be listed twice.
    fs::create_directory_symlink(dir_ / "sub", dir_ / "link_to_sub");
  }
  // The names relative to the folder, in the order returned.
  std::vector<std::string> names(const std::vector<fs::path>& files) {
    // Relative names keep the expected lists free of the temporary folder's own path.
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(fs::relative(f, dir_.path()).string());
    return out;
  }
  test_support::TempDir dir_;
};

TEST_F(IterFilesTest, FolderFilesByExtensionInWindowsOrder) {
  const std::set<std::string> onix{"xml", "onix", "onx"};
  // ".xml" and "noext" are absent because neither has an extension, and "archive.tar.onix" counts
  // by its last one.
  EXPECT_THAT(names(iter_files(dir_.path(), false, onix)), ElementsAre("A.XML", "archive.tar.onix", "b.xml", "c.onx"));
  EXPECT_THAT(names(iter_files(dir_.path(), true, onix)),
              ElementsAre("A.XML", "archive.tar.onix", "b.xml", "c.onx", "sub/deeper/y.ONIX", "sub/z.xml",
                          "Sub2/a.xml"))
      << "sub-folders, component by component, case ignored; the link to a folder is not followed";
  EXPECT_THAT(names(iter_files(dir_.path(), true, {"txt"})), ElementsAre("notes.txt", "sub/skip.txt"));
  // An empty set selects nothing; it does not mean every file.
  EXPECT_THAT(iter_files(dir_.path(), true, {}), IsEmpty());
}

TEST_F(IterFilesTest, FileAloneAndMissingPath) {
  EXPECT_THAT(iter_files(dir_ / "notes.txt", false, {"xml"}), ElementsAre(dir_ / "notes.txt"))
      << "the extension filter applies to folders only";
  EXPECT_THAT(iter_files(dir_ / "absent", true, {"xml"}), IsEmpty());
  // An existing folder without files gives the same empty list as a missing path.
  test_support::TempDir empty;
  EXPECT_THAT(iter_files(empty.path(), true, {"xml"}), IsEmpty());
}

TEST(TypedLists, ExtensionsAndSchemas) {
  struct Case {
    const char* typed;
    std::set<std::string> exts;
  } cases[] = {
      {"xml,onix,onx", {"xml", "onix", "onx"}},
      {"XML , onx", {"xml", "onx"}},
      {" .xml, ,", {".xml"}},  // kept with its dot: matches nothing
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_extensions(c.typed), c.exts) << c.typed;
  // The order typed is kept, unlike the extensions, which go into a set.
  EXPECT_THAT(parse_schemas("xsd, rng ,,google"), ElementsAre("xsd", "rng", "google"));
  EXPECT_THAT(parse_schemas(" , "), IsEmpty());

  test_support::TempDir dir;
  test_support::write_file(dir / "feed.xml", "<x/>");
  // Carries the parsed sets through to a real folder: the dotted item misses feed.xml, while the
  // trimmed and lower-cased one finds it.
  EXPECT_THAT(iter_files(dir.path(), false, parse_extensions(".xml")), IsEmpty());
  EXPECT_THAT(iter_files(dir.path(), false, parse_extensions(" XML ")), ElementsAre(dir / "feed.xml"));
}

TEST(ExpandUserPath, LeadingTildeOnly) {
  // The expected paths are built from the home folder found at run time, so the test does not
  // depend on the account.
  const std::string home = core::os::home_folder().value_or("").string();
  if (home.empty()) GTEST_SKIP() << "no home folder";
  EXPECT_EQ(expand_user_path("  ~/onix/a.xml "), fs::path(home) / "onix/a.xml");
  EXPECT_EQ(expand_user_path("~"), fs::path(home));
  EXPECT_EQ(expand_user_path("/data/~/a.xml"), fs::path("/data/~/a.xml"));
  // Another user's home is not looked up: the text stays as typed.
  EXPECT_EQ(expand_user_path("~other/a.xml"), fs::path("~other/a.xml"));
}

}  // namespace
}  // namespace kalvet
