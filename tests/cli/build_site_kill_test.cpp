// A build killed outright (SIGKILL, no clean-up possible) must leave the published site exactly as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <thread>

#include "tests/cli/cli_support.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using cli_test::Book;

namespace {

const std::regex STAGING_NAME("\\.site\\.build-[0-9a-f]{32}");
const std::regex TEMPORARY_NAME("\\.site\\.(build|backup)-[0-9a-f]{32}");

std::vector<Book> books(int count, const std::string& prefix) {
  std::vector<Book> out;
  for (int i = 0; i < count; ++i)
    out.push_back({cli_test::isbn13(i + 1), prefix + "-" + std::to_string(i + 1), "Volume " + std::to_string(i + 1),
                   10 + i % 300, {}});
  return out;
}

// The staging folder of a running build, once it exists; `earlier` are those left by killed builds.
std::optional<fs::path> staging_folder(const fs::path& parent, const std::vector<std::string>& earlier) {
  for (const auto& name : cli_test::entry_names(parent))
    if (std::regex_match(name, STAGING_NAME) && std::find(earlier.begin(), earlier.end(), name) == earlier.end())
      return parent / name;
  return std::nullopt;
}

TEST(BuildSiteKill, KilledBuildLeavesThePreviousSiteByteForByte) {
  test_support::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  const fs::path parent = root / "sortie", site = parent / "site";
  const fs::path small = root / "petit.xlsx", large = root / "grand.xlsx";
  cli_test::write_workbook(small, books(3, "premier"));
  cli_test::write_workbook(large, books(1000, "grand"));

  const auto first = cli_test::run_build_site({"--excel", small.string(), "--out", site.string()});
  ASSERT_EQ(first.status, 0) << first.err;
  const cli_test::Snapshot published = cli_test::snapshot(site);

  // Two moments: the staging folder just appeared (old site being copied), and book pages being written
  // (looked for in the site too, so a build writing there directly is caught as well).
  struct Moment {
    std::string name;
    std::function<bool(const fs::path& staging)> reached;
  };
  const Moment moments[] = {
      {"staging folder created", [](const fs::path&) { return true; }},
      {"book pages under way",
       [&](const fs::path& staging) {
         return fs::exists(staging / "livres" / "grand-20.html") || fs::exists(site / "livres" / "grand-20.html");
       }},
  };
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment.name);
    const std::vector<std::string> earlier = cli_test::entry_names(parent);
    const pid_t pid = cli_test::start_build_site({"--excel", large.string(), "--out", site.string(), "--force"},
                                                 root / "grand-build");
    bool killed = false;
    int wstatus = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!killed && std::chrono::steady_clock::now() < give_up) {
      if (auto staging = staging_folder(parent, earlier); staging && moment.reached(*staging)) {
        killed = ::kill(pid, SIGKILL) == 0;
        break;
      }
      if (waitpid(pid, &wstatus, WNOHANG) == pid) break;  // ended on its own: too fast to be caught
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!killed) ::kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
    ASSERT_TRUE(killed) << "the build ended or stalled before the moment was reached";
    ASSERT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL);

    EXPECT_EQ(cli_test::snapshot(site), published);
    for (const auto& name : cli_test::entry_names(parent)) {
      if (name != "site") {
        EXPECT_TRUE(std::regex_match(name, TEMPORARY_NAME)) << name;
      }
    }
  }

  // The next build works beside the leftovers and leaves them alone: they are never reused.
  std::vector<std::string> leftovers = cli_test::entry_names(parent);
  std::erase(leftovers, "site");
  const auto next = cli_test::run_build_site({"--excel", small.string(), "--out", site.string()});
  ASSERT_EQ(next.status, 0) << next.err;
  leftovers.push_back("site");
  std::sort(leftovers.begin(), leftovers.end());
  EXPECT_EQ(cli_test::entry_names(parent), leftovers);
  EXPECT_EQ(cli_test::snapshot(site), published);
}

}  // namespace
