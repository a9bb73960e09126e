#pragma once
// Whole-file writes. File-system errors are thrown as std::filesystem::filesystem_error.
#include <filesystem>
#include <string_view>

namespace core {

// Creates the parent folders as needed and writes the bytes as they are (UTF-8, no byte-order mark),
// replacing any existing file.
void write_file(const std::filesystem::path& path, std::string_view content);

}  // namespace core
