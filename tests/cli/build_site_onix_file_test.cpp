// The ONIX export is what retailers fetch: a failed write leaves the previous file whole under its name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/cli/cli_support.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using cli_test::isbn13;
using test_support::read_file;
using ::testing::HasSubstr;

namespace {

TEST(BuildSiteOnixFile, AFailedWriteLeavesThePreviousExportWholeAndNamesTheCause) {
  test_support::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  const fs::path wb = root / "classeur.xlsx", site = root / "site", xml = site / "onix" / "zelq_onix.xml";
  cli_test::write_workbook(wb, {{isbn13(1), "premier", "Premier", 30, {}}, {isbn13(2), "second", "Second", 60, {}}});
  const auto first = cli_test::run_build_site({"--excel", wb.string(), "--out", site.string(), "--export-onix"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string previous = read_file(xml);
  EXPECT_THAT(previous, HasSubstr("</ONIXMessage>"));

  // The temporary name cannot be written (a folder stands there): the export fails, nothing is cut.
  const fs::path other = root / "onix-ailleurs" / "zelq_onix.xml";
  fs::create_directories(other.parent_path() / ".zelq_onix.xml.tmp");
  test_support::write_file(other, previous);
  const auto failed = cli_test::run_build_site({"--excel", wb.string(), "--out", site.string(), "--export-onix",
                                                "--onix-out", other.string()});
  EXPECT_EQ(failed.status, 1);
  EXPECT_THAT(failed.err, HasSubstr("Impossible d'écrire"));
  EXPECT_THAT(failed.err, HasSubstr("« " + other.string() + " » : c'est un dossier."));
  EXPECT_EQ(read_file(other), previous);

  // A successful export leaves no temporary file behind.
  const auto again = cli_test::run_build_site({"--excel", wb.string(), "--out", site.string(), "--export-onix"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(cli_test::entry_names(site / "onix"), (std::vector<std::string>{"zelq_onix.xml", "zelq_onix_QA.csv"}));
}

}  // namespace
