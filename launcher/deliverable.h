#pragma once
// What differs between the three programs: the build constants and the payload compiled in. Each
// executable links one generated definition of this_deliverable().
#include <cstddef>

#include "launcher/path_template.h"

namespace launcher {

struct Deliverable {
  BuildConstants constants;
  const unsigned char* payload;
  std::size_t payload_size;  // trailer included
};

const Deliverable& this_deliverable();

}  // namespace launcher
