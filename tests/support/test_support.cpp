/*
 * Finds the optional shared test data, makes scratch folders that last as long as their TempDir,
 * and reads whole files as bytes.
 */
#include "tests/support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace fs = std::filesystem;

std::optional<fs::path> shared_dir() {
  // A variable that is set decides alone: a wrong folder gives nullopt without trying the one
  // beside the checkout. An empty value counts as unset.
  if (const char* env = std::getenv("FENDRIL_SHARED_DIR"); env && *env) {
    if (fs::is_directory(env)) return fs::path(env);
    return std::nullopt;
  }
  fs::path beside = fs::path(FENDRIL_SOURCE_DIR).parent_path() / "shared";
  if (fs::is_directory(beside)) return beside;
  return std::nullopt;
}

std::optional<fs::path> shared_path(const std::string& sub) {
  auto dir = shared_dir();
  if (!dir || !fs::exists(*dir / sub)) return std::nullopt;
  return *dir / sub;
}

TempDir::TempDir() {
  // mkdtemp overwrites the six X in place.
  std::string tmpl = (fs::temp_directory_path() / "fendril-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw from the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace test_support
