// Saving one news change into workbooks of about 1, 10 and 50 MB, against `cp` of the same file and
// against openpyxl loading and saving it (which also drops what it does not understand), in one run.
// Ours is the window's case: the workbook opened once, then each change saved (the backup is made by
// the first save and timed apart). One line per size: medians, ratios.
// Usage: actus_save_bench [MEGABYTES...]   Debian's python3 is called by its path.
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "actualites/actualites_store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A catalogue sheet of hardly compressible cells (so the file is as big as asked) and an ACTUS sheet.
void write_workbook(const fs::path& path, int megabytes) {
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* data = workbook_add_worksheet(wb, "Master_Site");
  std::mt19937_64 rng(megabytes);
  int rows = megabytes * 11000;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 10; ++c) worksheet_write_number(data, r, c, static_cast<double>(rng() % 1000000007), nullptr);
  lxw_worksheet* actus = workbook_add_worksheet(wb, "ACTUS");
  const char* headers[] = {"Titre", "Texte", "Date", "Image", "Actif", "ISBN", "Lien"};
  for (int c = 0; c < 7; ++c) worksheet_write_string(actus, 0, c, headers[c], nullptr);
  worksheet_write_string(actus, 1, 0, "Une actualité", nullptr);
  worksheet_write_number(actus, 1, 4, 1, nullptr);
  workbook_close(wb);
}

double seconds(const std::function<void()>& f) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void run_command(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> raw;
    for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "échec de %s\n", argv[0].c_str());
    std::exit(1);
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {1, 10, 50};
  if (argc > 1) sizes.clear();
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  fs::path dir = fs::temp_directory_path() / ("actus-save-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const int runs = 5;
  std::printf("%-8s %12s %12s %12s %10s %14s %12s\n", "taille", "enregistrer", "1er (+copie)", "cp", "÷ cp",
              "openpyxl", "openpyxl ÷");
  for (int mb : sizes) {
    fs::path path = dir / ("classeur-" + std::to_string(mb) + ".xlsx");
    write_workbook(path, mb);
    double first = 0;
    std::vector<double> ours, cp, openpyxl;
    {
      actualites::ActualitesStore store(path);
      store.set_active(2, false);
      first = seconds([&] { store.save_workbook(); });
      for (int r = 0; r < runs; ++r) {
        store.set_active(2, r % 2 == 0);
        ours.push_back(seconds([&] { store.save_workbook(); }));
        cp.push_back(seconds([&] { run_command({"/bin/cp", path.string(), (dir / "copie.xlsx").string()}); }));
      }
    }
    // openpyxl needs minutes for the larger files: one run there.
    for (int r = 0; r < (mb > 5 ? 1 : 3); ++r)
      openpyxl.push_back(seconds([&] {
        run_command({"/usr/bin/python3", "-c",
                     "import sys, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\nwb['ACTUS']['E2'] = 0\n"
                     "wb.save(sys.argv[2])",
                     path.string(), (dir / "openpyxl.xlsx").string()});
      }));
    double o = median(ours), c = median(cp), p = median(openpyxl);
    std::printf("%5.1f Mo %10.1f ms %10.1f ms %10.1f ms %9.2fx %12.1f ms %11.1fx\n",
                static_cast<double>(fs::file_size(path)) / 1e6, o * 1e3, first * 1e3, c * 1e3, o / c, p * 1e3, p / o);
    std::fflush(stdout);
  }
  fs::remove_all(dir);
  return 0;
}
