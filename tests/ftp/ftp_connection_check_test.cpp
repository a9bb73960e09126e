// The window's FTP connection test against a real server: plain FTP, explicit TLS, and the automatic
// mode that tries TLS first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "fendril/gui/ftp_check.h"
#include "tests/ftp/ftp_test_server.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class FtpConnectionCheck : public ::testing::Test {
 protected:
  // The folder must exist before the check runs, because the check enters the remote folder but
  // does not create it.
  void SetUp() override { fs::create_directories(root() / "www"); }
  fs::path root() const { return tmp_ / "remote"; }

  // Host, password and folder carry stray spaces, and the default folder ends in dots, as in
  // carelessly filled fields. A test that succeeds with this configuration therefore also shows
  // that the values are tidied before use.
  fendril::SiteConfig config_for(const ftp_test::FtpServer& server, const std::string& folder = " /www.. ") const {
    fendril::SiteConfig cfg;
    cfg.ftp_host = " 127.0.0.1 ";
    cfg.ftp_port = server.port();
    cfg.ftp_user = server.options().user;
    cfg.ftp_password = server.options().password + "  ";
    cfg.ftp_remote_dir = folder;
    return cfg;
  }

  ftp_test::ServerOptions tls_options() const {
    // Without these two paths the server refuses AUTH TLS, which is how the fallback test gets a
    // plain server.
    ftp_test::ServerOptions options;
    options.cert = ftp_test::test_certificates().server_cert;
    options.key = ftp_test::test_certificates().server_key;
    return options;
  }
  fendril::FtpTlsOptions trusted() const { return {ftp_test::test_certificates().ca_cert}; }

  test_support::TempDir tmp_;
};

bool has_command(const std::vector<std::string>& commands, const std::string& prefix) {
  // rfind from position 0 can match only at the start, so "CWD www" is found as the beginning of a
  // command but not in the middle of one.
  return std::any_of(commands.begin(), commands.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

TEST_F(FtpConnectionCheck, AutomaticModeFallsBackToPlainFtpWhenTlsIsRefused) {
  ftp_test::FtpServer server(root());
  const auto outcome = fendril::ftp_try_connect(config_for(server), trusted());
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.message, "Connexion FTP OK");
  const auto commands = server.commands();
  EXPECT_TRUE(has_command(commands, "AUTH TLS"));
  EXPECT_TRUE(has_command(commands, "CWD www"));
  // No authority file is given here, since plain FTP has no certificate to verify.
  EXPECT_EQ(fendril::ftp_try_connect(config_for(server), {}, "plain").message, "Connexion FTP OK");
}

TEST_F(FtpConnectionCheck, ExplicitTlsWhenTheServerHasIt) {
  ftp_test::FtpServer server(root(), tls_options());
  EXPECT_EQ(fendril::ftp_try_connect(config_for(server), trusted()).message, "Connexion FTPS (TLS explicite) OK");
  // The mode is read despite its spaces and capitals, and asking for TLS by name must give the
  // same result as the automatic mode.
  EXPECT_EQ(fendril::ftp_try_connect(config_for(server), trusted(), " TLS ").message,
            "Connexion FTPS (TLS explicite) OK");
  // This server insists on TLS: a plain attempt fails, and an unknown authority is refused.
  EXPECT_THROW(fendril::ftp_try_connect(config_for(server), trusted(), "plain"), fendril::FtpError);
  EXPECT_THROW(fendril::ftp_try_connect(config_for(server), {}), fendril::FtpError);
}

TEST_F(FtpConnectionCheck, FailuresAreErrorsThatKeepThePasswordOut) {
  ftp_test::FtpServer server(root());
  struct Case {
    const char* label;
    fendril::SiteConfig cfg;
    const char* says;
  };
  fendril::SiteConfig wrong_password = config_for(server);
  wrong_password.ftp_password = "Mauvais-mot-2";
  // `says` is a fragment the message must contain: the cause for the login, the folder's name for
  // the path.
  const Case cases[] = {
      {"wrong password", wrong_password, "identifiant ou mot de passe"},
      {"missing folder", config_for(server, "/absent/sous"), "absent"},
  };
  for (const auto& c : cases) {
    try {
      // Reaching the next line means that no error was thrown. ADD_FAILURE records it without
      // leaving the test, so the second case still runs.
      fendril::ftp_try_connect(c.cfg, trusted());
      ADD_FAILURE() << c.label;
    } catch (const fendril::FtpError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.says)) << c.label;
      EXPECT_THAT(e.what(), Not(HasSubstr("Mauvais-mot-2"))) << c.label;
    }
  }
  // A test creates nothing on the server.
  EXPECT_FALSE(fs::exists(root() / "absent"));
}

}  // namespace
