#include "core/files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace core {

void write_file(const std::filesystem::path& path, std::string_view content) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    throw std::filesystem::filesystem_error("cannot open for writing", path,
                                            std::error_code(errno, std::generic_category()));
  }
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) {
    throw std::filesystem::filesystem_error("cannot write", path, std::error_code(EIO, std::generic_category()));
  }
}

}  // namespace core
