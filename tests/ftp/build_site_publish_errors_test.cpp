// build_site --publish-ftp against a real server: after a publish the remote is the local site, or the
// run fails naming what is missing online.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/cli/cli_support.h"
#include "tests/ftp/ftp_test_server.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using test_support::read_file;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class BuildSitePublishErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    // The upload record lives in the user's cache folder: a fresh one for each test.
    ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    fs::create_directories(remote_);
  }
  // A workbook of `count` books titled "<i> <volume>", set to publish into /www of server.
  fs::path workbook(const ftp_test::FtpServer& server, int count, const std::string& volume) {
    std::vector<cli_test::Book> books;
    for (int i = 0; i < count; ++i)
      books.push_back({cli_test::isbn13(i + 1), "livre-" + std::to_string(i + 1), std::to_string(i + 1) + " " + volume,
                       30, {}});
    const fs::path wb = root_ / "classeur.xlsx";
    cli_test::write_workbook(wb, books,
                             {{"ftp_host", "127.0.0.1"},
                              {"ftp_port", std::to_string(server.port())},
                              {"ftp_user", server.options().user},
                              {"ftp_password", server.options().password},
                              {"ftp_remote_dir", "/www"}});
    return wb;
  }
  cli_test::RunResult publish(const fs::path& wb) {
    return cli_test::run_build_site({"--excel", wb.string(), "--out", site_.string(), "--publish-ftp", "--force"});
  }

  test_support::TempDir tmp_;
  const fs::path root_ = fs::canonical(tmp_.path());
  const fs::path site_ = root_ / "site", remote_ = root_ / "remote";
};

TEST_F(BuildSitePublishErrors, AChangedFileOfTheSameSizeIsSentAgain) {
  ftp_test::FtpServer server(remote_);
  ASSERT_EQ(publish(workbook(server, 2, "Tome 1")).status, 0);
  const std::string before = read_file(site_ / "livres" / "livre-1.html");
  // "Tome 1" becomes "Tome 2": every page that shows it keeps its size and changes its bytes.
  const auto again = publish(workbook(server, 2, "Tome 2"));
  ASSERT_EQ(again.status, 0) << again.err;
  const std::string after = read_file(site_ / "livres" / "livre-1.html");
  ASSERT_EQ(after.size(), before.size());
  ASSERT_NE(after, before);
  EXPECT_EQ(read_file(remote_ / "www" / "livres" / "livre-1.html"), after);
  EXPECT_EQ(read_file(remote_ / "www" / "catalogue.json"), read_file(site_ / "catalogue.json"));
  EXPECT_THAT(again.out, Not(HasSubstr(" 0 envoyé(s)")));
  // Nothing changed: nothing is sent.
  const auto unchanged = publish(workbook(server, 2, "Tome 2"));
  ASSERT_EQ(unchanged.status, 0) << unchanged.err;
  EXPECT_THAT(unchanged.out, HasSubstr(" 0 envoyé(s)"));
  EXPECT_THAT(again.out + again.err + unchanged.out + unchanged.err, Not(HasSubstr(server.options().password)));
}

TEST_F(BuildSitePublishErrors, ARefusedUploadIsNamedWithTheServersReplyAndEndsWithStatusOne) {
  ftp_test::ServerOptions options;
  options.refuse_store = {"catalogue.html"};
  ftp_test::FtpServer server(remote_, options);
  const auto r = publish(workbook(server, 2, "Tome 1"));
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out + r.err, HasSubstr("catalogue.html"));
  EXPECT_THAT(r.out + r.err, HasSubstr("550 Quota exceeded for this file."));
  EXPECT_THAT(r.out + r.err, HasSubstr("1 erreur(s)"));
  EXPECT_THAT(r.out, Not(HasSubstr("publication terminée")));
  EXPECT_TRUE(fs::exists(remote_ / "www" / "index.html"));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(server.options().password)));
}

TEST_F(BuildSitePublishErrors, ADroppedDataConnectionIsRetriedOnce) {
  ftp_test::ServerOptions options;
  options.drop_once = "catalogue.json";
  ftp_test::FtpServer server(remote_, options);
  const auto r = publish(workbook(server, 400, "Tome 1"));
  ASSERT_GT(fs::file_size(site_ / "catalogue.json"), 70000u);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read_file(remote_ / "www" / "catalogue.json"), read_file(site_ / "catalogue.json"));
}

}  // namespace
