#pragma once
// A delivered window program run by a test and driven from another interpreter through Tk's send.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// Starts words[0] (found on PATH when it has no "/") with the current environment plus extra_env,
// standard input from /dev/null and both output streams into files; throws std::runtime_error.
pid_t spawn_with_streams(const std::vector<std::string>& words, const std::filesystem::path& out,
                         const std::filesystem::path& err, const std::vector<std::string>& extra_env = {});
// The status of a child that ends within `limit` (a guard against a hang, not a timing check), or
// nullopt when it is still running. 128 + signal for a child ended by a signal.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::seconds limit);

class WindowProgram {
 public:
  // Starts `program` whose `tk appname` is app_name, with work_dir/tmp as its temporary folder and
  // its streams in work_dir/out.txt and err.txt.
  WindowProgram(std::filesystem::path program, std::string app_name, std::filesystem::path work_dir);
  // Ends a program still running (SIGTERM).
  ~WindowProgram();
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;

  // True once the window answers a send; false when the program ended or `limit` passed.
  bool wait_until_answering(std::chrono::seconds limit);
  // The result of `script` run in the program, or nullopt when send fails.
  std::optional<std::string> send(const std::string& script);
  std::optional<int> wait_exit(std::chrono::seconds limit);

  std::filesystem::path temp_dir() const { return work_ / "tmp"; }
  std::string out() const;
  std::string err() const;
  std::string last_send_error() const;

 private:
  std::string app_;
  std::filesystem::path work_;
  pid_t pid_ = -1;
};

}  // namespace test_support
