#pragma once
// Whole-file writes. File-system errors are thrown as std::filesystem::filesystem_error.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace core {

// Creates the parent folders as needed and writes the bytes as they are (UTF-8, no byte-order mark),
// replacing any existing file. An existing file is never written in place: the bytes go to a new
// file beside it that is then renamed over it, so a file that shares its data with another (a hard
// link to the previous site) is left as it was.
void write_file(const std::filesystem::path& path, std::string_view content);

// A fresh name beside `path` for a file that will be renamed onto it.
std::filesystem::path replacement_name(const std::filesystem::path& path);

// The whole file's bytes; filesystem_error when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// The cause of a file-system failure in French, for the user ("plus de place sur le disque"); the
// system's own text for the rarer ones.
std::string french_error_cause(const std::error_code& error);

}  // namespace core
