#pragma once
// Small pieces every benchmark needs: a stopwatch and a shell step that ends the run when it fails.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A failed reference or preparation step would make every figure meaningless: stop at once.
inline void run_command(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "échec : %s\n", command.c_str());
    std::exit(1);
  }
}

}  // namespace bench
