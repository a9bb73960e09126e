/*
 * Holds the logic behind the validator window with no display code: it checks that the schemas are
 * there, turns the typed fields into a run, carries the run out and words the results. plan_run
 * gives either a box to show or a plan, and check_files takes that plan, possibly on another
 * thread, and reports only through the `put` callback.
 */
#include "onix_validator/validation_run.h"

#include <fmt/format.h>

#include "onix_validator/file_list.h"
#include "onix_validator/kalvet.h"
#include "onix_validator/schema_table.h"

namespace kalvet {

namespace fs = std::filesystem;

std::optional<Box> missing_dependency() {
  const std::vector<fs::path> missing = missing_schema_files();
  if (missing.empty()) return std::nullopt;
  return Box{Box::Kind::warning, "Dépendance manquante",
             fmt::format("Les schémas ONIX livrés avec le programme sont introuvables ({} fichier(s) manquant(s), "
                         "dont {}).\nLa validation est impossible : réinstallez FENDRIL-ONIX.",
                         missing.size(), missing.front().string())};
}

std::variant<Box, RunPlan> plan_run(const std::string& path_text, bool recursive, const std::string& ext_text,
                                    const std::string& schemas_text) {
  // A field left blank gives an empty path, which gets the same box as a path that does not exist.
  const fs::path path = expand_user_path(path_text);
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec))
    return Box{Box::Kind::error, "Chemin invalide", "Choisis un fichier ou un dossier existant."};
  RunPlan plan{iter_files(path, recursive, parse_extensions(ext_text)), parse_schemas(schemas_text)};
  if (plan.files.empty())
    return Box{Box::Kind::info, "Aucun fichier", "Aucun fichier à valider (extensions / dossier)."};
  return plan;
}

void check_files(const RunPlan& plan, const std::function<void(RunEvent)>& put, const Checker& check) {
  // An empty std::function tests false and selects the engine. The lambda picks the overload of
  // validate that takes a path.
  const Checker& run = check ? check : Checker([](const fs::path& file, const std::vector<std::string>& schemas) {
    return validate(file, schemas);
  });
  // Filled as the files are checked but handed over only after the last one, so a failure part way
  // sends an error and no rows.
  RunEvent done{.kind = RunEvent::Kind::done, .files = plan.files.size()};
  try {
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
      const fs::path& file = plan.files[i];
      put({.kind = RunEvent::Kind::status, .text = progress_status(i + 1, plan.files.size(), file)});
      std::vector<Message> messages = run(file, plan.schemas);
      done.total += messages.size();
      // The file path is passed along for findings that carry no location of their own.
      for (const Message& m : messages) done.rows.push_back(parse_short(m.short_form(), file.string()));
    }
  } catch (const std::exception& e) {
    put({.kind = RunEvent::Kind::error, .text = e.what()});
    return;
  } catch (...) {
    put({.kind = RunEvent::Kind::error, .text = "erreur inconnue"});
    return;
  }
  put(std::move(done));
}

std::string running_status(std::size_t files) { return fmt::format("Validation en cours… ({} fichier(s))", files); }

std::string progress_status(std::size_t number, std::size_t files, const fs::path& file) {
  return fmt::format("Validation {}/{} : {}", number, files, file.filename().string());
}

std::string finished_status(std::size_t total, std::size_t files) {
  if (total == 0) return fmt::format("✅ OK — {} fichier(s), aucune erreur.", files);
  return fmt::format("❌ {} erreur(s) — {} fichier(s).", total, files);
}

bool report_possible(std::size_t total) { return total > 0; }

Box nothing_to_save() { return {Box::Kind::info, "Rien à enregistrer", "Aucune erreur à exporter."}; }

Box save_rows(const std::vector<ErrRow>& rows, const std::string& report_path_text) {
  const fs::path path = expand_user_path(report_path_text);
  try {
    // Any exception from the writing becomes an error box, so the caller always has something to
    // show.
    write_findings_csv(path, rows);
  } catch (const std::exception& e) {
    return {Box::Kind::error, "Erreur", std::string("Impossible d'écrire le rapport :\n") + e.what()};
  }
  return {Box::Kind::info, "Rapport enregistré", "Rapport CSV écrit :\n" + path.string()};
}

}  // namespace kalvet
