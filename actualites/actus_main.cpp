// The actus command line; see actus.h.
#include <iostream>

#include "actualites/actus.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return actualites::actus_main(args, std::cout, std::cerr);
}
