#include "core/files.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <system_error>

#include "core/os.h"

namespace core {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Writes into a file that does not exist yet; false when something is already at `path`.
bool write_new_file(const fs::path& path, std::string_view content) {
  // "x": created here or not at all, so no existing file (nor a link's target) is ever truncated.
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path.c_str(), "wbx"));
  if (!out) {
    if (errno == EEXIST) return false;
    fail("cannot open for writing", path, errno);
  }
  if (!content.empty() && std::fwrite(content.data(), 1, content.size(), out.get()) != content.size())
    fail("cannot write", path, errno ? errno : EIO);
  if (std::fclose(out.release()) != 0) fail("cannot write", path, errno ? errno : EIO);
  return true;
}

}  // namespace

fs::path replacement_name(const fs::path& path) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".~%016llx", static_cast<unsigned long long>(rng()));
  return path.parent_path() / (path.filename().string() + suffix);
}

void write_file(const fs::path& path, std::string_view content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  if (write_new_file(path, content)) return;
  const fs::path fresh = replacement_name(path);
  try {
    if (!write_new_file(fresh, content)) fail("cannot open for writing", fresh, EEXIST);
    os::replace_file(fresh, path);
  } catch (...) {
    std::error_code ignored;
    fs::remove(fresh, ignored);
    throw;
  }
}

}  // namespace core
