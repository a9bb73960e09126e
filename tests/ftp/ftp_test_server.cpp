/*
 * Runs a Python FTP server as a child process for as long as one object lives, and makes
 * throw-away TLS certificates with the openssl command. The constructor turns the options into
 * arguments, then waits for the child to write its port into a scratch folder; commands() reads
 * the log kept in that same folder. The folder therefore has to exist before the child starts and
 * is removed after the process object is gone. The certificates are made on first use and shared
 * by later callers in the process.
 */
#include "tests/ftp/ftp_test_server.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace ftp_test {
namespace {

fs::path _scratch_folder(const std::string& prefix) {
  std::random_device rd;
  fs::path p = fs::temp_directory_path() / (prefix + std::to_string(::getpid()) + "_" +
                                            std::to_string(rd()));
  fs::create_directories(p);
  return p;
}

void _run(const std::string& command) {
  // The commands below send their output to /dev/null, so the exception carries the whole command
  // line to make a failure reproducible by hand.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("échec : " + command);
}

}  // namespace

FtpServer::FtpServer(fs::path root, ServerOptions options)
    : root_(std::move(root)), options_(std::move(options)), work_(_scratch_folder("ftpsrv_")) {
  std::vector<std::string> args = {FTP_TEST_PYTHON,
                                   FTP_SERVER_SCRIPT,
                                   "--root", root_.string(),
                                   "--user", options_.user,
                                   "--password", options_.password,
                                   "--port", std::to_string(options_.port),
                                   "--port-file", (work_ / "port").string(),
                                   "--log", (work_ / "commands.log").string()};
  // The certificate alone switches TLS on and the key is passed along unchecked, so the two
  // options must be set together.
  if (!options_.cert.empty()) {
    args.insert(args.end(), {"--cert", options_.cert.string(), "--key", options_.key.string()});
  }
  if (!options_.login_dir.empty()) args.insert(args.end(), {"--login-dir", options_.login_dir});
  if (options_.refuse_listing) args.push_back("--no-listing");
  if (options_.read_only) args.push_back("--read-only");
  for (const auto& name : options_.refuse_store) args.insert(args.end(), {"--refuse-store", name});
  if (!options_.drop_once.empty()) args.insert(args.end(), {"--drop-once", options_.drop_once});
  process_ = std::make_unique<test_support::ChildProcess>(std::move(args));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!fs::exists(work_ / "port")) {
    if (process_->exited() || std::chrono::steady_clock::now() > deadline) {
      // The destructor does not run when a constructor throws, so the folder has to be removed
      // here. A child that exits early ends the wait at once instead of after 15 seconds.
      process_.reset();
      fs::remove_all(work_);
      throw std::runtime_error("serveur FTP de test : il n'a pas démarré");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream(work_ / "port") >> port_;
}

FtpServer::~FtpServer() {
  // The process goes first, so that the folder is not deleted under a server still writing its
  // log.
  process_.reset();
  std::error_code ec;
  fs::remove_all(work_, ec);
}

std::vector<std::string> FtpServer::commands() const {
  std::vector<std::string> lines;
  std::ifstream in(work_ / "commands.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

namespace {
// The certificates' folder, removed when the process ends.
struct CertificateFolder {
  fs::path path = _scratch_folder("ftpcerts_");
  ~CertificateFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};
}  // namespace

const TestCertificates& test_certificates() {
  // Declared before certs, so it is built first and destroyed last. If an openssl command throws,
  // the next call tries again in the same folder.
  static const CertificateFolder folder;
  static const TestCertificates certs = [] {
    const fs::path& dir = folder.path;
    const std::string d = dir.string() + "/";
    {
      // The temporary stream closes at the end of this statement, so the file is complete when
      // openssl reads it. Clients match the address they dial against subjectAltName.
      std::ofstream(dir / "server.ext") << "subjectAltName=IP:127.0.0.1\n"
                                           "basicConstraints=CA:FALSE\n";
    }
    const std::string quiet = " >/dev/null 2>&1";
    _run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
         " -subj '/CN=FENDRIL test CA' -keyout " + d + "ca.key -out " + d + "ca.pem" + quiet);
    _run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
         " -subj '/CN=127.0.0.1' -keyout " + d + "server.key -out " + d + "server.csr" + quiet);
    _run("openssl x509 -req -days 2 -in " + d + "server.csr -CA " + d + "ca.pem -CAkey " + d +
         "ca.key -CAcreateserial -extfile " + d + "server.ext -out " + d + "server.pem" + quiet);
    return TestCertificates{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
  }();
  return certs;
}

}  // namespace ftp_test
