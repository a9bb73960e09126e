#pragma once
// A helper program (test server, reference command) run beside a test, ended with it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

class ChildProcess {
 public:
  // Starts argv[0] (a path) with the given arguments and the current environment, its
  // output streams sent to /dev/null when quiet; throws std::runtime_error when it cannot start.
  explicit ChildProcess(std::vector<std::string> argv, bool quiet = false);
  // Sends SIGTERM and waits.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // True once the program has ended on its own.
  bool exited();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace test_support
