#pragma once
// The pipeline every site generation goes through: workbook, validation, staged generation, publishing.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/table.h"
#include "fendril/pipeline/build_observer.h"
#include "fendril/workbook/data_models.h"
#include "fendril/publish/ftp_publish.h"
#include "fendril/validation/validation.h"
#include "xlsx/workbook.h"

namespace fendril {

// Configuration invalide du dossier source des assets.
class AssetSourceError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Generated at the site root; never copied from the top of the assets source.
inline const std::set<std::string> RESERVED_ASSET_ROOT_JSON = {"actualites.json", "catalogue.json"};

std::optional<std::filesystem::path> validate_assets_source(const std::optional<std::filesystem::path>& assets_dir,
                                                            const std::filesystem::path& out_dir);
std::vector<std::filesystem::path> ignored_reserved_asset_json(const std::optional<std::filesystem::path>& assets_dir);
void copy_assets_tree(const std::filesystem::path& assets_dir, const std::filesystem::path& out_dir);
// Supprime les anciennes copies générées sous assets/ sans toucher aux autres assets.
void remove_legacy_asset_json(const std::filesystem::path& out_dir);
// Prépare le staging : seuls assets/ et covers/ persistent entre générations.
void clean_generated_output(const std::filesystem::path& target_dir);

struct BuildOptions {
  std::optional<std::filesystem::path> covers_dir;
  bool validate_only = false;
  // Overrides the configuration's window for new titles.
  std::optional<int> new_months;
  bool publish = false;
  // Certificate authorities for an FTPS host with its own (see FtpTlsOptions).
  FtpTlsOptions ftp_tls;
  bool force_alerts = true;
  std::optional<std::filesystem::path> assets_dir;
  // Told the stages, page counts, warnings and FTP events of the build; none when null. It must
  // outlive the call.
  BuildObserver* observer = nullptr;
};

// One generation: reads and validates the workbook, then writes the check files only, or the whole site
// through the output transaction, and publishes it when asked. Raises the validation errors, AssetSourceError,
// the transaction's errors and any reader, loader or file-system error unchanged.
ValidationReport build_site(const std::filesystem::path& excel_path, const std::filesystem::path& out_dir,
                            const BuildOptions& options = {});

// Everything read from the workbook for one build.
struct LoadedSite {
  SiteConfig cfg;
  core::Table books;
  core::Table pages;
  core::Table collections;
  core::Table revues;
  core::Table contacts;
  core::Table actualites;
};
// Steps shared by the build and the window's own check before it: every sheet loaded as the build
// reads it (new_months overrides the configuration's), then validated.
LoadedSite load_site(const xlsx::Workbook& wb, std::optional<int> new_months = std::nullopt);
ValidationReport validate_loaded_site(const LoadedSite& site, const std::filesystem::path& excel_path,
                                      const std::filesystem::path& out_dir,
                                      const std::optional<std::filesystem::path>& covers_dir);

}  // namespace fendril
