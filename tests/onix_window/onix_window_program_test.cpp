// FENDRIL-ONIX as a user starts it: the launcher unpacks the window's library, schemas and scripts
// into a temporary folder, the window opens, and another interpreter drives it through Tk's send.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/test_support.h"
#include "tests/support/window_program.h"


namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* APP = "FENDRIL-ONIX";

// Programs run beside the test: started with their streams in files, waited for with a limit.
pid_t spawn(const std::vector<std::string>& words, const fs::path& out, const fs::path& err,
            const std::vector<std::string>& extra_env = {}) {
  return test_support::spawn_with_streams(words, out, err, extra_env);
}
std::optional<int> wait_for(pid_t pid, std::chrono::seconds limit) { return test_support::wait_for_exit(pid, limit); }

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    schemas_ = test_support::shared_path("onix-schemas");
    samples_ = test_support::shared_path("onix-samples");
    if (!schemas_ || !samples_) GTEST_SKIP() << "onix-schemas or onix-samples absent from FENDRIL_SHARED_DIR: skipped";
    fs::create_directory(tmp_ / "tmp");
  }
  void TearDown() override {
    if (pid_ > 0 && !wait_for(pid_, 0s)) {
      kill(pid_, SIGTERM);
      wait_for(pid_, 10s);
    }
  }

  // Starts the program with a temporary folder of its own, and waits until its window answers.
  void start() {
    pid_ = spawn({FENDRIL_ONIX}, tmp_ / "out.txt", tmp_ / "err.txt", {"TMPDIR=" + (tmp_ / "tmp").string()});
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!send("wm title .")) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << test_support::read_file(tmp_ / "err.txt");
      ASSERT_FALSE(wait_for(pid_, 0s).has_value()) << "the program ended: " << test_support::read_file(tmp_ / "err.txt");
      std::this_thread::sleep_for(100ms);
    }
  }
  // The result of `script` run in the program, or nullopt when send fails.
  std::optional<std::string> send(const std::string& script) {
    const fs::path out = tmp_ / "send.out", err = tmp_ / "send.err";
    pid_t pid = spawn({"tclsh8.6", SEND_SCRIPT, APP, script}, out, err);
    auto status = wait_for(pid, 60s);
    if (!status || *status != 0) return std::nullopt;
    return test_support::read_file(out);
  }
  std::string must_send(const std::string& script) {
    auto result = send(script);
    EXPECT_TRUE(result.has_value()) << script << ": " << test_support::read_file(tmp_ / "send.err");
    return result.value_or("");
  }
  // Sets the variable behind a widget's -textvariable or -variable.
  void set_field(const std::string& widget, const std::string& option, const std::string& value) {
    must_send("set [" + widget + " cget " + option + "] {" + value + "}");
  }
  std::string status() { return must_send(".bottom.status cget -text"); }
  void close_and_expect_clean_exit() {
    send("destroy .");  // the answer may be lost with the program
    auto code = wait_for(pid_, 60s);
    ASSERT_TRUE(code.has_value()) << "closing the window ends the program";
    EXPECT_EQ(*code, 0);
    pid_ = -1;
    EXPECT_TRUE(fs::is_empty(tmp_ / "tmp")) << "the temporary folder is removed";
    EXPECT_EQ(test_support::read_file(tmp_ / "out.txt"), "");
    // (a sanitizer build may add its own report)
    const std::string err = test_support::read_file(tmp_ / "err.txt");
    EXPECT_THAT(err, ::testing::Not(::testing::HasSubstr((tmp_ / "tmp").string()))) << "nothing printed about the temporary folder";
    EXPECT_THAT(err, ::testing::Not(::testing::HasSubstr("onefile_")));
    EXPECT_THAT(err, ::testing::Not(::testing::HasSubstr("FENDRIL-ONIX")));
  }

  std::optional<fs::path> schemas_, samples_;
  test_support::TempDir tmp_;
  pid_t pid_ = -1;
};

TEST_F(ProgramTest, ChecksARealSampleWithEveryCheckAndShowsItsRows) {
  start();
  EXPECT_EQ(must_send("wm title ."), "Validateur ONIX (kalvet)");
  EXPECT_EQ(must_send("tk appname"), APP);
  set_field(".top.path.entry", "-textvariable", (*samples_ / "oapen_metadata.xml").string());
  must_send(".top.options.schemas set xsd,rng,google");
  must_send(".top.actions.validate invoke");
  auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!status().starts_with("❌") && !status().starts_with("✅") && status() != "Erreur.") {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << status();
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_THAT(status(), ::testing::MatchesRegex("❌ [0-9]+ erreur\\(s\\) — 1 fichier\\(s\\)\\."));
  std::vector<std::string> codes;
  std::istringstream words(must_send("join [lmap i [.results.tree children {}] {.results.tree set $i code}]"));
  for (std::string code; words >> code;) codes.push_back(code);
  EXPECT_THAT(codes, ::testing::Contains("SCHEMASV"));
  EXPECT_THAT(codes, ::testing::Contains("RELAXNGV"));
  EXPECT_THAT(codes, ::testing::Contains("GOOGLE_ONIX_30"));
  EXPECT_EQ(must_send(".bottom.report.save cget -state"), "normal");
  EXPECT_EQ(must_send(".results.tree set [lindex [.results.tree children {}] 0] file"), "oapen_metadata.xml");
  close_and_expect_clean_exit();
}

TEST_F(ProgramTest, AnswersDuringALargeCheckAndClosesMidRun) {
  // About 60 MB made of a real sample's products.
  const std::string sample = test_support::read_file(*samples_ / "jonix_onix3_multiple.xml");
  const auto first = sample.find("<Product>"), last = sample.rfind("</ONIXMessage>");
  ASSERT_NE(first, std::string::npos);
  const std::string head = sample.substr(0, first), products = sample.substr(first, last - first);
  {
    std::ofstream out(tmp_ / "large.xml", std::ios::binary);
    out << head;
    for (std::size_t written = 0; written < 60u << 20; written += products.size()) out << products;
    out << "</ONIXMessage>\n";
  }
  start();
  set_field(".top.path.entry", "-textvariable", (tmp_ / "large.xml").string());
  must_send(".top.actions.validate invoke");
  // Every answer below comes while the worker checks the file.
  EXPECT_EQ(must_send(".top.actions.validate cget -state"), "disabled");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(must_send("expr {6 * 7}"), "42");
    EXPECT_EQ(status(), "Validation 1/1 : large.xml");
  }
  close_and_expect_clean_exit();
}

}  // namespace
