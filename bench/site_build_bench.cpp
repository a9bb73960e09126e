// A full site build of the demo workbook at 1 000 and 10 000 books against `cp -r` of the site it
// writes, in the same run. One line per case: the whole build, its split (read, validate, render and
// write, swap, and the old site's deletion that follows in the background), the time per book
// page, the reference and the ratio. Usage: site_build_bench DEMO_WORKBOOK_PROGRAM [SIZES...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "fendril/pipeline/background_removal.h"
#include "fendril/pipeline/orchestrator.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::run_command;
using bench::seconds_since;

// Covers of a realistic size; their content does not matter to the build.
void make_covers(const fs::path& workbook_dir, const fs::path& covers) {
  fs::create_directories(covers);
  const std::string jpeg(40 * 1024, '\x5a');
  std::ifstream list(workbook_dir / "images.tsv");
  std::string line;
  while (std::getline(list, line)) {
    if (!line.starts_with("covers/")) continue;
    std::ofstream(workbook_dir / line.substr(0, line.find('\t')), std::ios::binary) << jpeg;
  }
}

struct Split {
  double read = 0, validate = 0, render = 0, swap = 0, cleanup = 0, total = 0;
};

Split timed_build(const fs::path& excel, const fs::path& out, const fs::path& covers) {
  // Stages mark the boundaries: reading, validation, generation in staging, the swap.
  using fendril::BuildStage;
  struct Marks : fendril::BuildObserver {
    std::map<BuildStage, double> at;
    Clock::time_point start = Clock::now();
    void stage_started(BuildStage stage, std::size_t) override {
      if (!at.count(stage)) at[stage] = seconds_since(start);
    }
  } marks;
  fendril::BuildOptions options;
  options.covers_dir = covers;
  options.observer = &marks;
  fendril::build_site(excel, out, options);
  const double swapped = seconds_since(marks.start);  // the user has the new site from here on
  fendril::wait_for_background_removals();      // the old site's deletion, in the background
  Split s;
  s.total = seconds_since(marks.start);
  s.read = marks.at[BuildStage::Validate];
  s.validate = marks.at[BuildStage::Compose] - s.read;
  s.render = marks.at[BuildStage::SwapOutput] - marks.at[BuildStage::Compose];
  s.swap = swapped - marks.at[BuildStage::SwapOutput];
  s.cleanup = s.total - swapped;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage : site_build_bench DEMO_WORKBOOK_PROGRAM [NOMBRE_DE_LIVRES...]\n");
    return 2;
  }
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000};

  const fs::path root = fs::temp_directory_path() / ("fendril-site-bench-" + std::to_string(::getpid()));
  std::printf("%-8s %9s %8s %9s %9s %8s %9s %9s %9s %7s\n", "books", "build_s", "read_s", "valid_s", "render_s",
              "swap_s", "clean_s", "page_ms", "cp_r_s", "ratio");
  for (int books : sizes) {
    const fs::path dir = root / std::to_string(books);
    run_command("'" + std::string(argv[1]) + "' '" + dir.string() + "' --books " + std::to_string(books) +
                " > /dev/null");
    make_covers(dir, dir / "covers");
    const fs::path excel = dir / "catalogue-demo.xlsx";
    const fs::path out = dir / "site";
    timed_build(excel, out, dir / "covers");  // first build: the later ones replace an existing site
    Split best;
    best.total = 1e9;
    double best_copy = 1e9;
    for (int run = 0; run < 3; ++run) {
      Split s = timed_build(excel, out, dir / "covers");
      if (s.total < best.total) best = s;
      fs::remove_all(dir / "copy");
      const auto t = Clock::now();
      run_command("cp -r '" + out.string() + "' '" + (dir / "copy").string() + "'");
      best_copy = std::min(best_copy, seconds_since(t));
    }
    std::printf("%-8d %9.3f %8.3f %9.3f %9.3f %8.3f %9.3f %9.4f %9.3f %6.2fx\n", books, best.total, best.read,
                best.validate, best.render, best.swap, best.cleanup, 1000.0 * best.total / books, best_copy,
                best.total / best_copy);
  }
  fs::remove_all(root);
  return 0;
}
