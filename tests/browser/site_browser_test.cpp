// The generated site in a real browser (Debian's chromium driven by playwright-core) and under the
// W3C Nu HTML checker. Skipped with a message when the browser or the npm packages are missing.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/os.h"
#include "fendril/publish/local_server.h"
#include "tests/site/sample_site.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Generates sample sites in temporary folders and lets outside programs judge them by their exit
// status. The browser tests serve the site from a local preview server and pass its URL to Node
// scripts, while the Nu checker reads the pages straight from disk. All commands go through one
// runner that merges both output streams, so a failed check can show what the tool said.
const fs::path SCRIPTS = FENDRIL_BROWSER_TESTS_DIR;
const fs::path SCREENSHOTS = FENDRIL_BROWSER_SCREENSHOTS_DIR;

struct Outcome {
  int status = -1;
  std::string output;
};

// Makes one shell word of any text. A single quote inside closes the word, adds an escaped quote
// and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The status stays -1 when the pipe cannot be opened, so such a failure cannot pass for a success.
Outcome run(const std::vector<std::string>& argv) {
  std::string command;
  for (const auto& a : argv) command += quoted(a) + " ";
  command += "2>&1";
  Outcome r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buf{};
  while (std::fgets(buf.data(), buf.size(), pipe)) r.output += buf.data();
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Only looks the program up, without starting it; the shell answers 0 when it finds it.
bool on_path(const std::string& program) { return run({"sh", "-c", "command -v " + program}).status == 0; }

// Paths are relative to root and use forward slashes; their order is whatever the directory walk
// gives.
std::vector<std::string> html_pages(const fs::path& root) {
  std::vector<std::string> pages;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().extension() == ".html") pages.push_back(fs::relative(entry.path(), root).generic_string());
  }
  return pages;
}

class SiteInBrowser : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, but TearDown still runs.
  void SetUp() override {
    if (!fs::exists(SCRIPTS / "node_modules/playwright-core")) GTEST_SKIP() << "npm packages missing: run scripts/setup";
    if (!on_path("chromium") || !on_path("node")) GTEST_SKIP() << "chromium or node not on PATH";
  }

  std::string serve(const sample_site::Options& options) {
    sample_site::write_covers(covers.path());
    sample_site::generate(sample_site::make_data(options), covers.path(), site.path());
    server = std::make_unique<fendril::PreviewServer>(site.path(), "127.0.0.1", core::os::free_tcp_port("127.0.0.1"));
    return server->start();
  }

  void TearDown() override {
    // The pointer is null when SetUp skipped the test.
    if (server) server->stop();
  }

  // Members are destroyed in reverse order, so the server goes before the folders it serves.
  test_support::TempDir covers, site;
  std::unique_ptr<fendril::PreviewServer> server;
};

TEST_F(SiteInBrowser, SearchFiltersGridsCarouselAndCoverViewer) {
  const std::string url = serve({150, 61, 5, false});
  fs::create_directories(SCREENSHOTS);
  const Outcome r = run({"node", (SCRIPTS / "site_check.mjs").string(), url, SCREENSHOTS.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  std::cout << r.output;
}

TEST_F(SiteInBrowser, HostileDataRunsNoScript) {
  const std::string url = serve({12, 4, 12, true});
  std::vector<std::string> argv = {"node", (SCRIPTS / "hostile_check.mjs").string(), url};
  // The pages are listed from the generated site, so a new kind of page is checked without any
  // change here.
  for (const auto& page : html_pages(site.path())) argv.push_back(page);
  const Outcome r = run(argv);
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST(SiteHtml, EveryPagePassesTheNuChecker) {
  const fs::path vnu = SCRIPTS / "node_modules/vnu-jar/build/dist/vnu.jar";
  if (!fs::exists(vnu)) GTEST_SKIP() << "vnu-jar missing: run scripts/setup";
  if (!on_path("java")) GTEST_SKIP() << "no Java runtime on PATH";
  test_support::TempDir covers, site;
  sample_site::write_covers(covers.path());
  sample_site::generate(sample_site::make_data({150, 61, 5, false}), covers.path(), site.path());
  std::vector<std::string> argv = {"java", "-jar", vnu.string(), "--errors-only"};
  // The checker opens files, not URLs, so the relative paths are joined to the site folder again.
  for (const auto& page : html_pages(site.path())) argv.push_back((site.path() / page).string());
  const Outcome r = run(argv);
  EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
