/*
 * Decides whether a folder may be used as output before a generation writes there, and leaves the
 * marker that lets a later run accept it. check_output_folder first rejects an output that is or
 * contains the workbook or the covers folder, then accepts a missing or empty folder or a previous
 * site, and ends in refuse for the rest. The containment tests come first, so a previous site into
 * which the workbook was moved is still refused.
 */
#include "fendril/pipeline/output_folder_guard.h"

#include <algorithm>
#include <vector>

#include "core/files.h"
#include "fendril/pipeline/orchestrator.h"
#include "fendril/pipeline/orchestrator_internal.h"

namespace fendril {

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& p) { return "« " + p.string() + " »"; }

[[noreturn]] void refuse(const fs::path& out, const std::string& why) {
  throw OutputFolderRefusedError("Dossier de sortie refusé : " + quoted(out) + " " + why +
                                 " Une génération remplace tout le contenu du dossier de sortie (sauf assets/ et "
                                 "covers/) : choisissez un dossier vide, un nouveau dossier ou un site déjà "
                                 "généré.");
}

// "a, b, c et 4 autre(s) élément(s)": enough for the user to recognise the folder.
std::string some_entries(const fs::path& dir) {
  std::vector<std::string> names;
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    ++count;
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no fixed order, so sorting keeps the message stable. Seven files a to
  // g give "a, b, c, d, e et 2 autre(s) élément(s)".
  std::sort(names.begin(), names.end());
  const std::size_t shown = std::min<std::size_t>(names.size(), 5);
  std::string text;
  for (std::size_t i = 0; i < shown; ++i) text += (i ? ", " : "") + names[i];
  if (count > shown) text += " et " + std::to_string(count - shown) + " autre(s) élément(s)";
  return text;
}

}  // namespace

bool is_previous_site(const fs::path& dir) {
  // With an error_code, a status that cannot be read gives false instead of an exception, so the
  // folder does not count as a previous site.
  std::error_code ec;
  return fs::is_regular_file(dir / SITE_MARKER_FILE, ec) || fs::is_regular_file(dir / "catalogue.json", ec);
}

void write_site_marker(const fs::path& dir) {
  core::write_file(dir / SITE_MARKER_FILE, "Site généré par FENDRIL.\n");
}

void check_output_folder(const fs::path& out_dir, const fs::path& excel_path,
                         const std::optional<fs::path>& covers_dir) {
  const fs::path out = _resolve_path(out_dir);
  const fs::path workbook = _resolve_path(excel_path);
  if (_is_relative_to(workbook, out))
    refuse(out, workbook == out ? "est le classeur lui-même." : "contient le classeur " + quoted(workbook) + ".");
  if (covers_dir && !covers_dir->empty()) {
    const fs::path covers = _resolve_path(*covers_dir);
    if (_is_relative_to(covers, out))
      refuse(out, covers == out ? "est le dossier des couvertures."
                                : "contient le dossier des couvertures " + quoted(covers) + ".");
  }
  std::error_code ec;
  if (!fs::is_directory(out, ec)) return;  // missing: created; a file: refused by the transaction
  // A fresh iterator equal to the default-constructed end iterator means the folder has no
  // entries.
  if (fs::directory_iterator(out) == fs::directory_iterator() || is_previous_site(out)) return;
  refuse(out, "n'est pas vide et ne contient pas de site généré par FENDRIL (il contient : " + some_entries(out) +
                  ").");
}

}  // namespace fendril
