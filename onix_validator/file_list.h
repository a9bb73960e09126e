#pragma once
// The files a run checks: a file as given, or the files of a folder whose extension is wanted.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kalvet {

// A file alone (whatever its extension); nothing for a path that does not exist; otherwise the
// regular files under the folder (every level when `recursive`) whose extension, lower-cased and
// without its dot, is in `exts`, sorted as Windows sorts paths: component by component, ignoring
// letter case. Folders that cannot be read are passed over; links to folders are not followed.
std::vector<std::filesystem::path> iter_files(const std::filesystem::path& p, bool recursive,
                                              const std::set<std::string>& exts);

// The extensions typed as "xml, ONIX,onx": items trimmed and lower-cased, empty ones dropped.
// An item written with its dot (".xml") is kept as typed and so matches nothing.
std::set<std::string> parse_extensions(std::string_view typed);
// The checks typed as "xsd,rng": items trimmed, empty ones dropped, in order.
std::vector<std::string> parse_schemas(std::string_view typed);

// A leading "~" (alone or before "/") stands for the user's home folder; the path is trimmed first.
std::filesystem::path expand_user_path(std::string_view typed);

// True when `a` comes before `b` in the order of iter_files.
bool windows_path_less(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kalvet
