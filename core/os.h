#pragma once
// The applications' window on the operating system. Nothing else in the applications calls the
// system directly (the C++ standard library and our chosen libraries aside), so a Windows build
// replaces only os_posix.cpp. Paths and texts are UTF-8 here.
#include <ctime>
#include <filesystem>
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

}  // namespace core::os
