// build_site --publish-ftp: the built site sent to a real FTP server, and a refused login reported.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/cli/cli_support.h"
#include "tests/ftp/ftp_test_server.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Files only: empty folders need not exist on the server.
cli_test::Snapshot files_of(const fs::path& root) {
  // snapshot marks a folder with the value "<dir>", so dropping those entries leaves only the
  // files, and two trees compare equal with == even when one of them has an extra empty folder.
  cli_test::Snapshot files = cli_test::snapshot(root);
  std::erase_if(files, [](const auto& entry) { return entry.second == "<dir>"; });
  return files;
}

TEST(BuildSitePublish, PublishesTheNewSiteOrFailsWithStatusOneAfterTheBuild) {
  test_support::TempDir tmp;
  // Symbolic links in the temporary path are resolved here, so site.string() can still match the
  // printed path letter for letter if the program resolves its output folder.
  const fs::path root = fs::canonical(tmp.path());
  const fs::path site = root / "site", remote = root / "remote";
  fs::create_directories(remote);
  ftp_test::FtpServer server(remote);
  struct Case {
    std::string password;
    bool published;
  };
  // Both cases use the same server and the same book; only the password written in the workbook
  // differs, and `published` picks the checks that follow.
  const Case cases[] = {{server.options().password, true}, {"Mauvais-mot-de-passe-7", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.published ? "accepted login" : "refused login");
    // What the previous case left is removed on both sides. Otherwise the pages published under
    // the accepted login would still be online in the refused case, and the check that index.html
    // is absent would fail.
    fs::remove_all(site);
    fs::remove_all(remote / "www");
    const fs::path wb = root / "classeur.xlsx";
    cli_test::write_workbook(wb, {{cli_test::isbn13(1), "histoire-des-ponts", "Histoire des ponts", 30, {}}},
                             {{"ftp_host", "127.0.0.1"},
                              {"ftp_port", std::to_string(server.port())},
                              {"ftp_user", server.options().user},
                              {"ftp_password", c.password},
                              {"ftp_remote_dir", "/www"}});
    const auto r = cli_test::run_build_site(
        {"--excel", wb.string(), "--out", site.string(), "--publish-ftp"});

    // The build comes first and stays in place whatever happens to the upload.
    const auto out = r.out_lines();
    // ASSERT leaves the test when there are too few lines, so out[1] and out.back() always have a
    // line to read.
    ASSERT_GE(out.size(), 4u) << r.err;
    EXPECT_EQ(out[1], "OK -> " + site.string());
    EXPECT_TRUE(fs::is_regular_file(site / "livres" / "histoire-des-ponts.html"));
    EXPECT_THAT(r.out + r.err, Not(HasSubstr(c.password)));
    if (c.published) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(out.back(), "FTP : publication terminée (si aucun message d'erreur).");
      // Equality works both ways: a file missing online fails it, and so does a file online that
      // the local site does not have.
      EXPECT_EQ(files_of(remote / "www"), files_of(site));
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_THAT(r.out, Not(HasSubstr("FTP : publication terminée")));
      EXPECT_THAT(r.err, HasSubstr("FTP"));
      EXPECT_FALSE(fs::exists(remote / "www" / "index.html"));
    }
  }
}

// An FTPS host signed by its own authority: refused without --ftp-ca-file, published with it.
TEST(BuildSitePublish, OwnAuthorityIsTrustedOnlyWhenGiven) {
  test_support::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  const fs::path site = root / "site", remote = root / "remote";
  fs::create_directories(remote);
  const auto& certs = ftp_test::test_certificates();
  ftp_test::ServerOptions tls;
  // The certificate and key make this server offer TLS; the authority that signed them stays
  // unknown to the program until the second run names it.
  tls.cert = certs.server_cert;
  tls.key = certs.server_key;
  ftp_test::FtpServer server(remote, tls);
  const fs::path wb = root / "classeur.xlsx";
  cli_test::write_workbook(wb, {{cli_test::isbn13(1), "histoire-des-ponts", "Histoire des ponts", 30, {}}},
                           {{"ftp_host", "127.0.0.1"},
                            {"ftp_port", std::to_string(server.port())},
                            {"ftp_user", server.options().user},
                            {"ftp_password", server.options().password},
                            {"ftp_tls", "oui"},
                            {"ftp_remote_dir", "/www"}});
  // Both runs share these arguments, so the authority file is the only difference that can explain
  // their different results.
  const std::vector<std::string> publish = {"--excel", wb.string(), "--out", site.string(), "--publish-ftp"};

  // The refused run has to come first: after a successful one, index.html would already be online
  // and its absence would prove nothing.
  const auto refused = cli_test::run_build_site(publish);
  EXPECT_EQ(refused.status, 1);
  EXPECT_FALSE(fs::exists(remote / "www" / "index.html"));

  auto with_ca = publish;
  with_ca.insert(with_ca.end(), {"--ftp-ca-file", certs.ca_cert.string()});
  const auto published = cli_test::run_build_site(with_ca);
  EXPECT_EQ(published.status, 0) << published.err;
  EXPECT_EQ(files_of(remote / "www"), files_of(site));
}

}  // namespace
