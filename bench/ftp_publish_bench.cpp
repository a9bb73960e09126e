// Publishing a site of many small files to a loopback FTP server, first run and unchanged
// second run, against lftp's "mirror -R" of the same tree to the same server.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "fendril/publish/ftp_publish.h"
#include "tests/ftp/ftp_test_server.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// count pages of about 2 KB, a hundred per folder, like book pages under livres/.
void make_site(const fs::path& root, int count) {
  // The index is appended to this common body, so no two pages have the same content.
  const std::string page(2000, 'p');
  for (int i = 0; i < count; ++i) {
    // Integer division fills the folders in turn: pages 0 to 99 go to livres0 and page 100 starts
    // livres1, so 500 files make 5 folders.
    const fs::path folder = root / ("livres" + std::to_string(i / 100));
    test_support::write_file(folder / ("livre-" + std::to_string(i) + ".html"),
                             page + std::to_string(i));
  }
}

double seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ours(const fendril::SiteConfig& cfg, const fs::path& site) {
  fendril::publish_ftp(cfg, site);
}

// Uploads to /lftp, apart from the other tool's /ours, so neither finds the other's files. Output
// is discarded, and a non-zero exit throws so that a failed run is never reported as a time.
void lftp(const ftp_test::FtpServer& server, const fs::path& site) {
  const auto& o = server.options();
  const std::string command = "lftp -u '" + o.user + "," + o.password + "' -p " +
                              std::to_string(server.port()) +
                              " -e 'set ftp:ssl-allow no; set ftp:passive-mode on; mirror -R "
                              "--no-perms --no-symlinks " + site.string() +
                              " /lftp; quit' 127.0.0.1 >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("lftp failed");
}

// The ratio is our time over lftp's: 2 s against 4 s prints 0.50, and below 1 means ours was
// faster.
void report(const char* name, int files, double ours_s, double ref_s) {
  std::printf("%-22s %5d files  fendril %7.3f s  lftp %7.3f s  ratio %.2f\n", name, files, ours_s,
              ref_s, ours_s / ref_s);
}

}  // namespace

int main() {
  // Each size gets its own directory and server, so the 2000-file run finds nothing left from the
  // 500-file one.
  for (int files : {500, 2000}) {
    test_support::TempDir tmp;
    make_site(tmp / "site", files);
    fs::create_directories(tmp / "remote");
    ftp_test::FtpServer server(tmp / "remote");
    fendril::SiteConfig cfg;
    cfg.ftp_host = "127.0.0.1";
    cfg.ftp_port = server.port();
    cfg.ftp_user = server.options().user;
    cfg.ftp_password = server.options().password;
    cfg.ftp_remote_dir = "/ours";

    // The order matters: the second pair measures an unchanged rerun only because the first pair
    // has already uploaded the same site.
    const double ours_first = seconds([&] { ours(cfg, tmp / "site"); });
    const double lftp_first = seconds([&] { lftp(server, tmp / "site"); });
    const double ours_second = seconds([&] { ours(cfg, tmp / "site"); });
    const double lftp_second = seconds([&] { lftp(server, tmp / "site"); });
    report("ftp first run", files, ours_first, lftp_first);
    report("ftp unchanged rerun", files, ours_second, lftp_second);
  }
}
