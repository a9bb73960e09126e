// Workbooks that are small on disk but odd inside: the build's memory follows the cells that hold
// something, never the sheet's extent, and a damaged or hostile file is a clear French error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/cli/cli_support.h"
#include "tests/support/test_support.h"
#include "xlsx/test_workbooks.h"

namespace fs = std::filesystem;
using cli_test::Book;
using cli_test::isbn13;
using cli_test::run_build_site;
using ::testing::HasSubstr;

namespace {

// Far above a healthy build (tens of MB, a few times that under the sanitizers), far below the
// gigabytes a sheet sized from its extent takes.
constexpr long kMemoryCeilingKb = 400 * 1024;

std::vector<Book> books(int count) {
  std::vector<Book> out;
  for (int i = 0; i < count; ++i)
    out.push_back({isbn13(i + 1), "livre-" + std::to_string(i + 1), "Livre " + std::to_string(i + 1), 30, {}});
  return out;
}

class BuildSiteWorkbookLimits : public ::testing::Test {
 protected:
  test_support::TempDir tmp_;
  const fs::path root_ = fs::canonical(tmp_.path());
  const fs::path site_ = root_ / "site";
};

TEST_F(BuildSiteWorkbookLimits, StrayFarCellsCostNothing) {
  struct Case {
    std::string name;
    std::vector<cli_test::StrayCell> stray;
  };
  // Row 1 048 576 and column XFD are the sheet's last; the catalogue's notes column (I) has no header.
  const Case cases[] = {
      {"an x typed in the last row", {{1048575, 8, "x"}}},
      {"a header at XFD1 and a cell in the last row", {{0, 16383, "Notes"}, {1048575, 16383, "x"}, {1048575, 8, "x"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(site_);
    const fs::path wb = root_ / "classeur.xlsx";
    cli_test::write_workbook(wb, books(20), {}, "Master_Site", c.stray);
    EXPECT_LT(fs::file_size(wb), 20000u);
    const auto r = run_build_site({"--excel", wb.string(), "--out", site_.string(), "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(site_ / "livres" / "livre-20.html"));
    EXPECT_LT(r.max_rss_kb, kMemoryCeilingKb);
  }
}

TEST_F(BuildSiteWorkbookLimits, DamagedOrHostileWorkbookIsAClearErrorAndTheSiteStays) {
  const fs::path wb = root_ / "classeur.xlsx";
  cli_test::write_workbook(wb, books(3));
  ASSERT_EQ(run_build_site({"--excel", wb.string(), "--out", site_.string()}).status, 0);
  const cli_test::Snapshot published = cli_test::snapshot(site_);

  const fs::path bomb = root_ / "bombe.xlsx", overlong = root_ / "long.xlsx";
  fs::copy_file(wb, bomb);
  fs::copy_file(wb, overlong);
  {
    std::string block;
    for (int i = 0; i < 4096; ++i) block += "<si><t>a</t></si>";
    std::string strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    strings.reserve(40u * 1024 * 1024);
    while (strings.size() < 36u * 1024 * 1024) strings += block;
    xlsx::testing::write_zip_entry(bomb, "xl/sharedStrings.xml", strings + "</sst>");
  }
  EXPECT_LT(fs::file_size(bomb), 400000u);
  xlsx::testing::patch_zip_entry(overlong, "xl/sharedStrings.xml", "<t>Histoire</t>",
                                 "<t>" + std::string(40000, 'h') + "</t>");
  for (const fs::path& file : {bomb, overlong}) {
    SCOPED_TRACE(file.filename().string());
    const auto r = run_build_site({"--excel", file.string(), "--out", site_.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("Le classeur « " + file.string() + " » est endommagé"));
    EXPECT_LT(r.max_rss_kb, kMemoryCeilingKb);
    EXPECT_EQ(cli_test::snapshot(site_), published);
  }
}

// A macro workbook with a code sheet that has no part: the catalogue is read as usual.
TEST_F(BuildSiteWorkbookLimits, SheetWithoutAPartDoesNotStopTheBuild) {
  const fs::path wb = root_ / "classeur.xlsm";
  cli_test::write_workbook(wb, books(2));
  xlsx::testing::patch_zip_entry(wb, "xl/workbook.xml", "</sheets>",
                                 "<sheet name=\"Module1\" sheetId=\"9\" state=\"veryHidden\" r:id=\"\"/></sheets>");
  const auto r = run_build_site({"--excel", wb.string(), "--out", site_.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(site_ / "livres" / "livre-2.html"));
}

}  // namespace
