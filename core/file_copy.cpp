#include "core/file_copy.h"

#include "core/files.h"
#include "core/os.h"

namespace core {

namespace fs = std::filesystem;

namespace {

// Copies into a file that does not exist yet (a target already there is an error).
void copy_to_new_file(const fs::path& src, const fs::path& dst) {
  fs::copy_file(src, dst, fs::copy_options::none);
  fs::permissions(dst, fs::status(src).permissions(), fs::perm_options::replace);
  fs::last_write_time(dst, fs::last_write_time(src));
}

// The whole tree walked once, each regular file handed to `place`.
template <typename Place>
void build_tree(const fs::path& src, const fs::path& dst, Place&& place) {
  fs::create_directory(dst);
  for (auto it = fs::recursive_directory_iterator(src, fs::directory_options::follow_directory_symlink);
       it != fs::recursive_directory_iterator(); ++it) {
    const fs::path target = dst / it->path().lexically_relative(src);
    if (it->is_directory()) {
      fs::create_directory(target);
    } else if (it->is_regular_file()) {
      place(*it, target);
    }
    // Sockets, devices and dangling links have no content to carry over.
  }
  fs::permissions(dst, fs::status(src).permissions(), fs::perm_options::replace);
}

}  // namespace

void copy_file_preserving(const fs::path& src, const fs::path& dst) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dst, ec))) {
    copy_to_new_file(src, dst);
    return;
  }
  const fs::path fresh = replacement_name(dst);
  try {
    copy_to_new_file(src, fresh);
    os::replace_file(fresh, dst);
  } catch (...) {
    fs::remove(fresh, ec);
    throw;
  }
}

void copy_tree_preserving(const fs::path& src, const fs::path& dst) {
  build_tree(src, dst, [](const fs::directory_entry& from, const fs::path& to) { copy_file_preserving(from.path(), to); });
}

void link_tree(const fs::path& src, const fs::path& dst) {
  build_tree(src, dst, [](const fs::directory_entry& from, const fs::path& to) {
    std::error_code ec;
    // A link to a symbolic link would carry the link, not its contents.
    if (!from.is_symlink()) fs::create_hard_link(from.path(), to, ec);
    if (from.is_symlink() || ec) copy_file_preserving(from.path(), to);
  });
}

}  // namespace core

namespace core {

bool is_up_to_date_copy(const std::filesystem::path& src, const std::filesystem::path& dst) {
  std::error_code ec;
  if (!std::filesystem::exists(dst, ec) || ec) return false;
  const auto src_size = std::filesystem::file_size(src, ec);
  if (ec) return false;
  const auto dst_size = std::filesystem::file_size(dst, ec);
  if (ec || src_size != dst_size) return false;
  const auto src_time = std::filesystem::last_write_time(src, ec);
  if (ec) return false;
  const auto dst_time = std::filesystem::last_write_time(dst, ec);
  return !ec && dst_time >= src_time;
}

bool copy_file_if_changed(const std::filesystem::path& src, const std::filesystem::path& dst) {
  if (is_up_to_date_copy(src, dst)) return false;
  copy_file_preserving(src, dst);
  return true;
}

}  // namespace core
