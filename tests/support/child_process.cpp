/*
 * Starts a program with posix_spawn and keeps its pid until it is reaped, either by a poll in
 * exited or by the destructor, which ends it first.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>

extern char** environ;

namespace test_support {

ChildProcess::ChildProcess(std::vector<std::string> argv, bool quiet) {
  // The pointers borrow the strings of the by-value argv, which outlive the spawn call.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (quiet) {
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // The closing null is counted, so a size below 2 means argv was empty.
  const int rc = args.size() < 2 ? -1
                                 : ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + (argv.empty() ? std::string() : argv[0]));
}

ChildProcess::~ChildProcess() {
  if (reaped_) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

bool ChildProcess::exited() {
  if (reaped_) return true;
  int status = 0;
  // WNOHANG gives 0 while the program runs.
  reaped_ = ::waitpid(pid_, &status, WNOHANG) == pid_;
  return reaped_;
}

}  // namespace test_support
