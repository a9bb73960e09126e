#include "core/file_copy.h"

namespace core {

namespace fs = std::filesystem;

void copy_file_preserving(const fs::path& src, const fs::path& dst) {
  fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
  fs::permissions(dst, fs::status(src).permissions(), fs::perm_options::replace);
  fs::last_write_time(dst, fs::last_write_time(src));
}

void copy_tree_preserving(const fs::path& src, const fs::path& dst) {
  fs::create_directory(dst);
  for (auto it = fs::recursive_directory_iterator(src, fs::directory_options::follow_directory_symlink);
       it != fs::recursive_directory_iterator(); ++it) {
    const fs::path target = dst / fs::relative(it->path(), src);
    if (it->is_directory()) {
      fs::create_directory(target);
    } else if (it->is_regular_file()) {
      copy_file_preserving(it->path(), target);
    }
    // Sockets, devices and dangling links have no content to carry over.
  }
  fs::permissions(dst, fs::status(src).permissions(), fs::perm_options::replace);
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
