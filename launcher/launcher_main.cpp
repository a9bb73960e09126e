/*
 * Hands the whole process to run_launcher together with this executable's deliverable.
 */
#include "launcher/deliverable.h"
#include "launcher/launcher_flow.h"

int main(int argc, char** argv) { launcher::run_launcher(argc, argv, launcher::this_deliverable()); }
