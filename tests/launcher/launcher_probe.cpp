// The application library of the test launcher: writes what it received to $PROBE_REPORT (JSON), then
// behaves as $PROBE_MODE asks and returns $PROBE_EXIT_CODE.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "launcher/application_entry.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// An unset variable and an empty one look the same here, which is enough for the settings.
// optional_environment keeps them apart, so that the report can show a removed variable as null.
std::string environment_text(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

nlohmann::json optional_environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? nlohmann::json(value) : nlohmann::json(nullptr);
}

// A file that cannot be opened gives an empty text, so a support file missing from the folder
// shows up in the report instead of stopping the probe.
std::string file_text(const fs::path& path) {
  std::ifstream input(path, std::ios::binary);
  std::ostringstream text;
  text << input.rdbuf();
  return text.str();
}

// Written whole under a temporary name, so a test that polls for it never reads half of it.
void write_report(const fs::path& path, const nlohmann::json& report) {
  const fs::path partial = path.string() + ".partial";
  std::ofstream(partial) << report.dump(2);
  fs::rename(partial, path);
}

const fs::path SUPPORT_FILE = "data/probe support.txt";

// Where a waiting probe notes the signal that ended it (async-signal-safe calls only).
char signal_note[4096];

// A handler receives nothing but the number, so the path waits in signal_note. The number is
// written as two digits: SIGINT gives 02, SIGTERM 15, and the test reads both with stoi.
void note_signal_and_exit(int signal_number) {
  int fd = ::open(signal_note, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char digits[2] = {static_cast<char>('0' + signal_number / 10), static_cast<char>('0' + signal_number % 10)};
  if (fd >= 0) {
    ssize_t ignored = ::write(fd, digits, sizeof digits);
    (void)ignored;
    ::close(fd);
  }
  ::_exit(0);
}

// Starts the same program again from inside the application, as a user action might.
int relaunch(const launcher::ApplicationContext& application, const std::string& report) {
  ::setenv("PROBE_REPORT", report.c_str(), 1);
  ::setenv("PROBE_MODE", "", 1);
  // arguments[0] has to be a path, because posix_spawn does not search PATH. PROBE_MODE was
  // overwritten above, or the second probe would relaunch in turn without end.
  std::vector<char*> argv{const_cast<char*>(application.arguments[0].c_str()), const_cast<char*>("inner"), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_probe(const launcher::ApplicationContext& application) {
  nlohmann::json report;
  report["arguments"] = application.arguments;
  report["library_path"] = application.library_path.string();
  report["program_dir"] = application.program_dir;
  report["original_argv0"] = application.original_argv0;
  report["directory_variable_after"] = optional_environment("TORVAK_ONEFILE_DIRECTORY");
  report["argv0_variable_after"] = optional_environment("TORVAK_ORIGINAL_ARGV0");
  report["parent_variable"] = optional_environment("TORVAK_ONEFILE_PARENT");
  report["working_folder"] = fs::current_path().string();
  report["pid"] = ::getpid();
  report["support_file"] = file_text(application.support_dir / SUPPORT_FILE);

  const std::string mode = environment_text("PROBE_MODE");
  const fs::path report_path = environment_text("PROBE_REPORT");
  if (mode == "relaunch") {
    // support_file was read above, so this report keeps the original text while the second probe,
    // sharing the folder, reports the changed one.
    std::ofstream(application.support_dir / SUPPORT_FILE) << "changed by the first run";
    report["relaunch_exit_code"] = relaunch(application, report_path.string() + ".inner");
  }
  if (mode == "wait") {
    std::snprintf(signal_note, sizeof signal_note, "%s.signal", report_path.c_str());
    for (int signal_number : {SIGINT, SIGTERM}) ::signal(signal_number, note_signal_and_exit);
  }
  if (mode == "ignore-signals")
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal_number, SIG_IGN);
  // The test takes this file as the sign that the probe is ready, so the handlers and the relaunch
  // result have to be in place before it.
  write_report(report_path, report);

  if (mode == "wait" || mode == "ignore-signals") std::this_thread::sleep_for(std::chrono::seconds(60));
  if (mode == "kill-self") ::raise(SIGKILL);
  // The whole int is returned, so 256 and -1 are not cut here. An unset variable gives 0.
  return std::atoi(environment_text("PROBE_EXIT_CODE").c_str());
}

}  // namespace

std::int32_t run_code(std::int32_t argc, char16_t** argv, const char16_t* library_path) {
  return launcher::run_application(argc, argv, library_path, run_probe);
}
