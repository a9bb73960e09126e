#pragma once
// What the command-line tests share: workbooks written by libxlsxwriter, the real build_site run as a
// child process, and a folder snapshot that compares two trees byte for byte.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli_test {

struct Book {
  std::string id13;
  std::string slug;
  std::string title;  // empty: no title
  int days_ago = 30;  // publication date, counted back from today
  std::string cover;  // cover_file, empty: none
};

// A valid ISBN-13 (978-2-…) whose body is built from n.
std::string isbn13(int n);

// A catalogue sheet, "Master_Site" unless named (identifier, slug, title, collection, date, short description, cover, site flag)
// and a CONFIG sheet with the site address, a six-month new-titles window and the given extra settings.
// A text typed anywhere in the catalogue sheet (0-based row and column, as libxlsxwriter counts).
struct StrayCell {
  unsigned row = 0;
  unsigned short column = 0;
  std::string text;
};
void write_workbook(const std::filesystem::path& path, const std::vector<Book>& books,
                    const std::vector<std::pair<std::string, std::string>>& config = {},
                    const std::string& catalogue_sheet = "Master_Site", const std::vector<StrayCell>& stray = {});

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  long max_rss_kb = 0;  // the child's peak resident memory
  std::vector<std::string> out_lines() const;
  std::vector<std::string> err_lines() const;
};

// Starts build_site with args; its two streams go to files beside `streams_prefix`.
pid_t start_build_site(const std::vector<std::string>& args, const std::filesystem::path& streams_prefix,
                       const std::optional<std::filesystem::path>& cwd = std::nullopt);
// Runs build_site to its end.
RunResult run_build_site(const std::vector<std::string>& args,
                         const std::optional<std::filesystem::path>& cwd = std::nullopt);

// Every entry below root by relative path: "<dir>" for a folder, size and hash of the bytes for a file
// (short enough to read in a failure message).
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::filesystem::path& root);
// The names directly inside a folder, sorted.
std::vector<std::string> entry_names(const std::filesystem::path& folder);

}  // namespace cli_test
