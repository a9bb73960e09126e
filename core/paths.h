#pragma once
// Questions about paths answered from their text alone, without touching the file system.
#include <filesystem>
#include <string>
#include <string_view>

namespace core {

// True when `path` is `folder` or lies below it, component by component ("/a/bc" is not inside
// "/a/b"). Both should be resolved the same way first (absolute, links followed) by the caller; a
// trailing separator on `folder` is ignored.
bool is_inside_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

// A leading "~" or "~/" stands for the user's home folder, as in a shell ("~other" is left alone);
// the text is kept as it is when the home folder is unknown.
std::filesystem::path expand_home(std::string_view text);

// The last component of a stored file name, backslashes read as separators as well as slashes
// ("covers\\a.jpg" and "covers/a.jpg" both give "a.jpg").
std::string last_path_component(std::string_view name);

}  // namespace core
