#pragma once
// A full generation empties the output folder except assets/ and covers/: before anything is written,
// refuse a folder that could hold the user's own files (the workbook, the covers, a folder of documents
// given by mistake). The command line and the window call the same check.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace fendril {

// The output folder was refused; the message names it and what it holds.
class OutputFolderRefusedError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Written at the root of every output folder we write into, so a later build recognises its own site.
inline const std::string SITE_MARKER_FILE = ".fendril-site";

// Accepts a missing folder, an empty one, and a previous site of ours (its marker, or a catalogue.json
// for sites made before the marker). Refuses a folder that is or contains the workbook or the covers
// folder, and any other non-empty folder. Throws OutputFolderRefusedError.
void check_output_folder(const std::filesystem::path& out_dir, const std::filesystem::path& excel_path,
                         const std::optional<std::filesystem::path>& covers_dir = std::nullopt);

// True for a folder holding our marker or a catalogue.json at its root.
bool is_previous_site(const std::filesystem::path& dir);
void write_site_marker(const std::filesystem::path& dir);

}  // namespace fendril
