#pragma once
// Preview of a generated site in a local browser: a small static HTTP server on the loopback
// address, running in a background thread until stopped.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace fendril {

struct PreviewServer {
  std::filesystem::path directory;
  std::string host = "127.0.0.1";  // an IPv4 loopback address
  // Preferred port before start; the port in use after it.
  int port = 8000;

  std::unique_ptr<httplib::Server> _httpd;
  std::thread _thread;

  explicit PreviewServer(std::filesystem::path dir);
  PreviewServer(std::filesystem::path dir, std::string host, int port);
  ~PreviewServer();
  PreviewServer(const PreviewServer&) = delete;
  PreviewServer& operator=(const PreviewServer&) = delete;

  // Starts serving; when the preferred port is taken, moves to one the system picks.
  // Returns the site's address, "http://host:port/". Throws PreviewServerError, also for a
  // host that is not an IPv4 loopback address.
  std::string start();
  // Stops serving and waits for the request loop to end; does nothing when not running.
  void stop();
};

class PreviewServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace fendril
