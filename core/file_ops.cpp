/*
 * Forwards the FileOps operations to the standard library, the copy and write helpers of core, and
 * the os layer. Nothing is kept between calls, which is why real_file_ops can share one object
 * among its callers.
 */
#include "core/file_ops.h"

#include "core/file_copy.h"
#include "core/files.h"
#include "core/os.h"

namespace core {

namespace fs = std::filesystem;

bool FileOps::exists(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  // A path with nothing there may also set ec, but that is an answer, not a failure; other errors,
  // such as a folder that may not be searched, are thrown.
  if (ec && status.type() != fs::file_type::not_found) throw fs::filesystem_error("état du fichier", path, ec);
  return fs::exists(status);
}

void FileOps::create_directories(const fs::path& path) { fs::create_directories(path); }

void FileOps::rename(const fs::path& from, const fs::path& to) { fs::rename(from, to); }

bool FileOps::exchange(const fs::path& a, const fs::path& b) { return os::exchange_paths(a, b); }

void FileOps::replace_file(const fs::path& from, const fs::path& to) { os::replace_file(from, to); }

void FileOps::copy_file(const fs::path& from, const fs::path& to) { copy_file_preserving(from, to); }

void FileOps::copy_tree(const fs::path& from, const fs::path& to) { copy_tree_preserving(from, to); }

// Without core:: the name would find this member function and call itself; write_file below needs
// it for the same reason.
void FileOps::link_tree(const fs::path& from, const fs::path& to) { core::link_tree(from, to); }

void FileOps::write_file(const fs::path& path, std::string_view content) { core::write_file(path, content); }

void FileOps::write_file_synced(const fs::path& path, std::string_view content) { os::write_file_synced(path, content); }

void FileOps::sync_folder(const fs::path& folder) { os::sync_folder(folder); }

bool FileOps::remove(const fs::path& path) { return fs::remove(path); }

void FileOps::remove_all(const fs::path& path) { fs::remove_all(path); }

FileOps& real_file_ops() {
  static FileOps real;
  return real;
}

}  // namespace core
