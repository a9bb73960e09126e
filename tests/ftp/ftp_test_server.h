#pragma once
// A real FTP/FTPS server (pyftpdlib) on loopback, started for one test and stopped with it.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace ftp_test {

struct ServerOptions {
  std::string user = "editeur";
  std::string password = "Mot-de-passe-9!";
  int port = 0;                        // 0: a free port chosen by the system
  std::filesystem::path cert, key;     // set: explicit TLS required on both channels
  std::string login_dir;               // folder the session starts in, "/" when empty
  bool refuse_listing = false;         // answer MLSD and LIST with 502
  bool read_only = false;              // the user may neither create folders nor store
  std::vector<std::string> refuse_store;  // file names whose STOR gets "550 Quota exceeded for this file."
  std::string drop_once;               // a file name whose first upload loses its data connection midway
};

class FtpServer {
 public:
  // Serves root; throws std::runtime_error when the server does not come up.
  FtpServer(std::filesystem::path root, ServerOptions options = {});
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  int port() const { return port_; }
  const ServerOptions& options() const { return options_; }
  // Every command received so far, in order ("CONNECT" marks a new connection).
  std::vector<std::string> commands() const;

 private:
  std::filesystem::path root_;
  ServerOptions options_;
  std::filesystem::path work_;
  std::unique_ptr<test_support::ChildProcess> process_;
  int port_ = 0;
};

// A throw-away certificate authority and a server certificate it signed for IP 127.0.0.1.
struct TestCertificates {
  std::filesystem::path ca_cert, server_cert, server_key;
};
// Made once per process with openssl in a scratch folder.
const TestCertificates& test_certificates();

}  // namespace ftp_test
