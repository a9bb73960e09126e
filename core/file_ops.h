#pragma once
// The file operations that a staged output or a workbook save relies on, behind one interface, so a
// test can make any single one of them fail on purpose: derive from FileOps, override the operation,
// and hand the object to the code under test. The base class does the real work; every operation
// throws std::filesystem::filesystem_error on failure.
#include <filesystem>
#include <string_view>

namespace core {

class FileOps {
 public:
  virtual ~FileOps() = default;

  // True when something (a link too, dangling or not) is at `path`.
  virtual bool exists(const std::filesystem::path& path);
  virtual void create_directories(const std::filesystem::path& path);
  virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to);
  // Swaps two existing folders in one atomic step; false when the file system cannot.
  virtual bool exchange(const std::filesystem::path& a, const std::filesystem::path& b);
  // Renames a file onto another in one step, replacing it.
  virtual void replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
  // Copies a regular file over `to`, keeping its time and permission bits.
  virtual void copy_file(const std::filesystem::path& from, const std::filesystem::path& to);
  // Copies a whole tree (contents behind links, not the links); `to` must not exist.
  virtual void copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);
  // The same tree with hard links instead of copies where the file system allows (core::link_tree).
  virtual void link_tree(const std::filesystem::path& from, const std::filesystem::path& to);
  // Writes the bytes as they are, parents created, any existing file replaced.
  virtual void write_file(const std::filesystem::path& path, std::string_view content);
  // Writes the bytes and flushes them to the disk before returning (no parents created).
  virtual void write_file_synced(const std::filesystem::path& path, std::string_view content);
  // Flushes a folder's entries to the disk, after a rename into it.
  virtual void sync_folder(const std::filesystem::path& folder);
  // Removes one file or empty folder; false when there was nothing.
  virtual bool remove(const std::filesystem::path& path);
  // Removes a tree; links are removed, never followed.
  virtual void remove_all(const std::filesystem::path& path);
};

// The real operations, shared: FileOps holds no state.
FileOps& real_file_ops();

}  // namespace core
