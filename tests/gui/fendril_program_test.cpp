// FENDRIL as a user starts it: the launcher unpacks the library and Tk's scripts, the window opens,
// and another interpreter drives it through Tk's send to build the demo workbook.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "tests/cli/cli_support.h"
#include "tests/support/test_support.h"
#include "tests/support/window_program.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

namespace {

TEST(FendrilProgram, OpensTheWindowBuildsTheDemoWorkbookAndLeavesNoTemporaryFolder) {
  test_support::TempDir tmp;
  const pid_t maker =
      test_support::spawn_with_streams({DEMO_WORKBOOK, (tmp / "demo").string()}, tmp / "demo.out", tmp / "demo.err");
  ASSERT_EQ(test_support::wait_for_exit(maker, 120s), 0) << test_support::read_file(tmp / "demo.err");
  const fs::path excel = tmp / "demo" / "catalogue-demo.xlsx";
  ASSERT_TRUE(fs::exists(excel));

  test_support::WindowProgram program(FENDRIL_PROGRAM, "FENDRIL", tmp / "run");
  ASSERT_TRUE(program.wait_until_answering(60s)) << program.err();
  EXPECT_EQ(program.send("wm title ."), "Générateur de site statique (Excel → HTML)");
  EXPECT_EQ(program.send("tk appname"), "FENDRIL");
  // The launcher unpacked the library into a temporary folder of its own.
  EXPECT_FALSE(fs::is_empty(program.temp_dir()));

  auto set_field = [&](const std::string& entry, const std::string& value) {
    ASSERT_TRUE(program.send("set [" + entry + " cget -textvariable] {" + value + "}")) << program.last_send_error();
  };
  set_field(".excel.entry", excel.string());
  set_field(".out.entry", (tmp / "site").string());
  ASSERT_TRUE(program.send("set [.server.start cget -variable] 0"));
  // The generation asks its questions in message boxes: start it after send has returned.
  ASSERT_TRUE(program.send("after 0 {.actions.run invoke}"));

  const auto deadline = std::chrono::steady_clock::now() + 300s;
  std::string log;
  while (true) {
    log = program.send(".log.txt get 1.0 end").value_or("");
    if (log.find("✅ Terminé.") != std::string::npos || log.find("❌") != std::string::npos) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << log;
    // Any question about alerts is answered yes, as a user who wants the site would.
    program.send("if {[winfo exists .__tk__messagebox.yes]} {.__tk__messagebox.yes invoke}");
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_THAT(log, HasSubstr("✅ Terminé."));
  EXPECT_THAT(log, Not(HasSubstr("❌")));
  for (const char* page : {"index.html", "catalogue.html", "catalogue.json", "validation.csv", "sitemap.xml"})
    EXPECT_TRUE(fs::exists(tmp / "site" / page)) << page;
  while (program.send(".actions.run cget -state") != "normal") std::this_thread::sleep_for(100ms);

  // Closing the window ends the program, and the launcher removes its folder.
  program.send("after 0 {eval [wm protocol . WM_DELETE_WINDOW]}");
  const auto code = program.wait_exit(60s);
  ASSERT_TRUE(code.has_value()) << "closing the window ends the program";
  EXPECT_EQ(*code, 0) << program.err();
  EXPECT_TRUE(fs::is_empty(program.temp_dir())) << "the temporary folder is removed";
  EXPECT_THAT(program.err(), Not(HasSubstr("onefile_")));
}

TEST(FendrilProgram, NamesItselfInHelpAndVersion) {
  test_support::TempDir tmp;
  for (const auto& [option, expected] :
       {std::pair{"--version", "FENDRIL 1.0.0\n"}, std::pair{"--help", "usage : FENDRIL "}}) {
    const pid_t pid = test_support::spawn_with_streams({FENDRIL_PROGRAM, option}, tmp / "out.txt", tmp / "err.txt",
                                                       {"TMPDIR=" + tmp.path().string()});
    ASSERT_EQ(test_support::wait_for_exit(pid, 60s), 0) << option;
    EXPECT_EQ(test_support::read_file(tmp / "out.txt").rfind(expected, 0), 0u) << option;
  }
}

}  // namespace
