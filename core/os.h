#pragma once
// The applications' window on the operating system. Nothing else in the applications calls the
// system directly (the C++ standard library and our chosen libraries aside), so a Windows build
// replaces only os_posix.cpp. Paths and texts are UTF-8 here.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace core::os {

// Swaps two existing entries in one atomic step. False when the file system cannot do it (the
// caller then falls back to two renames); any other failure is thrown as filesystem_error.
bool exchange_paths(const std::filesystem::path& a, const std::filesystem::path& b);
// Renames `from` onto `to` in one step, replacing a file already there (same file system).
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Writes the bytes to a new or truncated file and flushes them to the disk before returning, so
// that a crash afterwards finds the whole file. Throws filesystem_error.
void write_file_synced(const std::filesystem::path& path, std::string_view content);
// Flushes a folder's entries (a rename just made in it) to the disk. Throws filesystem_error.
void sync_folder(const std::filesystem::path& folder);
// True when this process may create entries in the folder (or write the file) at `path`.
bool is_writable(const std::filesystem::path& path);

enum class Stream { Output, Error };
// A terminal that can show rewritten progress lines: a character device and TERM not "dumb".
bool is_terminal(Stream stream);

// The broken-down local time of `when` (now by default), in the user's time zone.
std::tm local_time(std::time_t when = std::time(nullptr));

// The file of the program or shared library that holds `address` (a function of that module),
// canonical; the running program's file when the system cannot tell, nothing when neither is known.
std::optional<std::filesystem::path> module_path(const void* address);
long process_id();

// The user's home folder ($HOME, else the password database) and cache folder ($XDG_CACHE_HOME,
// else the home's .cache); nothing when unknown.
std::optional<std::filesystem::path> home_folder();
std::optional<std::filesystem::path> cache_folder();

// Opens a URL or a local path with the desktop's handler, detached: the handler outlives us and
// this call does not wait for it. False when it could not be started.
bool open_with_desktop(const std::string& url_or_path);

// A TCP port free on the IPv4 address `host` right now (the system picks it); throws
// std::system_error when there is none or host is not an IPv4 address.
int free_tcp_port(const std::string& host);
// True when `host` is a dotted IPv4 address in 127.0.0.0/8.
bool is_ipv4_loopback(const std::string& host);
// Lets a listening socket take over an address left in TIME_WAIT, without letting two servers
// share one port.
void allow_address_reuse(int socket_handle);

// An exclusive lock on a lock file (created when missing), held until the object goes away or the
// process ends, however it ends (flock).
class FileLock {
 public:
  // Nothing when another process holds it; filesystem_error when the file cannot be opened.
  static std::optional<FileLock> try_acquire(const std::filesystem::path& lock_file);
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Interrupt clean-up (SIGINT, SIGTERM, SIGHUP): the registered paths are removed, whole trees, then the
// process ends with status 128 + the signal's number (130, 143, 129). Installing it twice does nothing.
void install_interrupt_cleanup();
// True once an interrupt arrived: long work stops writing (core::write_file refuses), so that the
// clean-up is not undone behind its back.
bool interrupt_requested();
// Registers a path to remove on interrupt; the returned number unregisters it.
std::uint64_t remove_on_interrupt(const std::filesystem::path& path);
void forget_on_interrupt(std::uint64_t id);
// While held, an interrupt waits before cleaning up: a step that moves registered paths (a swap of two
// folders) is never cut in the middle.
std::unique_lock<std::mutex> defer_interrupts();

}  // namespace core::os
