// kalvet: checks ONIX files from a script. Prints one finding per line; exit status 0 when there is
// none, 1 when there are findings, 2 on a usage error, a missing file or a file that could not be checked.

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
    "Un DOSSIER est parcouru à la recherche des fichiers .xml et .onix.\n"
    "Code de sortie : 0 aucun problème, 1 problèmes trouvés, 2 erreur d'utilisation,\n"
    "fichier absent ou fichier impossible à vérifier.\n";

int usage_error(const std::string& why) {
  std::cerr << "kalvet : " << why << "\n" << "Essayez « kalvet --help ».\n";
  return EXIT_USAGE;
}

bool is_onix_name(const fs::path& path) {
  std::string ext = core::unicode::to_lower(path.extension().string());
  return ext == ".xml" || ext == ".onix";
}

std::vector<std::string> split_schemas(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = std::min(list.find(',', start), list.size());
    std::string name = core::unicode::trim(list.substr(start, comma - start));
    if (!name.empty()) names.push_back(name);
    start = comma + 1;
  }
  return names;
}

// One finding per line, even when the message quotes a value that spans lines.
std::string on_one_line(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return text;
}

bool progress_wanted() { return core::os::is_terminal(core::os::Stream::Error); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> schemas{"xsd"};
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto option_value = [&](const std::string& option) -> std::optional<std::string> {
      if (arg == option) {
        if (i + 1 >= argc) return std::nullopt;
        return std::string(argv[++i]);
      }
      return arg.substr(option.size() + 1);
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << USAGE;
      return 0;
    } else if (arg == "--version") {
      std::cout << "kalvet " << KALVET_VERSION << "\n";
      return 0;
    } else if (arg == "--schemas" || arg.starts_with("--schemas=")) {
      auto value = option_value("--schemas");
      if (!value) return usage_error("--schemas attend une liste, par exemple xsd,rng,google");
      schemas = split_schemas(*value);
      static const std::set<std::string> known{"xsd", "rng", "google"};
      for (const auto& name : schemas)
        if (!known.contains(name)) return usage_error(fmt::format("vérification inconnue « {} » (xsd, rng ou google)", name));
      if (schemas.empty()) return usage_error("--schemas attend au moins une vérification");
    } else if (arg == "--schema-dir" || arg.starts_with("--schema-dir=")) {
      auto value = option_value("--schema-dir");
      if (!value || value->empty()) return usage_error("--schema-dir attend un dossier");
      kalvet::set_schema_dir(*value);
    } else if (arg == "--") {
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
    if (fs::is_directory(input, ec)) {
      std::vector<fs::path> found;
      for (auto it = fs::recursive_directory_iterator(input, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec))
        if (it->is_regular_file(ec) && is_onix_name(it->path())) found.push_back(it->path());
      std::sort(found.begin(), found.end());
      files.insert(files.end(), found.begin(), found.end());
    } else if (fs::is_regular_file(input, ec)) {
      files.push_back(input);
    } else {
      std::cerr << "kalvet : fichier introuvable : " << input.string() << "\n";
      missing = true;
    }
  }
  if (missing) return EXIT_USAGE;

  const bool progress = progress_wanted() && files.size() > 1;
  bool findings = false, failed = false;
  for (std::size_t n = 0; n < files.size(); ++n) {
    if (progress) std::cerr << fmt::format("[{}/{}] {}\n", n + 1, files.size(), files[n].string());
    try {
      for (const kalvet::Message& message : kalvet::validate(files[n], schemas)) {
        std::cout << on_one_line(message.short_form()) << "\n";
        findings = true;
      }
    } catch (const std::exception& e) {
      std::cerr << "kalvet : " << files[n].string() << " : " << e.what() << "\n";
      failed = true;
    }
  }
  std::cout.flush();
  if (failed) return EXIT_USAGE;
  return findings ? EXIT_FINDINGS : 0;
}
