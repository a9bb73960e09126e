// POSIX stand-ins for the system calls the launcher makes.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "launcher/platform.h"

// Handed to posix_spawn as it stands, so a variable changed through set_environment before the
// spawn reaches the child.
extern char** environ;

namespace launcher::platform {
namespace {

// These are candidates only: watch_console_signals leaves out the ones that are ignored when it
// runs.
constexpr int CONSOLE_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The signal mask at start, restored in the child.
sigset_t initial_signal_mask;
// Stays false until the mask has really been read; spawn_self then leaves the mask alone and the
// child inherits the caller's.
bool initial_signal_mask_saved = false;

// An empty variable counts as unset, so TMPDIR="" still leads to /tmp.
std::optional<std::string> non_empty_environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

// readlink adds no terminator and cuts a long target without an error. A result that fills the
// whole buffer may be cut short, so it counts as a failure.
std::optional<std::string> read_link(const std::string& link) {
  std::string target(PATH_MAX, '\0');
  ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
  target.resize(static_cast<std::size_t>(length));
  return target;
}

// Goes on after partial writes and interruptions. Any other failure drops the rest of the text,
// and the caller is not told.
void write_all(int fd, const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

std::uint64_t clock_100ns(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  // The division drops what is below 100 ns: 1 s and 250 ns give 10,000,002.
  return static_cast<std::uint64_t>(now.tv_sec) * 10'000'000u + static_cast<std::uint64_t>(now.tv_nsec) / 100u;
}

}  // namespace

SystemError system_error(int code) { return {code, std::strerror(code)}; }
// Reads errno, so call it right after the failed call, before anything else can change the value.
SystemError last_system_error() { return system_error(errno); }

// Unlike non_empty_environment, this tells a variable set to an empty text (an empty string) from
// one that is not set (nullopt).
std::optional<std::string> get_environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

void set_environment(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
void unset_environment(const std::string& name) { ::unsetenv(name.c_str()); }

std::string temporary_folder() { return non_empty_environment("TMPDIR").value_or("/tmp"); }

std::optional<std::string> profile_folder() {
  if (auto home = non_empty_environment("HOME")) return home;
  passwd entry{};
  passwd* found = nullptr;
  // The texts that entry points to live in this buffer, so the folder is copied into a string
  // before returning.
  std::string buffer(16384, '\0');
  // getpwuid_r also returns 0 when the user has no entry; only the null found shows that.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
      !*found->pw_dir)
    return std::nullopt;
  return std::string(found->pw_dir);
}

std::optional<std::string> cache_folder() {
  // A relative XDG_CACHE_HOME is passed over as if it were unset.
  if (auto cache = non_empty_environment("XDG_CACHE_HOME"); cache && cache->front() == '/') return cache;
  auto home = profile_folder();
  if (!home) return std::nullopt;
  while (home->size() > 1 && home->back() == '/') home->pop_back();
  // With trailing slashes gone, "/home/u//" gives "/home/u/.cache". The root folder keeps its
  // slash in the loop above and is replaced by an empty text here, giving "/.cache" and not
  // "//.cache".
  return (*home == "/" ? "" : *home) + "/.cache";
}

long current_process_id() { return static_cast<long>(::getpid()); }

std::optional<std::string> own_executable_path() {
  // Initialised by the first call, even with several threads; a failure is kept for later calls
  // too.
  static const std::optional<std::string> path = read_link("/proc/self/exe");
  return path;
}

std::optional<std::string> process_executable_path(long pid) {
  return read_link("/proc/" + std::to_string(pid) + "/exe");
}

// realpath follows links and needs the path to exist, otherwise the result is nullopt. It
// allocates the text with malloc, hence the free.
std::optional<std::string> normalised_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// Works on the text alone, so the path need not exist and links stay unresolved: in /x, "a/../b"
// gives "/x/b" whatever a is.
std::optional<std::string> absolute_path(const std::string& path) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  if (error) return std::nullopt;
  return absolute.lexically_normal().string();
}

std::uint64_t system_time_100ns() {
  // 369 years lie between 1601-01-01 and the Unix epoch.
  constexpr std::uint64_t EPOCH_DIFFERENCE = 11'644'473'600ull * 10'000'000ull;
  return clock_100ns(CLOCK_REALTIME) + EPOCH_DIFFERENCE;
}

std::uint64_t performance_counter() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Counts nanoseconds, not the 100 ns steps of system_time_100ns: 2 s and 5 ns give
  // 2,000,000,005.
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

void sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

DirectoryResult make_directory(const std::string& path) {
  // mkdir tests and creates in one step, so of several processes trying the same name just one
  // gets Created.
  if (::mkdir(path.c_str(), 0700) == 0) return DirectoryResult::Created;
  // EEXIST also arises when a file or a link has the name; is_directory tells these apart from a
  // real folder.
  return errno == EEXIST ? DirectoryResult::AlreadyExists : DirectoryResult::Failed;
}

bool is_directory(const std::string& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void remove_tree(const std::string& path) {
  std::error_code ignored;
  // Errors are dropped, so part of the tree may remain and the caller gets no sign of it.
  std::filesystem::remove_all(path, ignored);
}

std::optional<OutputFile> OutputFile::create(const std::string& path) {
  // O_CLOEXEC keeps the descriptor out of the child that spawn_self starts.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::nullopt;
  return OutputFile(fd);
}

// The -1 marks the source as empty, so only one of the two destructors closes the descriptor.
OutputFile::OutputFile(OutputFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

// On false, errno still holds the cause, ready for last_system_error. Part of the data may already
// be in the file.
bool OutputFile::write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    ssize_t written = ::write(fd_, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    // A write that takes nothing sets no error and would loop for ever, so it is reported as a
    // full disk.
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

std::optional<ChildProcess> spawn_self(const std::vector<std::string>& arguments, SystemError& error) {
  auto executable = own_executable_path();
  if (!executable) {
    error = system_error(ENOENT);
    return std::nullopt;
  }
  std::vector<char*> argv;
  // The pointers borrow from arguments, which must stay unchanged until posix_spawn returns.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (initial_signal_mask_saved) {
    posix_spawnattr_setsigmask(&attributes, &initial_signal_mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  }
  // Inherited "ignore SIGCHLD" would reap the child before we could read its exit code.
  ::signal(SIGCHLD, SIG_DFL);
  pid_t pid = 0;
  int result = ::posix_spawn(&pid, executable->c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns its error code instead of setting errno, so last_system_error would not do
  // here.
  if (result != 0) {
    error = system_error(result);
    return std::nullopt;
  }
  return ChildProcess{static_cast<long>(pid)};
}

int wait_for_exit(const ChildProcess& child) {
  siginfo_t info{};
  int result;
  do {
    result = ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT);
  } while (result != 0 && errno == EINTR);
  // For a killed child si_status would be the signal number, not an exit code, hence the test of
  // si_code first.
  if (result != 0 || info.si_code != CLD_EXITED) return 1;
  return info.si_status;
}

bool wait_for_exit(const ChildProcess& child, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Zeroed on each pass: with WNOHANG, waitid also succeeds while the child still runs, and only
    // a si_pid other than 0 shows that it ended.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return true;  // no such child any more
    }
    if (info.si_pid != 0) return true;
    // Tested after the look at the child, so a timeout of zero still polls once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void send_signal(const ChildProcess& child, int signal_number) { ::kill(static_cast<pid_t>(child.pid), signal_number); }
void terminate(const ChildProcess& child) { ::kill(static_cast<pid_t>(child.pid), SIGKILL); }

// Call it before other threads are started. The mask belongs to a thread and is inherited by those
// it starts; a thread that left these signals unblocked could receive them instead of the watcher.
bool watch_console_signals(SignalHandler handler) {
  sigset_t watched;
  sigemptyset(&watched);
  for (int signal_number : CONSOLE_SIGNALS) {
    struct sigaction current{};
    // A signal ignored at start (nohup, a background job) stays ignored, as it would without us.
    if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&watched, signal_number);
  }
  if (::pthread_sigmask(SIG_BLOCK, &watched, &initial_signal_mask) != 0) return false;
  initial_signal_mask_saved = true;
  try {
    // The new thread inherits the blocked mask, which sigwaitinfo relies on. It outlives this
    // function, so it captures copies.
    std::thread([watched, handler] {
      for (;;) {
        siginfo_t info{};
        int signal_number = ::sigwaitinfo(&watched, &info);
        if (signal_number < 0) continue;
        // A code of zero or below marks a signal sent by a process, as with kill; the kernel's
        // own, such as Ctrl+C at the terminal, are above zero.
        handler(signal_number, info.si_code <= 0);
        ::signal(signal_number, SIG_DFL);
        // The default action of all four signals ends the process. raise aims at the calling
        // thread, so unblocking the signal in this thread is enough, and the handler has to finish
        // its work before it returns.
        sigset_t just_this;
        sigemptyset(&just_this);
        sigaddset(&just_this, signal_number);
        ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
        ::raise(signal_number);
      }
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void* load_library(const std::string& path, SystemError& error) {
  // Clears any older error, so that a value found after dlopen comes from this call.
  errno = 0;
  // RTLD_NOW makes unresolved functions fail here, where they can be reported, and not at their
  // first call.
  void* library = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW);
  if (!library) {
    // dlopen does not always set errno; a file that is no loadable library counts as a format error.
    const int code = errno != 0 ? errno : ENOEXEC;
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* text = ::dlerror();
    error = {code, text ? text : std::strerror(code)};
  }
  return library;
}

void* find_symbol(void* library, const char* name) { return ::dlsym(library, name); }

void write_standard_output(const std::string& text) {
  // Text still held by stdio goes out first, which keeps the output in order with the direct write
  // that follows.
  std::fflush(stdout);
  write_all(STDOUT_FILENO, text);
}

void write_standard_error(const std::string& text) {
  std::fflush(stderr);
  write_all(STDERR_FILENO, text);
}

void exit_process(int code) {
  std::fflush(nullptr);
  std::exit(code);
}

}  // namespace launcher::platform
