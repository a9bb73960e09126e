/*
 * Checks the FTP status and the control states against real workbooks written into a temporary
 * folder, then the expansion of a leading tilde. No test here connects to a server: the states
 * come from the CONFIG sheet alone. The status texts are compared exactly, including the order in
 * which missing fields are named.
 */
#include "fendril/gui/ftp_check.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/os.h"
#include "tests/cli/cli_support.h"
#include "tests/support/test_support.h"

namespace fendril {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

const Settings FULL_FTP = {
    {"ftp_host", "ftp.example.org"}, {"ftp_user", "editeur"}, {"ftp_password", "secret"}, {"ftp_remote_dir", "/www"}};

// Works on its own copy and replaces the value of a key already present; an unknown key changes
// nothing.
Settings with(Settings base, const std::string& key, const std::string& value) {
  for (auto& [k, v] : base)
    if (k == key) v = value;
  return base;
}

TEST(FtpConfigStatus, NamesWhatIsMissing) {
  test_support::TempDir dir;
  struct Case {
    const char* label;
    Settings settings;
    FtpConfigStatus expected;
  };
  // The folder " .. " is trimmed and then loses its dots, so it counts as missing like an empty
  // one.
  const Case cases[] = {
      {"complete", FULL_FTP, {true, "ok"}},
      {"folder of dots only", with(FULL_FTP, "ftp_remote_dir", " .. "), {false, "champs manquants: ftp_remote_dir"}},
      {"blank host and password",
       with(with(FULL_FTP, "ftp_host", "   "), "ftp_password", ""),
       {false, "champs manquants: ftp_host, ftp_password"}},
      {"no FTP at all", {}, {false, "champs manquants: ftp_host, ftp_user, ftp_password, ftp_remote_dir"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto path = dir / ("wb" + std::to_string(++n) + ".xlsx");
    Settings settings;
    // An empty value is left out of the sheet, so the table covers both an absent key (password)
    // and one filled with spaces (host).
    for (const auto& [k, v] : c.settings)
      if (!v.empty()) settings.emplace_back(k, v);
    cli_test::write_workbook(path, {{cli_test::isbn13(1), "un-livre", "Un livre"}}, settings);
    EXPECT_EQ(ftp_config_status(path), c.expected) << c.label;
  }
  EXPECT_EQ(ftp_config_status(dir / "absent.xlsx"), (FtpConfigStatus{false, "classeur non sélectionné"}));
  // This file exists but cannot be opened as a workbook, which gives a different reason from the
  // absent file above.
  test_support::write_file(dir / "faux.xlsx", "pas un classeur");
  EXPECT_EQ(ftp_config_status(dir / "faux.xlsx"), (FtpConfigStatus{false, "onglet CONFIG illisible"}));
}

TEST(FtpControls, FollowTheWorkbookField) {
  test_support::TempDir dir;
  cli_test::write_workbook(dir / "ftp.xlsx", {{cli_test::isbn13(1), "un-livre", "Un livre"}}, FULL_FTP);
  // ftp_remote_dir is the one setting missing, enough to keep both controls off.
  cli_test::write_workbook(dir / "sans.xlsx", {{cli_test::isbn13(1), "un-livre", "Un livre"}},
                           {{"ftp_host", "h"}, {"ftp_user", "u"}, {"ftp_password", "p"}});
  EXPECT_EQ(ftp_controls_for("  "), (FtpControls{.status = "(FTP indisponible : classeur non sélectionné)"}));
  EXPECT_EQ(ftp_controls_for("  " + (dir / "ftp.xlsx").string() + " "),
            (FtpControls{true, true, "gray", "(FTP configuré – non testé)"}));
  EXPECT_EQ(ftp_controls_for((dir / "sans.xlsx").string()),
            (FtpControls{.status = "(FTP indisponible : champs manquants: ftp_remote_dir)"}));
  EXPECT_EQ(ftp_controls_for((dir / "absent.xlsx").string()),
            (FtpControls{.status = "(FTP indisponible : classeur non sélectionné)"}));
}

TEST(ExpandUser, OnlyALeadingTildeWord) {
  const auto home = core::os::home_folder();
  ASSERT_TRUE(home.has_value());
  EXPECT_EQ(expand_user("~"), *home);
  EXPECT_EQ(expand_user("~/site"), *home / "site");
  // "~autre" would name another user's home and is left as typed.
  EXPECT_EQ(expand_user("~autre/site"), std::filesystem::path("~autre/site"));
  EXPECT_EQ(expand_user("/a/~/b"), std::filesystem::path("/a/~/b"));
}

}  // namespace
}  // namespace fendril
