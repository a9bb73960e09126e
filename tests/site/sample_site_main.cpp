// Writes the sample site into a folder, for a look in a browser:
//   sample_site OUT_DIR [BOOKS] [--hostile] [--first-collection=N]
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/site/sample_site.h"

// OUT_DIR must come first; the words after it may stand in any order.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: sample_site OUT_DIR [BOOKS] [--hostile] [--first-collection=N]\n";
    return 2;
  }
  sample_site::Options options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--hostile") {
      options.hostile = true;
    } else if (arg.rfind("--first-collection=", 0) == 0) {
      // The prefix is 19 characters long, so "--first-collection=75" leaves "75" to convert.
      options.first_collection_books = std::stoul(arg.substr(19));
    } else {
      // Any other word is the number of books, and the last one given wins.
      options.books = std::stoul(arg);
    }
  }
  const std::filesystem::path out = argv[1];
  // The covers must exist before generate copies them, and their folder can go only once it has
  // returned.
  sample_site::write_covers(out / ".sample-covers");
  sample_site::generate(sample_site::make_data(options), out / ".sample-covers", out);
  std::filesystem::remove_all(out / ".sample-covers");
  std::cout << "site written to " << out.string() << "\n";
  return 0;
}
