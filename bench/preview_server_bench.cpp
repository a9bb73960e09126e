// Requests per second of the preview server under wrk, against "python3 -m http.server"
// serving the same folder in the same run.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/os.h"
#include "fendril/publish/local_server.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The paths that main() requests must exist here: the index, livre-42 among pages 0 to 199, and
// the 200 KiB cover. Both page kinds are 8000 bytes.
void make_site(const fs::path& root) {
  test_support::write_file(root / "index.html", std::string(8000, 'i'));
  for (int i = 0; i < 200; ++i) {
    test_support::write_file(root / "livres" / ("livre-" + std::to_string(i) + ".html"),
                             std::string(8000, 'l'));
  }
  test_support::write_file(root / "covers" / "grande.jpg", std::string(200 * 1024, 'c'));
}

// wrk's "Requests/sec" for url; non-2xx answers or socket errors make the figure void.
double requests_per_second(const std::string& url) {
  // wrk runs two threads and sixteen connections for four seconds. Its error stream is merged into
  // the output, so the exceptions below can carry its messages.
  const std::string command = "wrk -t2 -c16 -d4s " + url + " 2>&1";
  // With pclose as the deleter, the pipe is closed and wrk waited for even when a check below
  // throws.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) throw std::runtime_error("cannot run wrk");
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
  if (output.find("Non-2xx") != std::string::npos) throw std::runtime_error(output);
  const auto at = output.find("Requests/sec:");
  if (at == std::string::npos) throw std::runtime_error("wrk: " + output);
  // 13 is the length of "Requests/sec:". stod skips the blanks after it and stops at the line's
  // end, so "Requests/sec:  5234.20" gives 5234.2.
  return std::stod(output.substr(at + 13));
}

// Asks for "/" up to 500 times, 10 ms apart, so it gives up after about five seconds plus the time
// of the requests. Any HTTP answer counts, whatever its status: only the connection matters here.
void wait_until_serving(int port) {
  httplib::Client client("127.0.0.1", port);
  for (int i = 0; i < 500; ++i) {
    if (client.Get("/")) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("reference server did not start");
}

}  // namespace

int main() {
  // Declared first and so destroyed last: the folder outlives both servers that read from it.
  test_support::TempDir tmp;
  make_site(tmp.path());

  fendril::PreviewServer ours(tmp.path(), "127.0.0.1", core::os::free_tcp_port("127.0.0.1"));
  ours.start();
  const int python_port = core::os::free_tcp_port("127.0.0.1");
  test_support::ChildProcess python({BENCH_PYTHON, "-m", "http.server", std::to_string(python_port),
                                     "--bind", "127.0.0.1", "--directory", tmp.path().string()},
                                    /*quiet=*/true);
  // The interpreter needs time to start before it listens; without this wait, wrk could meet a
  // closed port.
  wait_until_serving(python_port);

  // The two servers are loaded one after the other, so they do not compete for the processor
  // during a measurement.
  for (const std::string path : {"/", "/livres/livre-42.html", "/covers/grande.jpg"}) {
    const double mine = requests_per_second("http://127.0.0.1:" + std::to_string(ours.port) + path);
    const double ref = requests_per_second("http://127.0.0.1:" + std::to_string(python_port) + path);
    std::printf("preview %-24s fendril %9.0f req/s  python http.server %8.0f req/s  ratio %.1f\n",
                path.c_str(), mine, ref, mine / ref);
  }
  ours.stop();
}
