// A build of the demo workbook with covers as publishers have them (1400 x 2100 JPEG, a few hundred
// KB each): the first build makes every thumbnail, the second finds them up to date. Each against
// `cp -r` of the site it writes, in the same run.
// Usage: cover_thumbnails_bench DEMO_WORKBOOK_PROGRAM [BOOKS]   (default 10 000 books)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "fendril/pipeline/orchestrator.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::run_command;
using bench::seconds_since;

// A few realistic covers drawn by ImageMagick, copied under every cover name of the workbook.
void make_covers(const fs::path& workbook_dir, const fs::path& covers) {
  fs::create_directories(covers);
  constexpr int DRAWN_COVERS = 4;
  for (int i = 0; i < DRAWN_COVERS; ++i) {
    run_command("convert -seed " + std::to_string(i + 1) +
                " -size 280x420 plasma:fractal -resize '1400x2100!' -attenuate 0.15 +noise Gaussian -quality 86 '" +
                (workbook_dir / ("drawn-" + std::to_string(i) + ".jpg")).string() + "'");
  }
  std::ifstream list(workbook_dir / "images.tsv");
  std::string line;
  int n = 0;
  while (std::getline(list, line)) {
    if (!line.starts_with("covers/")) continue;
    const fs::path dest = workbook_dir / line.substr(0, line.find('\t'));
    fs::copy_file(workbook_dir / ("drawn-" + std::to_string(n++ % DRAWN_COVERS) + ".jpg"), dest,
                  fs::copy_options::overwrite_existing);
  }
}

double timed_build(const fs::path& excel, const fs::path& out, const fs::path& covers) {
  const auto start = Clock::now();
  fendril::BuildOptions options;
  options.covers_dir = covers;
  fendril::build_site(excel, out, options);
  return seconds_since(start);
}

double timed_copy(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  const auto t = Clock::now();
  run_command("cp -r '" + from.string() + "' '" + to.string() + "'");
  return seconds_since(t);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage : cover_thumbnails_bench DEMO_WORKBOOK_PROGRAM [NOMBRE_DE_LIVRES]\n");
    return 2;
  }
  const int books = argc > 2 ? std::atoi(argv[2]) : 10000;
  const fs::path dir = fs::temp_directory_path() / ("fendril-thumbnails-bench-" + std::to_string(::getpid()));
  run_command("'" + std::string(argv[1]) + "' '" + dir.string() + "' --books " + std::to_string(books) + " > /dev/null");
  make_covers(dir, dir / "covers");
  const fs::path excel = dir / "catalogue-demo.xlsx";
  const fs::path out = dir / "site";

  std::printf("%-8s %-28s %9s %9s %7s\n", "books", "case", "build_s", "cp_r_s", "ratio");
  const double first = timed_build(excel, out, dir / "covers");
  const double first_copy = timed_copy(out, dir / "copy");
  std::printf("%-8d %-28s %9.3f %9.3f %6.2fx\n", books, "first build (thumbnails made)", first, first_copy,
              first / first_copy);
  const double second = timed_build(excel, out, dir / "covers");
  const double second_copy = timed_copy(out, dir / "copy");
  std::printf("%-8d %-28s %9.3f %9.3f %6.2fx\n", books, "second build (none remade)", second, second_copy,
              second / second_copy);
  fs::remove_all(dir);
  return 0;
}
