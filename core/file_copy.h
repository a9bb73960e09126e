#pragma once
// Copies that keep modification times and permission bits. File-system errors are thrown
// as std::filesystem::filesystem_error.
#include <filesystem>

namespace core {

// Copies one regular file (the target is replaced) and stamps it with the source's time and mode.
// An existing target is never written in place: the copy is made beside it and renamed over it, so
// a target that shares its data with another file (a hard link) leaves that file as it was.
void copy_file_preserving(const std::filesystem::path& src, const std::filesystem::path& dst);
// Copies a whole tree; the contents behind symbolic links are copied, not the links. dst must not exist.
void copy_tree_preserving(const std::filesystem::path& src, const std::filesystem::path& dst);
// The same tree without copying data: each regular file of dst is a hard link to the file of src,
// or a copy where the file system cannot link it (another volume, no link support, a symbolic
// link's target). Whoever later writes under dst must replace files, never write into them:
// write_file and copy_file_preserving do. dst must not exist.
void link_tree(const std::filesystem::path& src, const std::filesystem::path& dst);

}  // namespace core

namespace core {

// Same size and a time stamp not older than the source's: dst already holds src. Any error while
// comparing answers false, so the caller copies afresh.
bool is_up_to_date_copy(const std::filesystem::path& src, const std::filesystem::path& dst);
// Copies src over dst (preserving time and mode) unless dst is an up-to-date copy; true when copied.
bool copy_file_if_changed(const std::filesystem::path& src, const std::filesystem::path& dst);

}  // namespace core
