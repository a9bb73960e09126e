/*
 * Gives the command-line tests their input, runs the program and captures what it leaves. A test
 * writes a workbook, then either runs build_site to its end or starts it and keeps the process id.
 * Both ways go through start_build_site, which sends the child's streams to files; run_build_site
 * waits, then reads those files into a RunResult. A test that calls start_build_site itself must
 * also wait for the child. The folder helpers describe the resulting tree as plain values that can
 * be compared before and after a run.
 */
#include "tests/cli/cli_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "core/os.h"
#include "tests/support/test_support.h"
#include "xlsx/test_workbooks.h"

extern char** environ;

namespace cli_test {

namespace fs = std::filesystem;

// Adding 1000000 and dropping the leading 1 pads n to six digits, so numbers stay distinct for n
// from 0 to 999999. For n = 1 the body is 978200000001, the weighted sum is 47 and the check digit
// 3, giving 9782000000013.
std::string isbn13(int n) {
  std::string body = "978200" + std::to_string(1000000 + n).substr(1);
  int sum = 0;
  for (std::size_t i = 0; i < body.size(); ++i) sum += (body[i] - '0') * (i % 2 ? 3 : 1);
  // The outer modulo turns 10 into 0 when the sum is already a multiple of ten.
  return body + std::to_string((10 - sum % 10) % 10);
}

namespace {

// The day may become zero or negative; mktime then rolls it back into the right month and year. In
// a non-leap year, 5 March minus 30 gives day -25 of March, which becomes 3 February.
lxw_datetime days_before_today(int days) {
  std::tm tm = core::os::local_time();
  tm.tm_mday -= days;
  tm.tm_hour = 12;  // away from daylight-saving edges
  std::mktime(&tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, 0, 0, 0};
}

// Blank lines inside the text are kept, a final newline adds no extra line, and empty text gives
// an empty list.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// Both sheets hold their headers in row 0 and their data from row 1. All cells are text except the
// publication date, which is a real date cell.
void write_workbook(const fs::path& path, const std::vector<Book>& books,
                    const std::vector<std::pair<std::string, std::string>>& config,
                    const std::string& catalogue_sheet, const std::vector<StrayCell>& stray) {
  xlsx::testing::XlsxWriter wb(path);
  lxw_worksheet* cfg = wb.sheet("CONFIG");
  worksheet_write_string(cfg, 0, 0, "key", nullptr);
  worksheet_write_string(cfg, 0, 1, "value", nullptr);
  // Extra settings are appended after the defaults: a key given again makes a second row and does
  // not replace the first.
  std::vector<std::pair<std::string, std::string>> settings = {
      {"site_title", "Presses de test"}, {"site_url", "https://editions.example.org"}, {"new_months", "6"}};
  settings.insert(settings.end(), config.begin(), config.end());
  lxw_row_t r = 1;
  for (const auto& [key, value] : settings) {
    worksheet_write_string(cfg, r, 0, key.c_str(), nullptr);
    worksheet_write_string(cfg, r++, 1, value.c_str(), nullptr);
  }

  lxw_worksheet* sheet = wb.sheet(catalogue_sheet);
  lxw_format* date = wb.number_format("dd/mm/yyyy");
  // The order here must match the column numbers used in the book loop, and the loop below counts
  // on eight entries.
  const char* headers[] = {"id13", "slug", "titre_norm", "collection", "date_parution_norm", "Description courte",
                           "cover_file",         "Actif pour site"};
  for (lxw_col_t c = 0; c < 8; ++c) worksheet_write_string(sheet, 0, c, headers[c], nullptr);
  r = 1;
  for (const auto& b : books) {
    worksheet_write_string(sheet, r, 0, b.id13.c_str(), nullptr);
    worksheet_write_string(sheet, r, 1, b.slug.c_str(), nullptr);
    // An empty title or cover leaves the cell unwritten, so the build meets a missing value.
    if (!b.title.empty()) worksheet_write_string(sheet, r, 2, b.title.c_str(), nullptr);
    worksheet_write_string(sheet, r, 3, "Histoire", nullptr);
    lxw_datetime d = days_before_today(b.days_ago);
    worksheet_write_datetime(sheet, r, 4, &d, date);
    worksheet_write_string(sheet, r, 5, ("Résumé de " + b.slug + ".").c_str(), nullptr);
    if (!b.cover.empty()) worksheet_write_string(sheet, r, 6, b.cover.c_str(), nullptr);
    worksheet_write_string(sheet, r++, 7, "oui", nullptr);
  }
  for (const auto& cell : stray) worksheet_write_string(sheet, cell.row, cell.column, cell.text.c_str(), nullptr);
  wb.close();
}

std::vector<std::string> RunResult::out_lines() const { return split_lines(out); }
std::vector<std::string> RunResult::err_lines() const { return split_lines(err); }

pid_t start_build_site(const std::vector<std::string>& args, const fs::path& streams_prefix,
                       const std::optional<fs::path>& cwd) {
  // argv holds pointers into these strings, so argv_text must outlive the spawn and must not
  // change once they are taken.
  std::vector<std::string> argv_text = {BUILD_SITE_EXECUTABLE};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out_path = streams_prefix.string() + ".out", err_path = streams_prefix.string() + ".err";
  // File actions run in the order they are added: the streams are opened before the change of
  // folder, so a relative prefix is resolved from the test's own folder. O_TRUNC lets repeated
  // runs share one prefix, keeping only the latest output.
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Only the child changes folder, so the test process keeps its own.
  if (cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd->c_str());
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // Destroyed before the result is checked, so the throw below does not leak it.
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv_text[0]);
  return pid;
}

RunResult run_build_site(const std::vector<std::string>& args, const std::optional<fs::path>& cwd) {
  test_support::TempDir streams;
  const fs::path prefix = streams / "build_site";
  const pid_t pid = start_build_site(args, prefix, cwd);
  int wstatus = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child; getrusage would give the largest peak among all the
  // children waited for so far.
  if (wait4(pid, &wstatus, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  RunResult r;
  r.max_rss_kb = usage.ru_maxrss;
  // A child that exits with 2 gives 2; one killed by SIGKILL, signal 9, gives 137.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  // The streams are read after the wait, when the child has written everything, and before their
  // temporary folder goes away.
  r.out = test_support::read_file(prefix.string() + ".out");
  r.err = test_support::read_file(prefix.string() + ".err");
  return r;
}

// Relative keys let trees in two different places compare equal. Times and permissions are not
// recorded, and a missing root throws.
Snapshot snapshot(const fs::path& root) {
  Snapshot s;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      s[rel] = "<dir>";
    } else {
      const std::string bytes = test_support::read_file(entry.path());
      // std::hash is only guaranteed to be stable within one run of the program, so snapshots are
      // to be compared in the same process and not stored.
      s[rel] = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
    }
  }
  return s;
}

std::vector<std::string> entry_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so sorting is what lets tests compare with a fixed list;
  // ".site.lock" comes before "site".
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace cli_test
