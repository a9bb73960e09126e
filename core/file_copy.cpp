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
