// libFuzzer entry: any bytes through validate with the XML Schema and the Google profile checks.
// Findings are the expected outcome; a crash, a leak or an undocumented exception is a fault.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "onix_validator/kalvet.h"
#include "onix_validator/onix_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    kalvet::validate(in, "fuzz.xml", {"xsd", "google"});
  } catch (const kalvet::OnixError&) {
    // the profile check's documented refusal of a file without namespace of an unknown release
  }
  return 0;
}
