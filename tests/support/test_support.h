#pragma once
// Helpers shared by the test programs: the outside test-data folder and scratch folders.
#include <filesystem>
#include <optional>
#include <string>

#include "core/files.h"

namespace test_support {

// $FENDRIL_SHARED_DIR, else the folder "shared" beside the checkout; nullopt when it is absent.
std::optional<std::filesystem::path> shared_dir();
// A sub-folder of the shared data (for example "xlsx-corpus"), or nullopt when absent.
std::optional<std::filesystem::path> shared_path(const std::string& sub);

// A fresh folder removed with everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& p);
// Parents created, file replaced.
using core::write_file;

}  // namespace test_support
