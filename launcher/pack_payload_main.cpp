// Build-time packer of a launcher payload: the application library first, then the support files.
//   pack_payload OUTPUT LEVEL LIBRARY [--file SOURCE NAME]... [--tree FOLDER NAME]...
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "launcher/payload_writer.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Three fixed arguments, then groups of three: 3 or 6 arguments pass, 5 do not. This also keeps
  // args[i + 2] in range in the loop below.
  if (args.size() < 3 || (args.size() - 3) % 3 != 0) {
    std::cerr << "usage: pack_payload OUTPUT LEVEL LIBRARY [--file SOURCE NAME]... [--tree FOLDER NAME]...\n";
    return 2;
  }
  const std::string output_path = args[0];
  try {
    std::ofstream output(output_path, std::ios::binary | std::ios::trunc);
    if (!output) throw launcher::PackError("cannot create " + output_path);
    // A LEVEL that is not a number makes stoi throw, which ends in the handler below like any
    // packing error.
    launcher::PayloadWriter writer(output, std::stoi(args[1]));
    const std::filesystem::path library = args[2];
    // Must stay the first record, since the child extracts with LoadFirst and loads the path it
    // gets back.
    writer.add_file(library.filename().string(), library);
    // Here i stands on an option, followed by its source and its name; the writer takes the name
    // first, the reverse of the command line.
    for (std::size_t i = 3; i < args.size(); i += 3) {
      if (args[i] == "--file")
        writer.add_file(args[i + 2], args[i + 1]);
      else if (args[i] == "--tree")
        writer.add_tree(args[i + 2], args[i + 1]);
      else
        throw launcher::PackError("unknown option " + args[i]);
    }
    writer.finish();
  } catch (const std::exception& error) {
    std::cerr << "pack_payload: " << error.what() << "\n";
    // The stream was closed when the try block unwound, so a half-written payload can be removed
    // and no later build step picks it up.
    std::filesystem::remove(output_path);
    return 1;
  }
  return 0;
}
