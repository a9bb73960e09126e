#pragma once
// The launcher's window on the operating system: everything it needs from the system goes through here,
// so a Windows build replaces only platform_posix.cpp. Paths and texts are UTF-8 at this boundary.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace launcher::platform {

// What a failed system call left behind: its code and the system's text for it.
struct SystemError {
  long code = 0;
  std::string text;
};
SystemError last_system_error();
SystemError system_error(int code);

// Environment of this process.
std::optional<std::string> get_environment(const std::string& name);
void set_environment(const std::string& name, const std::string& value);
void unset_environment(const std::string& name);

// Folders that the path templates name.
std::string temporary_folder();                  // $TMPDIR, else /tmp
std::optional<std::string> profile_folder();     // $HOME, else the password database
std::optional<std::string> cache_folder();       // $XDG_CACHE_HOME, else $HOME/.cache

long current_process_id();
std::optional<std::string> own_executable_path();               // fetched once
std::optional<std::string> process_executable_path(long pid);   // nullopt when it cannot be read
std::optional<std::string> normalised_path(const std::string& path);
std::optional<std::string> absolute_path(const std::string& path);

// 100 ns intervals since 1601-01-01 UTC, and a monotonic high-resolution counter.
std::uint64_t system_time_100ns();
std::uint64_t performance_counter();
void sleep_for(std::chrono::milliseconds duration);

enum class DirectoryResult { Created, AlreadyExists, Failed };
DirectoryResult make_directory(const std::string& path);  // mode 0700
bool is_directory(const std::string& path);               // links are not followed
// Removes the folder and everything in it; links are removed, never followed.
void remove_tree(const std::string& path);

// A file opened for writing, always created anew (an existing file is truncated).
class OutputFile {
 public:
  static std::optional<OutputFile> create(const std::string& path);
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  ~OutputFile();
  bool write(const void* data, std::size_t size);

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  int fd_;
};

// The child process: the own executable started again with an argument vector, the same environment,
// current folder and standard streams, and the signal mask this process had when it started.
struct ChildProcess {
  long pid = 0;
};
std::optional<ChildProcess> spawn_self(const std::vector<std::string>& arguments, SystemError& error);
// Waits without reaping, so that the process id cannot be reused while we still use it.
// Exit code of the child; 1 when it was killed by a signal or the wait failed.
int wait_for_exit(const ChildProcess& child);
// True when the child ended within the timeout.
bool wait_for_exit(const ChildProcess& child, std::chrono::milliseconds timeout);
void send_signal(const ChildProcess& child, int signal_number);
void terminate(const ChildProcess& child);

// Console events. Blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT (those not ignored at start) and runs
// `handler` on a thread of its own for each one that arrives; `from_process` is true when another
// process sent it (rather than the terminal, which also reaches the child). After the handler the
// signal takes its default action. Returns false when the thread cannot be started.
using SignalHandler = void (*)(int signal_number, bool from_process);
bool watch_console_signals(SignalHandler handler);

// Shared libraries.
void* load_library(const std::string& path, SystemError& error);
void* find_symbol(void* library, const char* name);

// Writes to the standard streams, unbuffered.
void write_standard_output(const std::string& text);
void write_standard_error(const std::string& text);
[[noreturn]] void exit_process(int code);

}  // namespace launcher::platform
