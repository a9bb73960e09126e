// Runs real launchers built around test libraries and checks what reached the application, the exit
// codes, the failure messages and the removal of the temporary folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <thread>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::read_file;
using test_support::TempDir;

// How a launcher process finished. A process either exits or dies from a signal, so wait() changes
// one of the two numbers and the other keeps its default: -1 for exit_code, 0 for signal_number.
struct Ended {
  int exit_code = -1;      // when it exited
  int signal_number = 0;   // when a signal ended it
  std::string output;
  std::string error;
};

// One launcher process: started by path with argv[0] as typed, in a given folder, with TMPDIR pointing
// into a scratch folder of its own and no launcher variable inherited from the test run.
class Launch {
 public:
  // All strings and pointer arrays are ready before fork, because the child may not allocate
  // memory before exec. Both output files lie in scratch and are truncated at each start, so
  // launches that share a scratch folder have to run one after the other, with wait() reading the
  // files in between.
  Launch(const fs::path& executable, std::vector<std::string> arguments, std::map<std::string, std::string> environment,
         const fs::path& scratch, std::optional<std::string> argv0 = std::nullopt, std::optional<fs::path> folder = std::nullopt)
      : scratch_(scratch) {
    std::vector<std::string> argv{argv0.value_or(executable.string())};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env;
    // rfind at position 0 can match only there, which makes it a prefix test. A PROBE_MODE or
    // TORVAK_ONEFILE_PARENT left in the surrounding shell would otherwise change the result.
    for (char** entry = environ; *entry; ++entry)
      if (std::string(*entry).rfind("TORVAK_", 0) != 0 && std::string(*entry).rfind("PROBE_", 0) != 0) env.emplace_back(*entry);
    for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
    // These pointers refer to the characters held by argv and env, so neither vector may change
    // from here to execve. Both arrays end with a null pointer, as execve demands.
    std::vector<char*> argv_pointers, env_pointers;
    for (auto& a : argv) argv_pointers.push_back(a.data());
    argv_pointers.push_back(nullptr);
    for (auto& e : env) env_pointers.push_back(e.data());
    env_pointers.push_back(nullptr);
    const std::string out_path = (scratch / "stdout").string(), err_path = (scratch / "stderr").string();
    pid_ = ::fork();
    if (pid_ == 0) {  // only async-signal-safe calls until exec
      // A failed chdir ends in 126 and a failed execve in 127, codes that no test here expects.
      // _exit skips the exit handlers and the buffered output that the child copied from the test
      // process.
      if (folder && ::chdir(folder->c_str()) != 0) ::_exit(126);
      int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execve(executable.c_str(), argv_pointers.data(), env_pointers.data());
      ::_exit(127);
    }
  }

  long pid() const { return pid_; }

  // Blocks until the process ends, and only then reads the two files, so their text is complete.
  // waitpid also reaps the process, which is why this is called once per Launch.
  Ended wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    Ended ended;
    if (WIFEXITED(status)) ended.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ended.signal_number = WTERMSIG(status);
    ended.output = read_file(scratch_ / "stdout");
    ended.error = read_file(scratch_ / "stderr");
    return ended;
  }

 private:
  fs::path scratch_;
  pid_t pid_ = -1;
};

json read_json(const fs::path& path) { return json::parse(read_file(path)); }

// Waits for the probe's report while the launcher runs; the launcher's end without it is a failure.
std::optional<json> report_when_written(const fs::path& path, long launcher_pid) {
  for (;;) {
    if (fs::exists(path)) return read_json(path);
    int status = 0;
    // With WNOHANG the result is 0 as long as the launcher runs. A different value ends the
    // polling; the launcher may then have been reaped here, so callers assert on the report before
    // they go on to Launch::wait.
    if (::waitpid(static_cast<pid_t>(launcher_pid), &status, WNOHANG) != 0) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Linux only, through /proc. An empty text means that no such process exists, and a zombie (Z) or
// dead (X) one counts as ended, since a killed probe can stay listed until its parent collects it.
bool process_running(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  if (text.empty()) return false;
  // In a line such as 1234 (name) S 1 the state letter stands two characters after the closing
  // parenthesis. Splitting at spaces would fail for a program name that contains one.
  auto state = text.find(") ");
  return state != std::string::npos && text[state + 2] != 'Z' && text[state + 2] != 'X';
}

std::vector<fs::path> leftovers(const fs::path& temp) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(temp)) found.push_back(entry.path());
  return found;
}

// GoogleTest makes a new fixture for each test, so each has its own folders. Reports and captured
// output go directly into scratch and TMPDIR points to temp below it; an empty temp therefore
// shows that the launcher removed what it unpacked.
class LauncherFlowTest : public ::testing::Test {
 protected:
  LauncherFlowTest() { fs::create_directories(temp); }

  // The two paths are written last and win over entries of the same name in extra.
  std::map<std::string, std::string> probe_environment(std::map<std::string, std::string> extra = {}) {
    extra["TMPDIR"] = temp.string();
    extra["PROBE_REPORT"] = report.string();
    return extra;
  }

  // Must stay the first member: temp and report are computed from it during construction.
  TempDir scratch;
  fs::path temp = scratch / "temp";
  fs::path report = scratch / "report.json";
  const fs::path probe = fs::canonical(PROBE_LAUNCHER);
};

// The arguments reach run_code as char16_t text, so the list mixes quotes, trailing backslashes
// and control characters with 𝄞 (U+1D11E), which needs two char16_t units.
TEST_F(LauncherFlowTest, ArgumentsReachTheApplicationUnchanged) {
  const std::vector<std::string> arguments = {
      "plain", "with space", "with \"quotes\" inside", "\"", "trailing\\", "/data/Mes Documents\\",
      "",      "tab\there",  "line\nfeed",              "--catalogue=Éditions Zelq 2024.xlsx",
      "école ünïcödé ✓ 𝄞",   "\\\\server\\share\\\"x\\\\"};
  Launch launch(probe, arguments, probe_environment({{"PROBE_EXIT_CODE", "0"}}), scratch.path(), "./launcher_probe",
                probe.parent_path());
  Ended ended = launch.wait();
  ASSERT_EQ(ended.exit_code, 0) << ended.output << ended.error;
  json got = read_json(report);

  std::vector<std::string> expected{probe.string()};  // argv[0] is the full path...
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(got["arguments"].get<std::vector<std::string>>(), expected);
  EXPECT_EQ(got["original_argv0"], "./launcher_probe");  // ...while the variable keeps what was typed
  EXPECT_EQ(got["program_dir"], probe.parent_path().string());
  EXPECT_EQ(got["working_folder"], probe.parent_path().string());
  // The application takes the two variables over: processes it starts do not see them.
  EXPECT_TRUE(got["directory_variable_after"].is_null());
  EXPECT_TRUE(got["argv0_variable_after"].is_null());
  EXPECT_EQ(got["parent_variable"], std::to_string(launch.pid()));

  const std::string library = got["library_path"];
  // The folder's path is escaped first, so that a dot in it matches only a dot; $& in the
  // replacement is the matched character. For pid 1234 the pattern accepts
  // onefile_1234_000042_AbC-_012345: six digits, then eleven characters.
  const std::regex folder_name(std::regex_replace(temp.string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                               "/onefile_" + std::to_string(launch.pid()) + "_[0-9]{6}_[A-Za-z0-9_-]{11}/liblauncher_probe_library\\.so");
  EXPECT_TRUE(std::regex_match(library, folder_name)) << library;
  EXPECT_EQ(got["support_file"], read_file(fs::path(PROBE_SOURCE_DIR) / "probe_support.txt"));
  EXPECT_TRUE(leftovers(temp).empty()) << "the temporary folder is removed after a normal end";
}

TEST_F(LauncherFlowTest, TheApplicationsExitCodeIsTheProgramsOne) {
  const std::vector<std::pair<std::map<std::string, std::string>, int>> cases = {
      {{{"PROBE_EXIT_CODE", "0"}}, 0},
      {{{"PROBE_EXIT_CODE", "3"}}, 3},
      {{{"PROBE_EXIT_CODE", "42"}}, 42},
      {{{"PROBE_EXIT_CODE", "255"}}, 255},
      {{{"PROBE_EXIT_CODE", "256"}}, 255},  // would read as success once cut to 8 bits
      {{{"PROBE_EXIT_CODE", "-1"}}, 255},
      {{{"PROBE_MODE", "kill-self"}}, 1},  // a child ended by a signal counts as 1
  };
  for (const auto& [environment, expected] : cases) {
    Ended ended = Launch(probe, {}, probe_environment(environment), scratch.path()).wait();
    EXPECT_EQ(ended.exit_code, expected) << environment.begin()->second << ended.error;
    EXPECT_TRUE(leftovers(temp).empty());
  }
}

// None of these values names a running parent launcher. The launcher must then drop the inherited
// random text and time as well, and publish its own pid to the application.
TEST_F(LauncherFlowTest, AStaleOrForeignParentVariableMakesANormalParent) {
  const std::vector<std::string> parents = {
      std::to_string(::getpid()),  // a running process, but not this program
      "2147483646",                // no such process
      "12abc", "-1", "",
  };
  for (const std::string& parent : parents) {
    fs::remove(report);
    Launch launch(probe, {}, probe_environment({{"TORVAK_ONEFILE_PARENT", parent}, {"TORVAK_ONEFILE_RANDOM", "STALE"},
                                                {"TORVAK_ONEFILE_TIME_US", "999999"}}),
                  scratch.path());
    Ended ended = launch.wait();
    ASSERT_EQ(ended.exit_code, 0) << parent << ended.output << ended.error;
    json got = read_json(report);
    EXPECT_EQ(got["parent_variable"], std::to_string(launch.pid())) << parent;
    const std::string library = got["library_path"];
    EXPECT_EQ(library.find("STALE"), std::string::npos) << library;
    EXPECT_EQ(library.find("_999999_"), std::string::npos) << library;
    EXPECT_TRUE(leftovers(temp).empty());
  }
}

// The chain is launcher, probe, second launcher, second probe. The second launcher inherits the
// parent variable from the probe, so the inner report must show the first launcher's pid and
// folder.
TEST_F(LauncherFlowTest, ALauncherStartedFromTheApplicationIsAChildOfTheOriginalParent) {
  Launch launch(probe, {}, probe_environment({{"PROBE_MODE", "relaunch"}}), scratch.path());
  Ended ended = launch.wait();
  ASSERT_EQ(ended.exit_code, 0) << ended.error;
  json outer = read_json(report);
  json inner = read_json(report.string() + ".inner");
  EXPECT_EQ(outer["relaunch_exit_code"], 0);
  EXPECT_EQ(inner["arguments"][1], "inner");
  EXPECT_EQ(inner["library_path"], outer["library_path"]);
  EXPECT_EQ(inner["parent_variable"], std::to_string(launch.pid()));
  // Nothing was unpacked again: the file the first run changed is still changed.
  EXPECT_EQ(inner["support_file"], "changed by the first run");
  EXPECT_TRUE(leftovers(temp).empty());
}

TEST_F(LauncherFlowTest, ASignalToTheParentEndsTheChildAndRemovesTheFolder) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    fs::remove(report);
    Launch launch(probe, {}, probe_environment({{"PROBE_MODE", "wait"}}), scratch.path());
    // The probe installs its handlers before it writes the report, so a signal sent once the
    // report is there cannot arrive too early.
    auto got = report_when_written(report, launch.pid());
    ASSERT_TRUE(got) << "the probe never started";
    const fs::path folder = fs::path(got->at("library_path").get<std::string>()).parent_path();
    ASSERT_TRUE(fs::is_directory(folder));
    ::kill(static_cast<pid_t>(launch.pid()), signal_number);
    Ended ended = launch.wait();
    EXPECT_EQ(ended.signal_number, signal_number) << "after the clean-up the signal takes its default action";
    // A signal sent to the parent alone is passed on to the child.
    EXPECT_EQ(std::stoi(read_file(report.string() + ".signal")), signal_number);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(process_running(got->at("pid").get<long>()));
  }
}

// The probe ignores SIGTERM and sleeps, so passing the signal on is not enough to end it. The
// launcher still has to finish by the signal it received itself, with the probe gone and the
// folder removed.
TEST_F(LauncherFlowTest, AChildThatIgnoresTheSignalIsTerminatedAfterItsGracePeriod) {
  Launch launch(probe, {}, probe_environment({{"PROBE_MODE", "ignore-signals"}}), scratch.path());
  auto got = report_when_written(report, launch.pid());
  ASSERT_TRUE(got) << "the probe never started";
  const fs::path folder = fs::path(got->at("library_path").get<std::string>()).parent_path();
  ::kill(static_cast<pid_t>(launch.pid()), SIGTERM);
  Ended ended = launch.wait();
  EXPECT_EQ(ended.signal_number, SIGTERM);
  EXPECT_FALSE(process_running(got->at("pid").get<long>()));
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(LauncherFlowTest, FailuresPrintTheirMessageAndCode) {
  struct Case {
    fs::path launcher;
    int exit_code;
    std::string output;
    std::string error_prefix;
  };
  const std::vector<Case> cases = {
      {TRUNCATED_LAUNCHER, 2, "Error, couldn't decode attached data.\n", ""},
      {NO_ENTRY_LAUNCHER, 2, "Error, DLL entry point not found.\n", ""},
      {NOT_A_LIBRARY_LAUNCHER, 2, "", "Error, load DLL. ([Error "},
  };
  for (const Case& c : cases) {
    Ended ended = Launch(c.launcher, {}, probe_environment(), scratch.path()).wait();
    EXPECT_EQ(ended.exit_code, c.exit_code) << c.launcher;
    EXPECT_EQ(ended.output, c.output) << c.launcher;
    // Only the beginning of standard error is compared, because the error number and text after
    // the prefix are not fixed here.
    EXPECT_EQ(ended.error.substr(0, c.error_prefix.size()), c.error_prefix) << c.launcher << ": " << ended.error;
    EXPECT_TRUE(leftovers(temp).empty()) << c.launcher << ": a failed start leaves nothing behind either";
  }
  // A temporary folder name that cannot fit its buffer ends the program at once, without a message.
  Ended overflow = Launch(probe, {}, {{"TMPDIR", "/" + std::string(5000, 't')}}, scratch.path()).wait();
  EXPECT_EQ(overflow.exit_code, 3);
  EXPECT_EQ(overflow.output + overflow.error, "");
}

}  // namespace
