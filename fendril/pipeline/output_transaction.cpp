/*
 * Composes a site in a hidden staging folder and puts it in place of the output folder, or
 * discards it. staged_output seeds the staging folder, hands a StagedOutput to the caller's work,
 * and cleans up afterwards; the work itself must call commit. With no old site, commit is a single
 * rename; otherwise swap_with_backup moves the old site aside and commit then deletes it. The
 * committed_ flag is the turning point: before it a failure discards the staging folder, after it
 * the new site stays.
 */
#include "fendril/pipeline/output_transaction.h"

#include <cxxabi.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <typeinfo>

#include "fendril/pipeline/background_removal.h"
#include "core/os.h"

namespace fendril {

namespace fs = std::filesystem;

namespace {

// The 32 digits carry no hyphens, which is the form remove_stale_siblings looks for after "build-"
// or "backup-".
std::string uuid4_hex() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uint64_t hi = rng(), lo = rng();
  hi = (hi & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;  // version 4
  lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;  // RFC 4122 variant
  static const char* digits = "0123456789abcdef";
  std::string out(32, '0');
  // Digits are filled from the right of each half: i = 0 writes positions 15 and 31, i = 15 writes
  // 0 and 16. The version digit therefore lands at position 12, and position 16 is one of 8, 9, a
  // or b.
  for (int i = 0; i < 16; ++i) {
    out[15 - i] = digits[(hi >> (4 * i)) & 0xF];
    out[31 - i] = digits[(lo >> (4 * i)) & 0xF];
  }
  return out;
}

// typeid on the reference gives the thrown class, not std::exception. The demangled text is
// allocated with malloc, hence std::free; if demangling fails, the raw name is used.
std::string type_name(const std::exception& e) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? name.get() : typeid(e).name();
}

void remove_tree_quietly(core::FileOps& files, const fs::path& path) {
  try {
    if (files.exists(path)) files.remove_all(path);
  } catch (const std::exception&) {
    // Only ever called on the way out of a failure, which is the error to report.
  }
}

// Returns a free name without creating anything. Staying in the same parent lets the later moves
// be plain renames, and symlink_status makes a dangling link count as taken.
fs::path unique_neighbor(const fs::path& out_dir, const std::string& kind) {
  const fs::path parent = out_dir.parent_path();
  const std::string name = out_dir.filename().string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = parent / ("." + name + "." + kind + "-" + uuid4_hex());
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
  throw OutputTransactionError("Impossible de créer un nom temporaire unique près de " + out_dir.string() + ".");
}

}  // namespace

// Members are initialised in declaration order, so staging_dir_ already holds its path when it is
// registered for removal on interrupt.
StagedOutput::StagedOutput(fs::path out_dir, fs::path staging_dir, core::FileOps& files, WarningSink on_warning)
    : files_(files),
      on_warning_(std::move(on_warning)),
      out_dir_(std::move(out_dir)),
      staging_dir_(std::move(staging_dir)),
      staging_on_interrupt_(core::os::remove_on_interrupt(staging_dir_)) {}

void StagedOutput::install_staging() { files_.rename(staging_dir_, out_dir_); }

void StagedOutput::swap_with_backup() {
  backup_dir_ = unique_neighbor(out_dir_, "backup");
  backup_on_interrupt_ = core::os::remove_on_interrupt(*backup_dir_);
  // An interrupt waits for the swap to end: between two renames the old site lives only in the backup.
  const auto no_interrupt = core::os::defer_interrupts();
  // Where the file system allows it, the new site and the old one trade places in one step, so
  // the output folder never goes missing, even if the process is killed right here.
  if (files_.exchange(staging_dir_, out_dir_)) {
    committed_ = true;
    try {
      files_.rename(staging_dir_, *backup_dir_);
    } catch (const std::exception&) {
      backup_dir_ = staging_dir_;  // the old site stays under the staging name, removed below
    }
    return;
  }
  files_.rename(out_dir_, *backup_dir_);
  try {
    install_staging();
  } catch (const std::exception&) {
    try {
      // Whatever a failed install left at the output path must go first, as a folder cannot be
      // renamed onto a non-empty one.
      if (files_.exists(out_dir_)) files_.remove_all(out_dir_);
      files_.rename(*backup_dir_, out_dir_);
    } catch (const std::exception&) {
      std::throw_with_nested(OutputTransactionError(
          "Le remplacement du dossier de sortie a échoué et la restauration automatique a échoué aussi. "
          "Sauvegarde : " +
          backup_dir_->string() + ". Dossier attendu : " + out_dir_.string() + ". Intervention manuelle possible."));
    }
    remove_tree_quietly(files_, staging_dir_);
    // The inner handlers have ended, so this rethrows the install error, with the old site back in
    // place.
    throw;
  }
  committed_ = true;
}

void StagedOutput::commit() {
  if (committed_) return;
  if (!files_.exists(out_dir_)) {
    const auto no_interrupt = core::os::defer_interrupts();  // never cut a rename of the new site
    try {
      install_staging();
    } catch (const std::exception&) {
      remove_tree_quietly(files_, staging_dir_);
      throw;
    }
    committed_ = true;
    return;
  }
  swap_with_backup();
  // The path is captured by value because the background removal may report after this
  // StagedOutput is gone.
  auto message = [backup = *backup_dir_](const std::string& error) {
    return "Le nouveau site est en place, mais la sauvegarde temporaire n'a pas pu être supprimée : " +
           backup.string() + " (" + error + ")";
  };
  if (background_removal_) {
    // The caller (and its warning sink) may be gone by then: the process's error stream is told.
    remove_tree_in_background(*backup_dir_, files_, [message](const std::string& error) {
      std::cerr << "OutputBackupCleanupWarning: " << message(error) << std::endl;
    });
    return;
  }
  try {
    files_.remove_all(*backup_dir_);
  } catch (const std::exception& e) {
    // Calling an empty std::function would throw, so the sink is tested first. The commit stands
    // either way.
    if (on_warning_) on_warning_(message(e.what()));
  }
}

void StagedOutput::cleanup() {
  if (committed_) return;
  if (files_.exists(staging_dir_)) files_.remove_all(staging_dir_);
}

// Returns normally when cleanup succeeds, leaving the caller to rethrow the first error. Otherwise
// the new exception names the first error in its text and nests the cleanup failure.
void StagedOutput::cleanup_after_error(const std::exception& initial_exc) {
  try {
    cleanup();
  } catch (const std::exception&) {
    std::throw_with_nested(OutputCleanupError(
        "Une erreur est survenue pendant la génération, puis le nettoyage du staging a échoué. Erreur initiale : " +
        type_name(initial_exc) + ": " + initial_exc.what() + ". Staging résiduel : " + staging_dir_.string() +
        ". Nettoyage manuel possible."));
  }
}

void staged_output(const fs::path& out_dir_arg, const std::function<void(StagedOutput&)>& work,
                   const std::optional<std::set<std::string>>& seed_only, core::FileOps& files,
                   const WarningSink& on_warning) {
  const fs::path out_dir = fs::absolute(out_dir_arg).lexically_normal();
  const fs::path clean_out = out_dir.has_filename() ? out_dir : out_dir.parent_path();
  files.create_directories(clean_out.parent_path());
  const fs::path staging = unique_neighbor(clean_out, "build");
  // Interrupted while seeding: the partial staging folder goes too.
  const std::uint64_t seeding_on_interrupt = core::os::remove_on_interrupt(staging);
  // Lives until the function returns, so its registration overlaps the one made by tx and no gap
  // opens between seeding and the transaction.
  struct Forget {
    std::uint64_t id;
    ~Forget() { core::os::forget_on_interrupt(id); }
  } forget_seeding{seeding_on_interrupt};
  try {
    if (fs::exists(clean_out) && !fs::is_directory(clean_out))
      throw OutputTransactionError("Le chemin de sortie existe mais n'est pas un dossier : " + clean_out.string());
    if (fs::exists(clean_out)) {
      if (!seed_only) {
        files.copy_tree(clean_out, staging);
      } else {
        fs::create_directory(staging);
        // The staging folder will become the output folder, so it takes over the old permissions
        // instead of the defaults for a new folder.
        fs::permissions(staging, fs::status(clean_out).permissions(), fs::perm_options::replace);
        for (const auto& name : *seed_only) {
          const fs::path entry = clean_out / name;
          // A listed name that is neither a folder nor a regular file, such as a missing one, is
          // skipped without error.
          if (fs::is_directory(entry))
            files.link_tree(entry, staging / name);
          else if (fs::is_regular_file(entry))
            files.copy_file(entry, staging / name);
        }
      }
    } else {
      // False means the folder already existed: the name was taken after unique_neighbor checked
      // it.
      if (!fs::create_directories(staging))
        throw OutputTransactionError("Le dossier temporaire existe déjà : " + staging.string());
    }
  } catch (...) {
    remove_tree_quietly(files, staging);
    throw;
  }

  StagedOutput tx(clean_out, staging, files, on_warning);
  try {
    work(tx);
  } catch (const std::exception& e) {
    tx.cleanup_after_error(e);
    throw;
  }
  if (!tx.committed()) tx.cleanup();
}

StagedOutput::~StagedOutput() {
  core::os::forget_on_interrupt(staging_on_interrupt_);
  // A backup still being deleted in the background stays registered: an interrupt finishes the job.
  if (backup_on_interrupt_ && !background_removal_) core::os::forget_on_interrupt(backup_on_interrupt_);
}

}  // namespace fendril
