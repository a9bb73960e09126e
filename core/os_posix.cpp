// POSIX implementation of core/os.h (Linux).
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <stdio.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "core/os.h"

namespace fs = std::filesystem;

namespace core::os {

namespace {

// Reads errno at once, so call it before anything else can overwrite it. The generic category lets
// the result be compared with std::errc values.
std::error_code last_error() { return {errno, std::generic_category()}; }

// A variable set to an empty text counts as unset, so an empty HOME falls through to the password
// database.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

bool exchange_paths(const fs::path& a, const fs::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
  const int err = errno;
  // These codes mean that the kernel or the file system does not offer the exchange. Others, such
  // as a missing entry, are real failures and are thrown.
  if (err == ENOSYS || err == EINVAL || err == ENOTSUP) return false;
  throw fs::filesystem_error("échange des dossiers", a, b, std::error_code(err, std::generic_category()));
}

void replace_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw fs::filesystem_error("remplacement", from, to, last_error());
}

void write_file_synced(const fs::path& path, std::string_view content) {
  // Close-on-exec keeps the descriptor out of programs started meanwhile. The mode 0666 is
  // narrowed by the process's umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw fs::filesystem_error("écriture", path, last_error());
  const char* data = content.data();
  std::size_t left = content.size();
  // write may take fewer bytes than offered: if 4 of 10 go through, data moves on by 4 and left
  // becomes 6. Empty content skips the loop and leaves an empty file.
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may change errno.
      const std::error_code ec = last_error();
      ::close(fd);
      throw fs::filesystem_error("écriture", path, ec);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // This flushes the file's own data; the folder entry that names it is flushed separately by
  // sync_folder.
  if (::fsync(fd) != 0) {
    const std::error_code ec = last_error();
    ::close(fd);
    throw fs::filesystem_error("écriture sur le disque", path, ec);
  }
  // close can still report a write error, so its result counts as well.
  if (::close(fd) != 0) throw fs::filesystem_error("écriture", path, last_error());
}

void sync_folder(const fs::path& folder) {
  // An empty path, as parent_path() gives for a bare file name, stands for the current folder.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw fs::filesystem_error("écriture sur le disque", folder, last_error());
  const int rc = ::fsync(fd);
  // Read before close can overwrite it, and used only when rc reports a failure.
  const std::error_code ec = last_error();
  ::close(fd);
  // EINVAL is tolerated because some file systems cannot sync a folder at all.
  if (rc != 0 && ec != std::errc::invalid_argument) throw fs::filesystem_error("écriture sur le disque", folder, ec);
}

bool is_writable(const fs::path& path) { return ::access(path.c_str(), W_OK) == 0; }

bool is_terminal(Stream stream) {
  const int fd = stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO;
  const auto term = environment("TERM");
  // An unset TERM is an empty optional, which differs from "dumb", so isatty alone decides then.
  return ::isatty(fd) && term != "dumb";
}

std::tm local_time(std::time_t when) {
  std::tm tm{};
  ::localtime_r(&when, &tm);
  return tm;
}

std::optional<fs::path> module_path(const void* address) {
  std::error_code ec;
  Dl_info info{};
  if (::dladdr(address, &info) && info.dli_fname && *info.dli_fname) {
    // The loader may give a relative name or a link; canonical resolves it. If that fails, the
    // running program's file is used instead.
    fs::path module = fs::canonical(info.dli_fname, ec);
    if (!ec) return module;
  }
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

long process_id() { return static_cast<long>(::getpid()); }

std::optional<fs::path> home_folder() {
  if (auto home = environment("HOME")) return fs::path(*home);
  // getpwuid_r stores the entry's texts in this buffer, so the path is built from pw_dir before
  // the buffer goes away.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return fs::path(found->pw_dir);
  return std::nullopt;
}

std::optional<fs::path> cache_folder() {
  if (auto cache = environment("XDG_CACHE_HOME")) return fs::path(*cache);
  if (auto home = home_folder()) return *home / ".cache";
  return std::nullopt;
}

// Forks twice so that the handler is not our child, and learns through a pipe whether exec worked.
// The write end is close-on-exec: a successful exec closes it and the parent reads 0 bytes, while
// a failed one sends its errno first.
bool open_with_desktop(const std::string& url_or_path) {
  // Everything the children need is prepared before fork: after it only async-signal-safe calls.
  std::string program = "xdg-open";
  std::vector<char*> argv{program.data(), const_cast<char*>(url_or_path.c_str()), nullptr};
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t middle = ::fork();
  if (middle < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (middle == 0) {
    // The middle child starts the handler in a session of its own and leaves at once, so the
    // handler is adopted by init and never waits on us as a zombie.
    ::close(report[0]);
    ::setsid();
    // Forking after setsid puts the handler in the new session without making it the session
    // leader.
    const pid_t handler = ::fork();
    if (handler == 0) {
      // Input and output go to /dev/null; standard error stays the caller's.
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
      }
      ::execvp(argv[0], argv.data());
      const int err = errno;
      (void)!::write(report[1], &err, sizeof err);
      ::_exit(127);
    }
    ::_exit(handler < 0 ? 1 : 0);
  }
  ::close(report[1]);
  int status = 0;
  // The middle child exits right after its fork, so this wait is short and leaves no zombie.
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int exec_error = 0;
  ssize_t got;
  // Our own write end had to be closed first, or this read would never see the end of the pipe.
  while ((got = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  // The middle child must have forked the handler and no exec error may have arrived.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

int free_tcp_port(const std::string& host) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 asks the system to choose; getsockname then writes the chosen port back into addr.
  addr.sin_port = 0;
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
    throw std::system_error(std::make_error_code(std::errc::invalid_argument), host);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(last_error(), host);
  socklen_t len = sizeof addr;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  const std::error_code error = last_error();
  ::close(fd);
  if (!ok) throw std::system_error(error, host);
  return ntohs(addr.sin_port);
}

bool is_ipv4_loopback(const std::string& host) {
  in_addr address{};
  return ::inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

void allow_address_reuse(int socket_handle) {
  const int yes = 1;
  ::setsockopt(socket_handle, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::optional<FileLock> FileLock::try_acquire(const fs::path& lock_file) {
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw fs::filesystem_error("ouverture du verrou", lock_file, last_error());
  // The lock belongs to this open of the file, so a second attempt within the same process is
  // refused too. LOCK_NB returns at once instead of waiting.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock(fd);
  const std::error_code error = last_error();
  ::close(fd);
  if (error == std::errc::resource_unavailable_try_again || error == std::errc::operation_would_block)
    return std::nullopt;
  throw fs::filesystem_error("verrouillage", lock_file, error);
}

// The source is set to -1 so that its destructor does not close the descriptor and release the
// lock.
FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

namespace {

// The mutex guards paths and next. requested is atomic so that it can be read without the lock,
// even while the clean-up holds it.
struct InterruptCleanup {
  std::atomic<bool> requested{false};
  std::mutex mutex;
  std::map<std::uint64_t, fs::path> paths;
  std::uint64_t next = 1;
  int pipe_fds[2] = {-1, -1};
};

InterruptCleanup& interrupt_cleanup() {
  static InterruptCleanup* state = new InterruptCleanup();  // never destroyed: the watcher may outlive main
  return *state;
}

void on_interrupt(int signal_number) {
  // The handler may run between a failed call and the check of its errno, so errno is put back
  // afterwards.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] ssize_t n = ::write(interrupt_cleanup().pipe_fds[1], &byte, 1);
  errno = saved;
}

// The signal handler only writes to a pipe; this thread does the removal, which a handler may not.
void watch_interrupts() {
  InterruptCleanup& state = interrupt_cleanup();
  unsigned char byte = 0;
  while (::read(state.pipe_fds[0], &byte, 1) != 1)
    if (errno != EINTR) return;
  // Set before waiting for the mutex, so that writers can see the request while a deferred step is
  // still finishing.
  state.requested = true;
  // Held until the process exits: once removal starts, no path can be registered or forgotten.
  std::lock_guard lock(state.mutex);
  // The build stops writing once it sees the request, but a file may be under way: try again until the
  // folders stay gone; what a stuck writer still leaves is a stale sibling that the next build removes.
  for (int attempt = 0; attempt < 50; ++attempt) {
    bool left = false;
    for (const auto& [id, path] : state.paths) {
      std::error_code ec;
      fs::remove_all(path, ec);
      // symlink_status does not follow links, so a dangling link still counts as left.
      left = left || fs::exists(fs::symlink_status(path, ec));
    }
    if (!left) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::_exit(128 + byte);
}

}  // namespace

void install_interrupt_cleanup() {
  static std::once_flag once;
  // If the pipe cannot be made, the exception leaves the flag unset and a later call tries again.
  std::call_once(once, [] {
    InterruptCleanup& state = interrupt_cleanup();
    if (::pipe2(state.pipe_fds, O_CLOEXEC) != 0) throw std::system_error(last_error(), "pipe");
    // The pipe exists before the thread reads it, and both are ready before the first handler is
    // installed.
    std::thread(watch_interrupts).detach();
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls are resumed where the system allows it, so ordinary code can go on
    // until the clean-up ends the process.
    action.sa_flags = SA_RESTART;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
  });
}

bool interrupt_requested() { return interrupt_cleanup().requested; }

std::uint64_t remove_on_interrupt(const fs::path& path) {
  InterruptCleanup& state = interrupt_cleanup();
  std::lock_guard lock(state.mutex);
  state.paths.emplace(state.next, path);
  return state.next++;
}

void forget_on_interrupt(std::uint64_t id) {
  InterruptCleanup& state = interrupt_cleanup();
  std::lock_guard lock(state.mutex);
  // An unknown or already forgotten number changes nothing.
  state.paths.erase(id);
}

// The caller owns the returned lock. The mutex is not recursive, so the same thread must not
// register or forget a path while holding it.
std::unique_lock<std::mutex> defer_interrupts() { return std::unique_lock(interrupt_cleanup().mutex); }

}  // namespace core::os
