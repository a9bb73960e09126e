// Reading a catalogue-like sheet (30 columns) as a table, and the whole workbook dumped as JSON by
// xlsx_dump, against `unzip -p` of the same parts and against openpyxl in read-only mode, in one
// run. One line per case: times, ratios, and the reader's peak memory beside the table's own size. Usage: xlsx_read_bench [ROWS...];
// xlsx_read_bench --write FILE ROWS writes the workbook only.
// Debian's python3 is called by its path: openpyxl is Debian's package, not another interpreter's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "xlsx/workbook.h"

namespace {

namespace fs = std::filesystem;

constexpr int COLUMNS = 30;

// A catalogue row: identifiers, titles, credits, prices, dates, flags, long text.
void write_catalogue(const fs::path& path, int rows) {
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "CATALOGUE");
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "dd/mm/yyyy");
  lxw_format* price = workbook_add_format(wb);
  format_set_num_format(price, "#,##0.00 \"€\"");
  for (int c = 0; c < COLUMNS; ++c)
    worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), ("colonne_" + std::to_string(c + 1)).c_str(), nullptr);
  static const char* collections[] = {"Histoire", "Philosophie", "Linguistique", "Sciences sociales", "Arts"};
  for (int r = 1; r <= rows; ++r) {
    auto row = static_cast<lxw_row_t>(r);
    std::string n = std::to_string(r);
    int c = 0;
    auto text = [&](const std::string& s) { worksheet_write_string(ws, row, static_cast<lxw_col_t>(c++), s.c_str(), nullptr); };
    auto number = [&](double v, lxw_format* f = nullptr) { worksheet_write_number(ws, row, static_cast<lxw_col_t>(c++), v, f); };
    number(9782000000000.0 + r);                      // ISBN stored as a number
    text("978-2-" + n);                               // ISBN as text
    text("Titre de l'ouvrage numéro " + n);
    text("Sous-titre : essai sur la question " + std::to_string(r % 97));
    text("Auteur " + std::to_string(r % 500) + " ; Autrice " + std::to_string(r % 321));
    text("B01");
    text(collections[r % 5]);
    number(r % 40);                                   // number in collection
    number(40000 + r % 3000, date);                   // publication date
    number(12.5 + (r % 30), price);
    number(100 + r % 600);                            // pages
    text(r % 2 ? "Broché" : "Numérique");
    worksheet_write_boolean(ws, row, static_cast<lxw_col_t>(c++), r % 3 == 0, nullptr);
    text(r % 4 ? "oui" : "non");
    text("Un résumé de quelques phrases qui décrit l'ouvrage " + n + ", ses enjeux et son public.");
    while (c < COLUMNS) {
      if (c % 3 == 0) number(r * 1.25 + c);
      else text("valeur " + std::to_string((r * 31 + c) % 1000));
    }
  }
  workbook_close(wb);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double best_of(int runs, const std::function<void()>& action) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    action();
    best = std::min(best, seconds_since(start));
  }
  return best;
}

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "échec : %s\n", command.c_str());
    std::exit(1);
  }
}

// Heap bytes the table holds: cells, rows and the text beyond the strings' inline buffer.
std::size_t table_bytes(const core::Table& table) {
  std::size_t bytes = 0;
  for (const auto& row : table.rows()) {
    bytes += sizeof(row) + row.capacity() * sizeof(core::Cell);
    for (const auto& cell : row)
      if (cell.is_text() && cell.as_text().capacity() > 15) bytes += cell.as_text().capacity() + 1;
  }
  return bytes;
}

struct Measure {
  double seconds = 0;
  double peak_mb = 0;   // peak resident set of the process that opens and reads the sheet
  double table_mb = 0;  // what the table itself holds
};

// The reading itself, in a process of its own ("--measure FILE RUNS"): prints the best time and the
// table's size.
int measure_here(const fs::path& path, int runs) {
  Measure m;
  m.seconds = 1e30;
  std::size_t rows = 0;
  for (int i = 0; i < runs; ++i) {
    // Timed: opening and reading; the table is freed outside the timed part.
    auto start = std::chrono::steady_clock::now();
    auto table = xlsx::Workbook::open(path).read_sheet("CATALOGUE");
    m.seconds = std::min(m.seconds, seconds_since(start));
    rows = table.row_count();
    m.table_mb = double(table_bytes(table)) / 1e6;
  }
  std::printf("%.6f %.3f %zu\n", m.seconds, m.table_mb, rows);
  return rows > 0 ? 0 : 1;
}

// Runs the reading in a freshly started copy of this program, so that its peak resident set is the
// reader's alone (a forked child would count the workbook writer's pages too).
Measure measure_ours(const fs::path& path, int runs) {
  fs::path out = path.parent_path() / "ours.txt";
  std::string command = fs::read_symlink("/proc/self/exe").string() + " --measure " + path.string() + " " +
                        std::to_string(runs) + " > " + out.string();
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "échec de la lecture de %s\n", path.c_str());
    std::exit(1);
  }
  Measure m;
  std::ifstream(out) >> m.seconds >> m.table_mb;
  m.peak_mb = double(usage.ru_maxrss) / 1024.0;
  return m;
}

double measure_openpyxl(const fs::path& path, int runs) {
  fs::path out = path.parent_path() / "openpyxl.txt";
  std::string script =
      "import sys, time\n"
      "from openpyxl import load_workbook\n"
      "best = 1e30\n"
      "for _ in range(int(sys.argv[2])):\n"
      "    t = time.perf_counter()\n"
      "    wb = load_workbook(sys.argv[1], read_only=True, data_only=True)\n"
      "    rows = [[c for c in r] for r in wb['CATALOGUE'].iter_rows(values_only=True)]\n"
      "    wb.close()\n"
      "    best = min(best, time.perf_counter() - t)\n"
      "print(best)\n";
  fs::path py = path.parent_path() / "read.py";
  std::ofstream(py) << script;
  run("/usr/bin/python3 " + py.string() + " " + path.string() + " " + std::to_string(runs) + " > " + out.string());
  double seconds = 0;
  std::ifstream(out) >> seconds;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--measure") return measure_here(argv[2], std::atoi(argv[3]));
  if (argc == 4 && std::string(argv[1]) == "--write") {  // the workbook alone, for timing by other means
    write_catalogue(argv[2], std::atoi(argv[3]));
    return 0;
  }
  std::vector<int> sizes = {1000, 10000, 100000};
  if (argc > 1) {
    sizes.clear();
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  }
  if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) {
    std::fprintf(stderr, "python3-openpyxl manque (scripts/setup l'installe)\n");
    return 1;
  }
  fs::path dir = fs::temp_directory_path() / ("xlsx_read_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::printf("%-8s %8s %9s %9s %9s %8s %8s %10s %9s %9s\n", "rows", "ours_s", "dump_s", "unzip_s", "openpyxl",
              "/unzip", "dump/unz", "openpyxl/", "peak_MB", "table_MB");
  for (int rows : sizes) {
    fs::path path = dir / ("catalogue_" + std::to_string(rows) + ".xlsx");
    write_catalogue(path, rows);
    int runs = rows >= 100000 ? 3 : 5;
    Measure ours = measure_ours(path, runs);
    // The parts the reader inflates: the sheet, the shared strings and the styles.
    const std::string parts = " xl/worksheets/sheet1.xml xl/sharedStrings.xml xl/styles.xml";
    double unzip = best_of(runs, [&] { run("unzip -p " + path.string() + parts + " > /dev/null"); });
    double dump = best_of(runs, [&] { run(std::string(XLSX_DUMP) + " " + path.string() + " > /dev/null"); });
    double openpyxl = measure_openpyxl(path, rows >= 100000 ? 1 : 3);
    std::printf("%-8d %8.4f %9.4f %9.4f %9.3f %7.2fx %7.2fx %9.1fx %9.1f %9.1f\n", rows, ours.seconds, dump, unzip,
                openpyxl, ours.seconds / unzip, dump / unzip, openpyxl / ours.seconds, ours.peak_mb, ours.table_mb);
    std::fflush(stdout);
  }
  fs::remove_all(dir);
  return 0;
}
