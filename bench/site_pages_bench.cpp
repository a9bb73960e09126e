// Time to write the pages of a loaded catalogue, against `cp -r` of the resulting folder in the
// same run. One line per size: ours, the reference, their ratio and the time per page.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <fmt/format.h>

#include "fendril/site/build.h"
#include "fendril/workbook/utils.h"
#include "tests/site/sample_site.h"

namespace fs = std::filesystem;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counts .html files at any depth; the comparison adds 0 or 1 for each entry.
std::size_t count_pages(const fs::path& root) {
  std::size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) n += e.path().extension() == ".html";
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = fs::temp_directory_path() / ("site_pages_bench_" + std::to_string(::getpid()));
  std::vector<std::size_t> sizes = {1000, 10000};
  // A single size given on the command line replaces both defaults; further arguments are not
  // read.
  if (argc > 1) sizes = {std::stoul(argv[1])};
  for (std::size_t books : sizes) {
    // The folder must be emptied for each size: cp -r into a copy that already exists would put
    // the site inside it instead of beside the first.
    fs::remove_all(work);
    const fs::path out = work / "site", copy = work / "copy";
    sample_site::write_covers(work / "covers");
    const auto data = sample_site::make_data({books, 61, 8, false});
    // Covers are copied before the clock starts, and before the set of available covers is
    // computed from out. They are part of what cp -r copies afterwards.
    fendril::copy_covers(work / "covers", out);
    fendril::AVAILABLE_COVERS = fendril::compute_available_covers(out);

    const auto start = std::chrono::steady_clock::now();
    sample_site::generate_pages(data, out);
    const double ours = seconds_since(start);

    const auto ref_start = std::chrono::steady_clock::now();
    const std::string cp = "cp -r '" + out.string() + "' '" + copy.string() + "'";
    if (std::system(cp.c_str()) != 0) {
      std::cerr << "cp -r failed\n";
      return 1;
    }
    const double reference = seconds_since(ref_start);
    // Counted after both timings, so the walk costs neither side. The time per page divides by all
    // the .html files found, not by the number of books.
    const std::size_t pages = count_pages(out);
    std::cout << fmt::format("pages of {:>6} books: {:>5} pages in {:.3f} s, cp -r {:.3f} s, ratio {:.2f}, {:.3f} ms per page\n",
                             books, pages, ours, reference, ours / reference, 1000.0 * ours / static_cast<double>(pages));
  }
  fs::remove_all(work);
  return 0;
}
