/*
 * Turns typed text into the files to check: the extensions become a lower-cased set, and a path
 * becomes one file or the matching files of a folder, sorted without regard to letter case.
 * File-system errors met on the way shorten or empty the list and are not reported.
 */
#include "onix_validator/file_list.h"

#include <algorithm>

#include "core/paths.h"
#include "core/unicode.h"

namespace kalvet {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> comma_items(std::string_view typed) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // The last item has no comma: min then gives the end of the text, start moves one past it and
  // the loop stops.
  while (start <= typed.size()) {
    std::size_t comma = std::min(typed.find(',', start), typed.size());
    std::string item = core::unicode::trim(typed.substr(start, comma - start));
    if (!item.empty()) items.push_back(std::move(item));
    start = comma + 1;
  }
  return items;
}

bool wanted(const fs::path& file, const std::set<std::string>& exts) {
  std::string ext = file.extension().string();
  // A name such as ".xml" has no extension for std::filesystem, so it is never wanted.
  if (ext.empty()) return false;
  return exts.contains(core::unicode::to_lower(std::string_view(ext).substr(1)));
}

template <typename Iterator>
void collect(const fs::path& folder, const std::set<std::string>& exts, std::vector<fs::path>& files) {
  std::error_code ec;
  Iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != Iterator(); it.increment(ec)) {
    // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
    // walk.
    std::error_code type_ec;
    if (it->is_regular_file(type_ec) && wanted(it->path(), exts)) files.push_back(it->path());
  }
}

}  // namespace

// Whole components are compared, so "sub/z" comes before "sub-a/b"; as plain text the "-" would
// sort before the "/".
bool windows_path_less(const fs::path& a, const fs::path& b) {
  auto ai = a.begin(), bi = b.begin();
  for (; ai != a.end() && bi != b.end(); ++ai, ++bi) {
    std::string af = core::unicode::casefold(ai->string()), bf = core::unicode::casefold(bi->string());
    if (af != bf) return af < bf;
  }
  if ((ai == a.end()) != (bi == b.end())) return ai == a.end();
  return a.native() < b.native();  // names equal but for case: any fixed order
}

std::vector<fs::path> iter_files(const fs::path& p, bool recursive, const std::set<std::string>& exts) {
  std::error_code ec;
  const fs::file_status status = fs::status(p, ec);
  // status follows links, so a link given as the path itself is accepted.
  if (fs::is_regular_file(status)) return {p};
  if (!fs::is_directory(status)) return {};
  std::vector<fs::path> files;
  if (recursive)
    collect<fs::recursive_directory_iterator>(p, exts, files);
  else
    collect<fs::directory_iterator>(p, exts, files);
  std::sort(files.begin(), files.end(), windows_path_less);
  return files;
}

std::set<std::string> parse_extensions(std::string_view typed) {
  std::set<std::string> exts;
  for (const std::string& item : comma_items(typed)) exts.insert(core::unicode::to_lower(item));
  return exts;
}

std::vector<std::string> parse_schemas(std::string_view typed) { return comma_items(typed); }

fs::path expand_user_path(std::string_view typed) {
  return core::expand_home(core::unicode::trim(typed));
}

}  // namespace kalvet
