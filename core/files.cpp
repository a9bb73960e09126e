/*
 * Writes and reads whole files and words file-system errors in French. write_file first tries to
 * create the target outright; if something is already there, it writes a file under a
 * replacement_name beside it and renames that over the target. A reader therefore finds the old or
 * the new content under an existing name, not a half-written mix.
 */
#include "core/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>

#include "core/os.h"

namespace core {

namespace fs = std::filesystem;

namespace {

// Closes the file when an error is thrown; the normal path closes it by hand to see the result.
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
  // The fallback to EIO matters because an error code of 0 would mean success.
  if (!content.empty() && std::fwrite(content.data(), 1, content.size(), out.get()) != content.size())
    fail("cannot write", path, errno ? errno : EIO);
  // Buffered bytes may reach the disk only now, so a full disk can first show here. release()
  // comes first so that the deleter does not close the file again.
  if (std::fclose(out.release()) != 0) fail("cannot write", path, errno ? errno : EIO);
  return true;
}

}  // namespace

fs::path replacement_name(const fs::path& path) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".~%016llx", static_cast<unsigned long long>(rng()));
  // The name stays in the target's folder, so the rename does not cross file systems: page.html
  // becomes page.html.~ plus 16 hex digits.
  return path.parent_path() / (path.filename().string() + suffix);
}

void write_file(const fs::path& path, std::string_view content) {
  // An interrupted build stops writing, so its clean-up is not undone behind its back.
  if (os::interrupt_requested()) fail("écriture", path, EINTR);
  // A bare file name has no parent, and an empty path cannot be created.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  if (write_new_file(path, content)) return;
  const fs::path fresh = replacement_name(path);
  try {
    if (!write_new_file(fresh, content)) fail("cannot open for writing", fresh, EEXIST);
    os::replace_file(fresh, path);
  } catch (...) {
    // A failed removal is ignored so that the caller gets the original error.
    std::error_code ignored;
    fs::remove(fresh, ignored);
    throw;
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) throw std::filesystem::filesystem_error("lecture", path, std::error_code(errno, std::generic_category()));
  std::string bytes;
  char buffer[65536];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, in)) bytes.append(buffer, n);
  // Taken before fclose, which may change errno.
  const int error = std::ferror(in) ? (errno ? errno : EIO) : 0;
  std::fclose(in);
  if (error) throw std::filesystem::filesystem_error("lecture", path, std::error_code(error, std::generic_category()));
  return bytes;
}

std::string french_error_cause(const std::error_code& error) {
  // The values are compared with errno constants, which only these two categories use.
  if (error.category() != std::generic_category() && error.category() != std::system_category())
    return error.message();
  switch (error.value()) {
    case ENOSPC: return "plus de place sur le disque";
    case EDQUOT: return "quota disque dépassé";
    case EACCES:
    case EPERM: return "permission refusée";
    case EROFS: return "support en lecture seule";
    case ENAMETOOLONG: return "nom de fichier trop long";
    case ENOENT: return "fichier ou dossier introuvable";
    case ENOTDIR: return "un élément du chemin n'est pas un dossier";
    case EISDIR: return "c'est un dossier";
    case ELOOP: return "trop de liens symboliques";
    case EIO: return "erreur d'entrée-sortie du disque";
    default: return error.message();
  }
}

}  // namespace core
