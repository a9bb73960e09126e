// The window's FTP test and publishing against a real server on loopback, plain and explicit TLS.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/cli/cli_support.h"
#include "tests/ftp/ftp_test_server.h"
#include "tests/gui/window_test_support.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using window_test::Window;
using namespace std::chrono_literals;

namespace {

// One way to connect: name ends up in the test's name and in the screenshot files, test_message is
// the text expected after "(OK) ".
struct Mode {
  const char* name;
  bool tls;
  const char* test_message;
};

class WindowFtp : public ::testing::TestWithParam<Mode> {
 protected:
  // Setting the certificate and key makes the server require TLS; left empty, it speaks plain FTP.
  ftp_test::ServerOptions server_options() const {
    ftp_test::ServerOptions options;
    if (GetParam().tls) {
      options.cert = ftp_test::test_certificates().server_cert;
      options.key = ftp_test::test_certificates().server_key;
    }
    return options;
  }
  // The authority is handed to the window in both modes, so openssl is needed for the plain one
  // too.
  fendril::FtpTlsOptions trusted() const { return {ftp_test::test_certificates().ca_cert}; }

  // A screenshot of the window for review, when FENDRIL_SCREENSHOT_DIR names a folder.
  void screenshot(Window& w, const std::string& name) {
    const char* dir = std::getenv("FENDRIL_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    w.settle(300ms);
    // The window's X identifier is what the import command takes to capture this window and not
    // the whole screen.
    const std::string id = w.ui.call({"winfo", "id", "."});
    const std::string command = "import -window " + id + " '" + (fs::path(dir) / (name + ".png")).string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }

  test_support::TempDir tmp_;
};

TEST_P(WindowFtp, TestsTheConnectionThenPublishesTheSite) {
  // The server's root is "remote", so the workbook's "/www" is this folder.
  fs::create_directories(tmp_ / "remote" / "www");
  // The server starts before the workbook is written because the system picks its port, which then
  // goes into ftp_port.
  ftp_test::FtpServer server(tmp_ / "remote", server_options());
  const fs::path excel = tmp_ / "catalogue.xlsx";
  cli_test::write_workbook(
      excel, {{cli_test::isbn13(1), "premier-livre", "Premier livre"}, {cli_test::isbn13(2), "second-livre", "Second"}},
      {{"ftp_host", "127.0.0.1"},
       {"ftp_port", std::to_string(server.port())},
       {"ftp_user", server.options().user},
       {"ftp_password", server.options().password},
       {"ftp_remote_dir", "/www"},
       {"ftp_tls", GetParam().tls ? "oui" : "non"}});
  Window w(trusted());
  w.app->var_excel.set(excel.string());
  w.app->var_out.set((tmp_ / "site").string());
  w.app->var_start_server.set(false);
  // The workbook is read a short while after its path last changed, so the FTP button becomes
  // usable only after this wait.
  w.settle(600ms);
  ASSERT_EQ(w.widget_state(w.app->btn_ftp_test), "normal");
  EXPECT_EQ(w.label_text(w.app->lbl_ftp_status), "(FTP configuré – non testé)");
  screenshot(w, std::string("avant-") + GetParam().name);

  w.app->test_ftp();
  // test_ftp() returns while the test is still under way, so the waiting state can be checked
  // before the event loop is pumped. The button returning to normal marks the end, and the label
  // and light are read after that.
  EXPECT_EQ(w.widget_state(w.app->btn_ftp_test), "disabled");
  EXPECT_EQ(w.label_text(w.app->lbl_ftp_status), "(Test FTP en cours…)");
  ASSERT_TRUE(w.pump_until([&] { return w.widget_state(w.app->btn_ftp_test) == "normal"; }));
  EXPECT_EQ(w.label_text(w.app->lbl_ftp_status), std::string("(OK) ") + GetParam().test_message);
  EXPECT_EQ(w.ui.call({w.app->lbl_ftp_light, "cget", "-foreground"}), "green");

  w.app->var_publish_ftp.set(true);
  w.build();
  // rfind with position 0 checks that the status begins with this text. Publishing follows the
  // build, and the status and log are printed if it does not finish within 30 seconds.
  ASSERT_TRUE(w.pump_until([&] { return w.app->var_status.get().rfind("FTP terminé", 0) == 0; }, 30s))
      << w.app->var_status.get() << "\n"
      << w.log_text();
  EXPECT_THAT(w.app->var_status.get(), HasSubstr("  ignorés=0  erreurs=0"));
  EXPECT_DOUBLE_EQ(w.app->var_prog.get(), 100.0);
  EXPECT_THAT(w.log_text(), HasSubstr("FTP      : oui"));
  EXPECT_THAT(w.log_text(), HasSubstr("FTP -> /www"));
  // Comparing contents, not mere presence, shows that the page arrived whole.
  EXPECT_EQ(test_support::read_file(tmp_ / "remote" / "www" / "index.html"),
            test_support::read_file(tmp_ / "site" / "index.html"));
  EXPECT_TRUE(fs::exists(tmp_ / "remote" / "www" / "livres" / "premier-livre.html"));
  // The output folder is new and the books raise no alert, so no question is expected.
  EXPECT_TRUE(w.dialogs.calls().empty());
  screenshot(w, std::string("apres-") + GetParam().name);
}

TEST_P(WindowFtp, AWrongPasswordIsShownInRed) {
  fs::create_directories(tmp_ / "remote");
  ftp_test::FtpServer server(tmp_ / "remote", server_options());
  const fs::path excel = tmp_ / "catalogue.xlsx";
  cli_test::write_workbook(excel, {{cli_test::isbn13(1), "premier-livre", "Premier livre"}},
                           {{"ftp_host", "127.0.0.1"},
                            {"ftp_port", std::to_string(server.port())},
                            {"ftp_user", server.options().user},
                            {"ftp_password", "Faux-mot-7"},
                            {"ftp_remote_dir", "/"}});
  Window w(trusted());
  w.app->var_excel.set(excel.string());
  w.settle(600ms);
  w.app->test_ftp();
  ASSERT_TRUE(w.pump_until([&] { return w.widget_state(w.app->btn_ftp_test) == "normal"; }));
  EXPECT_THAT(w.label_text(w.app->lbl_ftp_status), HasSubstr("(KO) "));
  // The error text shown to the user must not repeat the password that was tried.
  EXPECT_THAT(w.label_text(w.app->lbl_ftp_status), Not(HasSubstr("Faux-mot-7")));
  EXPECT_EQ(w.ui.call({w.app->lbl_ftp_light, "cget", "-foreground"}), "red");
}

// The last argument names the cases "ftp" and "ftps" instead of 0 and 1. GoogleTest needs these
// names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Modes, WindowFtp,
                         ::testing::Values(Mode{"ftp", false, "Connexion FTP OK"},
                                           Mode{"ftps", true, "Connexion FTPS (TLS explicite) OK"}),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

}  // namespace
