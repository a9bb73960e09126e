// The rules for the assets source folder and for preparing the staging folder.
#include "core/file_copy.h"
#include "core/paths.h"
#include "fendril/pipeline/orchestrator.h"
#include "fendril/pipeline/orchestrator_internal.h"

namespace fendril {

namespace fs = std::filesystem;

// Makes two paths comparable: relative parts and existing symbolic links are resolved, and a
// missing tail is accepted, since the output folder may not exist yet.
fs::path _resolve_path(const fs::path& path) {
  return fs::weakly_canonical(fs::absolute(core::expand_home(path.string())));
}

bool _is_relative_to(const fs::path& child, const fs::path& parent) { return core::is_inside_folder(child, parent); }

// Returns the resolved source, or nothing when none is given. The tests go from specific to
// general: the output's own assets/ folder would also fail the nesting test, but gets a clearer
// message first.
std::optional<fs::path> validate_assets_source(const std::optional<fs::path>& assets_dir, const fs::path& out_dir) {
  if (!assets_dir || assets_dir->empty()) return std::nullopt;
  const fs::path src = _resolve_path(*assets_dir);
  const fs::path dst = _resolve_path(out_dir);
  if (!fs::exists(src)) throw AssetSourceError("Dossier des assets introuvable : " + src.string());
  if (!fs::is_directory(src)) throw AssetSourceError("Le chemin des assets n'est pas un dossier : " + src.string());
  std::error_code ec;
  // Opened only to learn whether the folder can be read; a refusal becomes AssetSourceError, and
  // another failure stays a file-system error.
  fs::directory_iterator first(src, ec);
  if (ec == std::errc::permission_denied) throw AssetSourceError("Dossier des assets illisible : " + src.string());
  if (ec) throw fs::filesystem_error("lecture du dossier des assets", src, ec);
  if (src == dst) throw AssetSourceError("Le dossier source des assets ne peut pas être le dossier de sortie.");
  if (src == dst / "assets")
    throw AssetSourceError("Le dossier source des assets ne peut pas être le dossier assets/ de sortie.");
  if (_is_relative_to(src, dst))
    throw AssetSourceError("Le dossier source des assets ne peut pas être situé dans le dossier de sortie.");
  // With source /data and output /data/site, the copy would walk through its own results.
  if (_is_relative_to(dst, src))
    throw AssetSourceError("Le dossier de sortie ne peut pas être situé dans le dossier source des assets.");
  return src;
}

std::vector<fs::path> ignored_reserved_asset_json(const std::optional<fs::path>& assets_dir) {
  std::vector<fs::path> found;
  if (!assets_dir || assets_dir->empty()) return found;
  const fs::path src = _resolve_path(*assets_dir);
  for (const auto& name : RESERVED_ASSET_ROOT_JSON)  // the set iterates in ascending order
    if (fs::is_regular_file(src / name)) found.push_back(src / name);
  return found;
}

// Merges the source into out_dir/assets and deletes nothing, so files since dropped from the
// source stay there if they were already in the target.
void copy_assets_tree(const fs::path& assets_dir, const fs::path& out_dir) {
  const fs::path src_root = _resolve_path(assets_dir);
  const fs::path dest_root = out_dir / "assets";
  fs::create_directories(dest_root);
  for (auto it = fs::recursive_directory_iterator(src_root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path rel = fs::relative(it->path(), src_root);
    // Only the first part counts: assets/logo.png is skipped with its whole folder, while
    // img/assets/logo.png is copied.
    if (*rel.begin() == "assets") {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (std::distance(rel.begin(), rel.end()) == 1 && RESERVED_ASSET_ROOT_JSON.count(rel.string())) continue;
    const fs::path dest = dest_root / rel;
    if (it->is_directory()) {
      fs::create_directories(dest);
    } else if (it->is_regular_file()) {
      fs::create_directories(dest.parent_path());
      core::copy_file_preserving(it->path(), dest);
    }
  }
}

void remove_legacy_asset_json(const fs::path& out_dir) {
  const fs::path assets = out_dir / "assets";
  if (!fs::exists(assets)) return;
  if (!fs::is_directory(assets))
    throw std::runtime_error("Le chemin " + assets.string() +
                             " existe mais n'est pas un dossier. Impossible de préparer le dossier de sortie.");
  for (const char* name : {"catalogue.json", "actualites.json"}) {
    const fs::path legacy = assets / name;
    if (!fs::exists(legacy)) continue;
    // A folder by that name raises instead of being deleted with its content.
    if (fs::is_directory(legacy))
      throw std::runtime_error("Le chemin " + legacy.string() +
                               " existe mais n'est pas un fichier. Impossible de supprimer l'ancien JSON généré.");
    fs::remove(legacy);
  }
}

// target_dir must exist. Both kept names are checked before the first deletion, so a plain file in
// their place raises while the folder is still whole.
void clean_generated_output(const fs::path& target_dir) {
  for (const char* name : {"assets", "covers"}) {
    const fs::path path = target_dir / name;
    if (fs::exists(path) && !fs::is_directory(path))
      throw std::runtime_error("Le chemin " + path.string() +
                               " existe mais n'est pas un dossier. Impossible de préparer le dossier de sortie.");
  }
  for (const auto& entry : fs::directory_iterator(target_dir)) {
    const std::string name = entry.path().filename().string();
    // is_directory follows links, so a link to a folder needs this test to be removed as a link,
    // with its target left alone.
    const bool is_link = entry.is_symlink();
    // A link named assets or covers that leads to a folder is kept too.
    if ((name == "assets" || name == "covers") && entry.is_directory()) continue;
    if (entry.is_directory() && !is_link)
      fs::remove_all(entry.path());
    else
      fs::remove(entry.path());
  }
  fs::create_directories(target_dir / "assets");
  fs::create_directories(target_dir / "covers");
  remove_legacy_asset_json(target_dir);
}

}  // namespace fendril
