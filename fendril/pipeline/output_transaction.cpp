#include "fendril/pipeline/output_transaction.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <stdio.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <typeinfo>

#include "core/file_copy.h"

namespace fendril {

namespace fs = std::filesystem;

namespace {

std::mutex g_sink_mutex;
WarningSink g_sink;

void emit_warning(const std::string& message) {
  std::lock_guard lock(g_sink_mutex);
  if (g_sink)
    g_sink(message);
  else
    std::cerr << "OutputBackupCleanupWarning: " << message << std::endl;
}

std::string uuid4_hex() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uint64_t hi = rng(), lo = rng();
  hi = (hi & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;  // version 4
  lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;  // RFC 4122 variant
  static const char* digits = "0123456789abcdef";
  std::string out(32, '0');
  for (int i = 0; i < 16; ++i) {
    out[15 - i] = digits[(hi >> (4 * i)) & 0xF];
    out[31 - i] = digits[(lo >> (4 * i)) & 0xF];
  }
  return out;
}

std::string type_name(const std::exception& e) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? name.get() : typeid(e).name();
}

void remove_tree_quietly(const fs::path& path) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) fs::remove_all(path, ec);
}

}  // namespace

void set_output_warning_sink(WarningSink sink) {
  std::lock_guard lock(g_sink_mutex);
  g_sink = std::move(sink);
}

fs::path _unique_neighbor(const fs::path& out_dir, const std::string& kind) {
  const fs::path parent = out_dir.parent_path();
  const std::string name = out_dir.filename().string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = parent / ("." + name + "." + kind + "-" + uuid4_hex());
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
  throw OutputTransactionError("Impossible de créer un nom temporaire unique près de " + out_dir.string() + ".");
}

namespace {
PathOperation g_rename;
std::function<void(const fs::path&)> g_remove_tree;
std::function<bool(const fs::path&, const fs::path&)> g_exchange;
}  // namespace

void _set_exchange_for_tests(std::function<bool(const fs::path&, const fs::path&)> exchange) {
  g_exchange = std::move(exchange);
}

bool _exchange_paths(const fs::path& a, const fs::path& b) {
  if (g_exchange) return g_exchange(a, b);
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
  const int err = errno;
  if (err == ENOSYS || err == EINVAL || err == ENOTSUP) return false;
  throw fs::filesystem_error("échange des dossiers", a, b, std::error_code(err, std::generic_category()));
}

void _set_rename_for_tests(PathOperation rename) { g_rename = std::move(rename); }
void _set_remove_tree_for_tests(std::function<void(const fs::path&)> remove) { g_remove_tree = std::move(remove); }

void _rename_path(const fs::path& src, const fs::path& dst) {
  if (g_rename)
    g_rename(src, dst);
  else
    fs::rename(src, dst);
}

void _remove_tree(const fs::path& path) {
  if (g_remove_tree)
    g_remove_tree(path);
  else
    fs::remove_all(path);
}

void _install_staging(const fs::path& staging_dir, const fs::path& out_dir) { _rename_path(staging_dir, out_dir); }

StagedOutput::StagedOutput(fs::path out_dir, fs::path staging_dir)
    : out_dir_(std::move(out_dir)), staging_dir_(std::move(staging_dir)) {}

void StagedOutput::commit() {
  if (committed_) return;
  if (fs::exists(out_dir_)) {
    backup_dir_ = _unique_neighbor(out_dir_, "backup");
    // Where the file system allows it, the new site and the old one trade places in one step, so
    // the output folder never goes missing, even if the process is killed right here.
    if (_exchange_paths(staging_dir_, out_dir_)) {
      committed_ = true;
      try {
        _rename_path(staging_dir_, *backup_dir_);
      } catch (const std::exception&) {
        backup_dir_ = staging_dir_;  // the old site stays under the staging name, removed below
      }
    } else {
      _rename_path(out_dir_, *backup_dir_);
      try {
        _install_staging(staging_dir_, out_dir_);
      } catch (const std::exception&) {
        try {
          if (fs::exists(fs::symlink_status(out_dir_))) _remove_tree(out_dir_);
          _rename_path(*backup_dir_, out_dir_);
        } catch (const std::exception&) {
          std::throw_with_nested(OutputTransactionError(
              "Le remplacement du dossier de sortie a échoué et la restauration automatique a échoué aussi. "
              "Sauvegarde : " +
              backup_dir_->string() + ". Dossier attendu : " + out_dir_.string() +
              ". Intervention manuelle possible."));
        }
        remove_tree_quietly(staging_dir_);
        throw;
      }
      committed_ = true;
    }
    try {
      _remove_tree(*backup_dir_);
    } catch (const std::exception& e) {
      emit_warning("Le nouveau site est en place, mais la sauvegarde temporaire n'a pas pu être supprimée : " +
                   backup_dir_->string() + " (" + e.what() + ")");
    }
    return;
  }
  try {
    _install_staging(staging_dir_, out_dir_);
  } catch (const std::exception&) {
    remove_tree_quietly(staging_dir_);
    throw;
  }
  committed_ = true;
}

void StagedOutput::cleanup() {
  if (committed_) return;
  if (fs::exists(fs::symlink_status(staging_dir_))) _remove_tree(staging_dir_);
}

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
                   const std::optional<std::set<std::string>>& seed_only) {
  const fs::path out_dir = fs::absolute(out_dir_arg).lexically_normal();
  const fs::path clean_out = out_dir.has_filename() ? out_dir : out_dir.parent_path();
  fs::create_directories(clean_out.parent_path());
  const fs::path staging = _unique_neighbor(clean_out, "build");
  try {
    if (fs::exists(clean_out) && !fs::is_directory(clean_out))
      throw OutputTransactionError("Le chemin de sortie existe mais n'est pas un dossier : " + clean_out.string());
    if (fs::exists(clean_out)) {
      if (!seed_only) {
        core::copy_tree_preserving(clean_out, staging);
      } else {
        fs::create_directory(staging);
        fs::permissions(staging, fs::status(clean_out).permissions(), fs::perm_options::replace);
        for (const auto& name : *seed_only) {
          const fs::path entry = clean_out / name;
          if (fs::is_directory(entry))
            core::copy_tree_preserving(entry, staging / name);
          else if (fs::is_regular_file(entry))
            core::copy_file_preserving(entry, staging / name);
        }
      }
    } else {
      if (!fs::create_directories(staging))
        throw OutputTransactionError("Le dossier temporaire existe déjà : " + staging.string());
    }
  } catch (...) {
    remove_tree_quietly(staging);
    throw;
  }

  StagedOutput tx(clean_out, staging);
  try {
    work(tx);
  } catch (const std::exception& e) {
    tx.cleanup_after_error(e);
    throw;
  }
  if (!tx.committed()) tx.cleanup();
}

}  // namespace fendril
