#pragma once
// Remplacement transactionnel du dossier de sortie local.
// The new site is composed in a hidden sibling folder and swapped in by two renames,
// with the old site kept as a backup until the swap has succeeded.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "core/file_ops.h"

namespace fendril {

// Erreur explicite lors du basculement transactionnel.
class OutputTransactionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Le nettoyage a échoué après une erreur initiale.
class OutputCleanupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Told, in French, what went wrong without undoing the commit (a backup that could not be removed).
using WarningSink = std::function<void(const std::string&)>;

class StagedOutput {
 public:
  // Every rename, swap and deletion goes through `files`, which must outlive the transaction.
  StagedOutput(std::filesystem::path out_dir, std::filesystem::path staging_dir,
               core::FileOps& files = core::real_file_ops(), WarningSink on_warning = {});
  // Its temporary folders are removed when the process is interrupted, until the transaction ends.
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  const std::filesystem::path& out_dir() const { return out_dir_; }
  const std::filesystem::path& staging_dir() const { return staging_dir_; }
  const std::optional<std::filesystem::path>& backup_dir() const { return backup_dir_; }
  bool committed() const { return committed_; }

  // Puts the staging folder in place of the output folder; a second call does nothing.
  void commit();
  // The old site, once out of the way, is then deleted on a background thread instead of inside
  // commit (see wait_for_background_removals); its failure is the same warning, given later.
  void remove_backup_in_background() { background_removal_ = true; }
  // Deletes the staging folder unless committed.
  void cleanup();
  // Cleanup after a failed generation; a cleanup failure becomes OutputCleanupError.
  void cleanup_after_error(const std::exception& initial_exc);

 private:
  void swap_with_backup();
  void install_staging();

  core::FileOps& files_;
  WarningSink on_warning_;
  std::filesystem::path out_dir_;
  std::filesystem::path staging_dir_;
  std::optional<std::filesystem::path> backup_dir_;
  bool committed_ = false;
  bool background_removal_ = false;
  std::uint64_t staging_on_interrupt_ = 0;
  std::uint64_t backup_on_interrupt_ = 0;
};


// Opens the transaction, runs `work` inside it and cleans up: leaving without commit discards the work,
// an error of `work` is passed on after the staging folder has been removed.
// The staging folder starts as a copy of the output folder; when `seed_only` is given, only those
// top-level entries are carried over (a caller that empties the rest anyway saves a copy of the whole
// site), and their files are hard links to the old site's, not copies: such a caller must replace
// files there (core::write_file, core::copy_file_preserving), never write into them.
void staged_output(const std::filesystem::path& out_dir, const std::function<void(StagedOutput&)>& work,
                   const std::optional<std::set<std::string>>& seed_only = std::nullopt,
                   core::FileOps& files = core::real_file_ops(), const WarningSink& on_warning = {});

}  // namespace fendril
