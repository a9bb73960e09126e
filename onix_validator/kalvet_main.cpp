// kalvet: checks ONIX files from a script. Prints one finding per line; exit status 0 when there is
// none, 1 when there are findings (a file that is not well-formed gives one), 2 on a usage error, a
// missing file, a folder without ONIX file or a broken installation (schema or profile missing).
// On a terminal, a verdict per file and a total follow on the standard error.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "core/os.h"
#include "core/unicode.h"
#include "onix_validator/file_list.h"
#include "onix_validator/kalvet.h"
#include "onix_validator/schema_table.h"

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_FINDINGS = 1;
constexpr int EXIT_USAGE = 2;

const char* const USAGE =
    "Usage : kalvet [--schemas xsd,rng,google] [--schema-dir DOSSIER] FICHIER|DOSSIER...\n"
    "\n"
    "Vérifie des fichiers ONIX for Books (2.1, 3.0, 3.1) et affiche une ligne par problème :\n"
    "  niveau - vérification - emplacement - message\n"
    "\n"
    "  --schemas LISTE      vérifications, dans l'ordre : xsd (XML Schema), rng (RELAX NG),\n"
    "                       google (profil Google Play Books) ; par défaut : xsd\n"
    "  --schema-dir DOSSIER dossier des schémas ONIX (sinon $KALVET_SCHEMA_DIR, sinon le dossier\n"
    "                       « schemas » à côté du programme)\n"
    "  --help, --version\n"
    "\n"
    "Un DOSSIER est parcouru, sous-dossiers compris, à la recherche des fichiers .xml et .onix.\n"
    "Sur un terminal, un verdict par fichier et un total suivent, sur la sortie d'erreur.\n"
    "\n"
    "Code de sortie :\n"
    "  0  aucun problème ;\n"
    "  1  problèmes trouvés ; un fichier mal formé (XML illisible) ou dont la version ONIX ne peut\n"
    "     être déterminée compte parmi eux : il donne une ligne CRITICAL et le code 1 ;\n"
    "  2  erreur d'utilisation, fichier ou dossier introuvable, dossier sans fichier ONIX,\n"
    "     schéma ou profil manquant (installation incomplète).\n";

// Returns the status instead of exiting, so main can end with `return usage_error(...)`. The text
// goes to standard error, which leaves standard output to the findings.
int usage_error(const std::string& why) {
  std::cerr << "kalvet : " << why << "\n" << "Essayez « kalvet --help ».\n";
  return EXIT_USAGE;
}

// One finding per line, even when the message quotes a value that spans lines.
std::string on_one_line(std::string text) {
  // Breaks are replaced one for one: "Un\ntitre" becomes "Un titre", and a \r\n pair becomes two
  // spaces.
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return text;
}

// How one file went, for the verdicts shown on a terminal.
struct Verdict {
  fs::path file;
  std::size_t findings = 0;
  std::string failure;  // why it could not be checked at all
};

// Zero and one both take the singular, as French does: "0 valide", "1 fichier", "2 fichiers".
std::string plural(std::size_t n, const char* word) { return fmt::format("{} {}{}", n, word, n > 1 ? "s" : ""); }

void print_verdicts(const std::vector<Verdict>& verdicts) {
  std::size_t valid = 0, with_findings = 0, findings = 0, failed = 0;
  for (const Verdict& v : verdicts) {
    // The failure is tested first: a file that could not be checked also has zero findings and
    // would otherwise count as valid.
    if (!v.failure.empty()) {
      std::cerr << fmt::format("{} : non vérifié ({})\n", v.file.string(), v.failure);
      ++failed;
    } else if (v.findings == 0) {
      std::cerr << fmt::format("{} : valide\n", v.file.string());
      ++valid;
    } else {
      std::cerr << fmt::format("{} : {} problème(s)\n", v.file.string(), v.findings);
      ++with_findings;
      findings += v.findings;
    }
  }
  // Two clean files and one with four findings give "3 fichiers : 2 valides, 1 avec 4
  // problème(s)"; the parts about findings and failures are left out when their count is zero.
  std::string total = fmt::format("{} : {}", plural(verdicts.size(), "fichier"), plural(valid, "valide"));
  if (with_findings) total += fmt::format(", {} avec {} problème(s)", with_findings, findings);
  if (failed) total += fmt::format(", {} non vérifié{}", failed, failed > 1 ? "s" : "");
  std::cerr << total << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> schemas{"xsd"};
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Reads the value in either spelling. For "--schemas xsd" it takes the next word and moves i
    // past it, or returns nullopt when there is none. For "--schemas=xsd" the option has 9
    // characters, so substr(10) gives "xsd". The caller has already matched the option or its "="
    // form, so the offset cannot pass the end of arg.
    auto option_value = [&](const std::string& option) -> std::optional<std::string> {
      if (arg == option) {
        if (i + 1 >= argc) return std::nullopt;
        return std::string(argv[++i]);
      }
      return arg.substr(option.size() + 1);
    };
    // Words are handled from left to right, so an error in an earlier word comes before --help,
    // and words after it are not read.
    if (arg == "--help" || arg == "-h") {
      std::cout << USAGE;
      return 0;
    } else if (arg == "--version") {
      std::cout << "kalvet " << KALVET_VERSION << "\n";
      return 0;
    } else if (arg == "--schemas" || arg.starts_with("--schemas=")) {
      auto value = option_value("--schemas");
      if (!value) return usage_error("--schemas attend une liste, par exemple xsd,rng,google");
      // A repeated --schemas replaces the earlier list instead of adding to it.
      schemas = kalvet::parse_schemas(*value);
      static const std::set<std::string> known{"xsd", "rng", "google"};
      // kalvet::validate ignores names it does not know, so a mistyped check would pass for a
      // valid file if it were not refused here.
      for (const auto& name : schemas)
        if (!known.contains(name)) return usage_error(fmt::format("vérification inconnue « {} » (xsd, rng ou google)", name));
      if (schemas.empty()) return usage_error("--schemas attend au moins une vérification");
    } else if (arg == "--schema-dir" || arg.starts_with("--schema-dir=")) {
      auto value = option_value("--schema-dir");
      if (!value || value->empty()) return usage_error("--schema-dir attend un dossier");
      kalvet::set_schema_dir(*value);
    } else if (arg == "--") {
      // After "--" the remaining words are inputs even when they begin with a dash; this loop uses
      // up i, which also ends the outer one.
      for (++i; i < argc; ++i) inputs.emplace_back(argv[i]);
    } else if (arg.starts_with("-") && arg != "-") {
      return usage_error(fmt::format("option inconnue « {} »", arg));
    } else {
      inputs.emplace_back(arg);
    }
  }
  if (inputs.empty()) return usage_error("aucun fichier à vérifier");

  std::vector<fs::path> files;
  bool missing = false;
  for (const fs::path& input : inputs) {
    std::error_code ec;
    // The error_code overloads return false instead of throwing, so a path that cannot be examined
    // ends up reported as not found.
    if (fs::is_directory(input, ec)) {
      std::vector<fs::path> found = kalvet::iter_files(input, true, {"xml", "onix"});
      if (found.empty()) {
        std::cerr << "kalvet : aucun fichier ONIX (.xml, .onix) dans le dossier " << input.string() << "\n";
        missing = true;
      }
      files.insert(files.end(), found.begin(), found.end());
    } else if (fs::is_regular_file(input, ec)) {
      files.push_back(input);
    } else {
      std::cerr << "kalvet : fichier introuvable : " << input.string() << "\n";
      missing = true;
    }
  }
  // The loop above goes through the whole list before this exit, so one run names each missing
  // input; no file is checked in that case.
  if (missing) return EXIT_USAGE;

  // Only standard error is tested, so the verdicts still show when standard output is redirected
  // to a file.
  const bool on_terminal = core::os::is_terminal(core::os::Stream::Error);
  const bool progress = on_terminal && files.size() > 1;
  std::vector<Verdict> verdicts;
  bool findings = false, failed = false;
  for (std::size_t n = 0; n < files.size(); ++n) {
    if (progress) std::cerr << fmt::format("[{}/{}] {}\n", n + 1, files.size(), files[n].string());
    // The reference holds only until the next emplace_back, which may move the vector's storage;
    // it is not used beyond this turn of the loop.
    Verdict& verdict = verdicts.emplace_back(Verdict{files[n]});
    try {
      for (const kalvet::Message& message : kalvet::validate(files[n], schemas)) {
        std::cout << on_one_line(message.short_form()) << "\n";
        ++verdict.findings;
        findings = true;
      }
    } catch (const std::exception& e) {
      // Without the flush, findings still in the buffer could appear after this error when both
      // streams go to the same place.
      std::cout.flush();
      std::cerr << "kalvet : " << files[n].string() << " : " << e.what() << "\n";
      verdict.failure = on_one_line(e.what());
      // A failure concerns this file alone: the loop goes on with the next one.
      failed = true;
    }
  }
  std::cout.flush();
  if (on_terminal) print_verdicts(verdicts);
  // A failure outranks findings, so status 1 means that all the files were checked.
  if (failed) return EXIT_USAGE;
  return findings ? EXIT_FINDINGS : 0;
}
