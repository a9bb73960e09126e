// Serves a generated site on the local machine until interrupted: preview_site FOLDER [PORT]
#include <chrono>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>

#include "fendril/publish/local_server.h"

namespace {
// Starts the preview server, prints its address and checks a flag every 100 ms until SIGINT or
// SIGTERM sets it, then stops the server.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::cerr << "usage : preview_site DOSSIER [PORT]\nSert le site généré sur http://127.0.0.1 jusqu'à Ctrl+C.\n";
    return argc < 2 || argc > 3 ? 2 : 0;
  }
  try {
    // A port argument that does not begin with a number makes std::stoi throw, which ends in the
    // catch below with exit code 1, not in the usage text.
    fendril::PreviewServer server(argv[1], "127.0.0.1", argc == 3 ? std::stoi(argv[2]) : 8000);
    const std::string address = server.start();
    std::cout << "Aperçu du site : " << address << "\n(Ctrl+C pour arrêter)" << std::endl;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
  } catch (const std::exception& e) {
    std::cerr << "Erreur : " << e.what() << "\n";
    return 1;
  }
  return 0;
}
