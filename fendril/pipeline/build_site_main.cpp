/*
 * Hands the arguments, without the program name, to orchestrator_main and returns its result.
 */
#include <iostream>

#include "fendril/pipeline/build_site.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return fendril::orchestrator_main(args, std::cout, std::cerr);
}
