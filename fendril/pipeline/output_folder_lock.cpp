/*
 * Makes generations in different processes exclude each other and tidies what a killed one left
 * behind. Locks are counted per cleaned path in g_held, guarded by g_mutex: the first
 * OutputFolderLock of a process takes the lock file, later ones join it, and the last destructor
 * drops it. Call remove_stale_siblings with the lock held, since it picks staging folders by name
 * alone.
 */
#include "fendril/pipeline/output_folder_lock.h"

#include <map>
#include <mutex>
#include <optional>
#include <regex>

#include "core/os.h"

namespace fendril {

namespace fs = std::filesystem;

namespace {

struct HeldLock {
  int users = 0;
  std::optional<core::os::FileLock> lock;
};
std::mutex g_mutex;
std::map<std::string, HeldLock> g_held;

// A trailing slash leaves no filename: "/tmp/site/" becomes "/tmp/site", so both spellings share
// one key and one lock file.
fs::path clean(const fs::path& out_dir) {
  const fs::path p = fs::absolute(out_dir).lexically_normal();
  return p.has_filename() ? p : p.parent_path();
}

}  // namespace

OutputFolderLock::OutputFolderLock(const fs::path& out_dir) {
  const fs::path out = clean(out_dir);
  key_ = out.string();
  std::lock_guard guard(g_mutex);
  HeldLock& held = g_held[key_];
  if (held.users == 0) {
    fs::create_directories(out.parent_path());
    auto acquired = core::os::FileLock::try_acquire(out.parent_path() / ("." + out.filename().string() + ".lock"));
    if (acquired) held.lock.emplace(std::move(*acquired));
    if (!held.lock) {
      // The lookup above inserted an entry with no users; it must not outlive the refusal.
      g_held.erase(key_);
      throw BuildInProgressError("Une autre génération est en cours pour le dossier de sortie « " + key_ +
                                 " ». Attendez qu'elle se termine, puis relancez.");
    }
  }
  ++held.users;
}

OutputFolderLock::~OutputFolderLock() {
  std::lock_guard guard(g_mutex);
  auto it = g_held.find(key_);
  if (it != g_held.end() && --it->second.users == 0) g_held.erase(it);
}

void remove_stale_siblings(const fs::path& out_dir) {
  const fs::path out = clean(out_dir);
  std::string escaped;
  // "my.site" becomes "my\.site"; unescaped, its dot would match any character.
  for (char c : out.filename().string()) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  const std::regex sibling("\\." + escaped + "\\.(build|backup)-[0-9a-f]{32}");
  std::error_code ec;
  if (!fs::is_directory(out.parent_path(), ec)) return;
  // Collected first, because changing a folder while iterating over it gives unspecified results.
  std::vector<fs::path> stale;
  for (const auto& entry : fs::directory_iterator(out.parent_path())) {
    std::smatch m;
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, m, sibling)) stale.push_back(entry.path());
  }
  for (const auto& path : stale) {
    const bool backup = path.filename().string().find(".backup-") != std::string::npos;
    if (backup && !fs::exists(fs::symlink_status(out, ec))) {
      fs::rename(path, out);  // killed between the two renames of a swap: the old site comes back
      continue;
    }
    fs::remove_all(path);
  }
}

}  // namespace fendril
