// Builds killed at random moments, fifty times: the output folder is always either the old site or the
// complete new one, byte for byte, and only hidden staging or backup siblings may be left beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <regex>
#include <thread>

#include "core/file_copy.h"
#include "tests/cli/cli_support.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using cli_test::Book;

namespace {

std::vector<Book> books(int count, const std::string& prefix) {
  std::vector<Book> out;
  for (int i = 0; i < count; ++i)
    out.push_back({cli_test::isbn13(i + 1), prefix + "-" + std::to_string(i + 1), prefix + " " + std::to_string(i + 1),
                   10 + i % 300, {}});
  return out;
}

void remove_temporary_siblings(const fs::path& parent) {
  static const std::regex temporary("\\.site\\.(build|backup)-[0-9a-f]{32}");
  for (const auto& name : cli_test::entry_names(parent)) {
    if (name == "site" || name == ".site.lock") continue;  // the lock file of the folder stays
    ASSERT_TRUE(std::regex_match(name, temporary)) << name;
    fs::remove_all(parent / name);
  }
}

}  // namespace

TEST(BuildSiteCrash, RandomKillsLeaveTheOldSiteOrTheCompleteNewOne) {
  test_support::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  const fs::path parent = root / "sortie", site = parent / "site", pristine = root / "ancien";
  cli_test::write_workbook(root / "ancien.xlsx", books(40, "ancien"));
  cli_test::write_workbook(root / "nouveau.xlsx", books(200, "nouveau"));
  const std::vector<std::string> new_build = {"--excel", (root / "nouveau.xlsx").string(), "--out", site.string(),
                                              "--force"};

  ASSERT_EQ(cli_test::run_build_site({"--excel", (root / "ancien.xlsx").string(), "--out", site.string()}).status, 0);
  core::copy_tree_preserving(site, pristine);
  const auto old_site = cli_test::snapshot(site);

  // The complete new site, and how long it takes to make: kills are spread over that time.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(cli_test::run_build_site(new_build).status, 0);
  const auto duration = std::chrono::steady_clock::now() - start;
  const auto new_site = cli_test::snapshot(site);
  ASSERT_NE(new_site, old_site);

  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<long> delay_us(
      0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count() * 6 / 5);
  int old_seen = 0, new_seen = 0;
  for (int round = 0; round < 50; ++round) {
    fs::remove_all(site);
    core::copy_tree_preserving(pristine, site);
    const pid_t pid = cli_test::start_build_site(new_build, root / "journal");
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(pid, SIGKILL);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);

    const auto now = cli_test::snapshot(site);
    const bool is_old = now == old_site, is_new = now == new_site;
    ASSERT_TRUE(is_old || is_new) << "round " << round << ": the output folder is neither site";
    old_seen += is_old;
    new_seen += is_new;
    remove_temporary_siblings(parent);
  }
  RecordProperty("old_site_after_kill", old_seen);
  RecordProperty("new_site_after_kill", new_seen);
}
