// ONIX checks of growing messages: kalvet's XSD check (which streams the file) against
// `xmllint --noout --nonet --stream --schema` on the same schema, the tree-building `xmllint --schema`
// beside it, and kalvet's profile check, each run as a program; wall time (best of five rounds) and
// peak memory of each.
//
//   kalvet_bench [PRODUCTS...]      default: 1000 10000 50000
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "onix_validator/onix30_sample.h"

namespace fs = std::filesystem;

namespace {

// The cost of one child process. status is its exit code, or -1 when it ended in another way, such
// as by a signal.
struct Measure {
  double seconds;
  long peak_kib;
  int status;
};

// Starts argv[0], looked up through PATH, and waits for it to end. The clock starts before fork(),
// so creating the process and loading the program count in the time.
Measure run(const std::vector<std::string>& argv) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // execvp wants an array of char* closed by a null pointer. The pointers borrow argv's strings,
    // which stay valid in the child until the new program replaces it.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The child's output is thrown away, so it neither mixes with the result lines nor costs
    // terminal time.
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. 127 is the shell's code for a command not found, and _exit
    // leaves alone the stdio buffers and exit handlers inherited from the parent.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 gives the resource usage of this one child; getrusage(RUSAGE_CHILDREN) would give the
  // largest peak among the children waited for so far.
  wait4(pid, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The commands run in turn, round after round, so that a busy machine slows them alike; each
// keeps its fastest round.
std::vector<Measure> best_of_rounds(const std::vector<std::vector<std::string>>& commands, int rounds) {
  std::vector<Measure> best;
  for (int round = 0; round < rounds; ++round)
    for (std::size_t i = 0; i < commands.size(); ++i) {
      Measure m = run(commands[i]);
      // The first round fills the list, so best[i] exists from the second round on. A faster round
      // replaces the whole Measure: peak memory and exit status are those of the fastest round
      // too. Results keep the order of the commands.
      if (round == 0)
        best.push_back(m);
      else if (m.seconds < best[i].seconds)
        best[i] = m;
    }
  return best;
}

// Builds 978, then n padded to nine digits, then the check digit. For n = 1 the digits
// 978000000001, weighted 1 and 3 in turn, sum to 41, so the check digit is 9 and the result
// 9780000000019. n must lie between 0 and 999999999 to keep the first part at twelve digits.
std::string isbn13(long n) {
  std::string digits = fmt::format("978{:09d}", n);
  int sum = 0;
  for (int i = 0; i < 12; ++i) sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
  // The outer % 10 turns 10 into 0 when the sum is a multiple of ten: n = 4 gives a sum of 50 and
  // ends in 0.
  return digits + char('0' + (10 - sum % 10) % 10);
}

// A 3.0 reference message of `products` valid products, each with its own ISBN and record reference.
void write_message(const fs::path& file, long products) {
  using namespace kalvet::testing;
  std::ofstream out(file, std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ONIXMessage release=\"3.0\"" << ONIX30_NAMESPACE << ">\n"
      << ONIX30_HEADER;
  // Products go to the stream as they are made, so the message is not built up in memory.
  for (long n = 0; n < products; ++n) out << onix30_product(isbn13(n), fmt::format("Titre numéro {}", n));
  out << "</ONIXMessage>\n";
}

std::string mib(long kib) { return fmt::format("{:.0f} MiB", kib / 1024.0); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 50000};

  // KALVET_EXECUTABLE must be defined as the program's path when this is built; the schemas are
  // looked for in the folder beside that program.
  const fs::path kalvet = KALVET_EXECUTABLE;
  const fs::path schemas = kalvet.parent_path() / "schemas";
  const fs::path xsd = schemas / "xsd3.0" / "ONIX_BookProduct_3.0_reference.xsd";
  if (!fs::exists(xsd)) {
    std::cerr << "kalvet_bench: " << xsd << " absent (configure with ONIX_SCHEMA_DIR)\n";
    return 2;
  }
  // The process id in the name keeps runs going on at the same time apart.
  fs::path dir = fs::temp_directory_path() / fmt::format("kalvet_bench_{}", getpid());
  fs::create_directories(dir);

  int failures = 0;
  for (long products : sizes) {
    fs::path file = dir / fmt::format("onix30_{}.xml", products);
    write_message(file, products);
    // File sizes are in MB of 1e6 bytes, while peak memory is shown in MiB.
    const std::string mb = fmt::format("{:.0f} MB", fs::file_size(file) / 1e6);

    // The order of these commands matters: the results are read by position just below.
    auto measures = best_of_rounds({{"xmllint", "--noout", "--nonet", "--stream", "--schema", xsd.string(), file.string()},
                                    {kalvet.string(), "--schemas", "xsd", file.string()},
                                    {kalvet.string(), "--schemas", "google", file.string()},
                                    {"xmllint", "--noout", "--nonet", "--schema", xsd.string(), file.string()}},
                                   5);
    const Measure& reference = measures[0];
    const Measure& ours = measures[1];
    const Measure& profile = measures[2];
    const Measure& tree = measures[3];
    if (reference.status != 0 || ours.status != 0 || profile.status != 0) {
      std::cerr << fmt::format("{} products: unexpected exit status (xmllint {}, kalvet xsd {}, kalvet google {})\n",
                               products, reference.status, ours.status, profile.status);
      // A bad status is counted, not fatal: the figures are still printed, the remaining sizes
      // still run, and the program exits with 1.
      ++failures;
    }
    // A ratio below 1 means that kalvet was the faster.
    std::cout << fmt::format(
        "xsd    {:>6} products ({:>6}): kalvet {:7.3f} s  xmllint --stream {:7.3f} s  ratio {:.2f}  peak kalvet {} "
        "xmllint --stream {}  (xmllint tree {:.3f} s, {})\n",
        products, mb, ours.seconds, reference.seconds, ours.seconds / reference.seconds, mib(ours.peak_kib),
        mib(reference.peak_kib), tree.seconds, mib(tree.peak_kib));
    std::cout << fmt::format(
        "google {:>6} products ({:>6}): kalvet {:7.3f} s  xmllint --stream {:7.3f} s  ratio {:.2f}  peak kalvet {}  (vs kalvet xsd {:.2f})\n",
        products, mb, profile.seconds, reference.seconds, profile.seconds / reference.seconds, mib(profile.peak_kib),
        profile.seconds / ours.seconds);
    std::cout.flush();
    // Each message goes before the next one is written, so the disk holds one at a time.
    fs::remove(file);
  }
  fs::remove_all(dir);
  return failures ? 1 : 0;
}
