#pragma once
// The pipeline every site generation goes through: workbook, validation, staged generation, publishing.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "fendril/validation.h"

namespace fendril {

// Configuration invalide du dossier source des assets.
class AssetSourceError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Generated at the site root; never copied from the top of the assets source.
inline const std::set<std::string> RESERVED_ASSET_ROOT_JSON = {"actualites.json", "catalogue.json"};

std::filesystem::path _resolve_path(const std::filesystem::path& path);
bool _is_relative_to(const std::filesystem::path& child, const std::filesystem::path& parent);

std::optional<std::filesystem::path> validate_assets_source(const std::optional<std::filesystem::path>& assets_dir,
                                                            const std::filesystem::path& out_dir);
std::vector<std::filesystem::path> ignored_reserved_asset_json(const std::optional<std::filesystem::path>& assets_dir);
void copy_assets_tree(const std::filesystem::path& assets_dir, const std::filesystem::path& out_dir);
// Supprime les anciennes copies générées sous assets/ sans toucher aux autres assets.
void remove_legacy_asset_json(const std::filesystem::path& out_dir);
// Prépare le staging : seuls assets/ et covers/ persistent entre générations.
void clean_generated_output(const std::filesystem::path& target_dir);

}  // namespace fendril
