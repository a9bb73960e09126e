#pragma once
// The executable's life: decide whether this process is the parent or the child, then either unpack
// the payload into a fresh temporary folder, start the child, wait and clean up (parent), or load the
// application library from the parent's folder and hand control to its run_code (child).
#include "launcher/deliverable.h"

namespace launcher {

// Never returns: ends the process with the application's exit code or a failure's.
[[noreturn]] void run_launcher(int argc, char** argv, const Deliverable& deliverable);

}  // namespace launcher
