/*
 * Compares, expands or cuts path text in three independent functions; expand_home alone needs
 * something beyond its arguments, the home folder from os.
 */
#include "core/paths.h"

#include "core/os.h"

namespace core {

bool is_inside_folder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    // Tested before p is looked at: for "/a/b" in "/a/b/" the path has already run out when the
    // empty last component comes up.
    if (f->empty() && std::next(f) == folder.end()) break;  // trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

std::filesystem::path expand_home(std::string_view text) {
  if (text == "~" || text.starts_with("~/")) {
    if (const auto home = os::home_folder()) return text.size() > 2 ? *home / text.substr(2) : *home;
  }
  return std::filesystem::path(text);
}

std::string last_path_component(std::string_view name) {
  const auto slash = name.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

}  // namespace core
