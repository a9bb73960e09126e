/*
 * Runs a window program as a child process and talks to it by starting a short-lived tclsh for
 * each script sent. Both kinds of child go through spawn_with_streams and wait_for_exit, with
 * their output kept in files under the work folder. A pid_ of -1 means that the program has
 * already been reaped.
 */
#include "tests/support/window_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "tests/support/test_support.h"

extern char** environ;

namespace test_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t spawn_with_streams(const std::vector<std::string>& words, const fs::path& out, const fs::path& err,
                         const std::vector<std::string>& extra_env) {
  // The extra variables come first, so a lookup that takes the first match finds the new TMPDIR
  // before an inherited one.
  std::vector<std::string> env_text(extra_env);
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy(words);
  std::vector<char*> argv;
  for (auto& w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) throw std::runtime_error("cannot start " + words[0]);
  return pid;
}

std::optional<int> wait_for_exit(pid_t pid, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The check runs before the deadline test, so a limit of 0s still polls once.
  do {
    int raw = 0;
    // A child ended by SIGTERM (15) gives 143. This call reaps the child, so its pid must not be
    // waited for again.
    if (waitpid(pid, &raw, WNOHANG) == pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

WindowProgram::WindowProgram(fs::path program, std::string app_name, fs::path work_dir)
    : app_(std::move(app_name)), work_(std::move(work_dir)) {
  // This also creates work_, where the spawn opens the stream files.
  fs::create_directories(temp_dir());
  pid_ =
      spawn_with_streams({program.string()}, work_ / "out.txt", work_ / "err.txt", {"TMPDIR=" + temp_dir().string()});
}

WindowProgram::~WindowProgram() {
  if (pid_ > 0 && !wait_for_exit(pid_, 0s)) {
    kill(pid_, SIGTERM);
    wait_for_exit(pid_, 10s);
  }
}

bool WindowProgram::wait_until_answering(std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The limit is tested between sends, and one send may itself wait up to 60 seconds.
  while (!send("wm title .")) {
    if (std::chrono::steady_clock::now() > deadline || pid_ < 0) return false;
    if (auto code = wait_for_exit(pid_, 0s)) {
      // The child is reaped, so the destructor must neither wait for this pid nor signal it.
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

std::optional<std::string> WindowProgram::send(const std::string& script) {
  // Each send truncates both files, so last_send_error tells only of the latest one.
  const fs::path out = work_ / "send.out", err = work_ / "send.err";
  pid_t pid = spawn_with_streams({"tclsh8.6", SEND_SCRIPT, app_, script}, out, err);
  auto status = wait_for_exit(pid, 60s);
  if (!status || *status != 0) return std::nullopt;
  return read_file(out);
}

std::optional<int> WindowProgram::wait_exit(std::chrono::seconds limit) {
  if (pid_ < 0) return std::nullopt;
  auto code = wait_for_exit(pid_, limit);
  if (code) pid_ = -1;
  return code;
}

std::string WindowProgram::out() const { return read_file(work_ / "out.txt"); }
std::string WindowProgram::err() const { return read_file(work_ / "err.txt"); }
std::string WindowProgram::last_send_error() const { return read_file(work_ / "send.err"); }

}  // namespace test_support
