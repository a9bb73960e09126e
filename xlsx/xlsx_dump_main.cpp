// xlsx_dump [--summary] FILE: prints what the reader reads of a workbook, as JSON, or per sheet
// its size only.
#include <cstring>
#include <iostream>
#include <string>

#include "xlsx/dump.h"
#include "xlsx/workbook.h"

// The exit status is 0 on success, 1 when a WorkbookError is caught or the output stream has
// failed, and 2 for a wrong command line.
int main(int argc, char** argv) {
  const std::string first = argc >= 2 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::cout << "Usage : xlsx_dump [--summary] CLASSEUR.xlsx\n"
                 "Affiche en JSON ce que le lecteur lit du classeur : les feuilles dans l'ordre, leur nom,\n"
                 "et chaque cellule non vide avec sa ligne, sa colonne, son type et sa valeur.\n"
                 "  --summary  une ligne par feuille : son nom, sa dernière ligne et sa dernière colonne\n"
                 "             remplies, et son nombre de cellules non vides (toutes les feuilles sont lues).\n";
    return 0;
  }
  if (argc == 2 && first == "--version") {
    std::cout << "xlsx_dump 1.0.0\n";
    return 0;
  }
  // The option counts only as the first of exactly two arguments. Given alone, "--summary" makes
  // argc 2 and is taken as the file name.
  const bool summary = argc == 3 && first == "--summary";
  if (argc != 2 && !summary) {
    std::cerr << "Usage : xlsx_dump [--summary] CLASSEUR.xlsx (--help pour l'aide)\n";
    return 2;
  }
  std::ios::sync_with_stdio(false);
  try {
    auto workbook = xlsx::Workbook::open(argv[argc - 1]);
    if (summary)
      xlsx::write_workbook_summary(workbook, std::cout);
    else
      xlsx::write_workbook_json(workbook, std::cout);
    // Flush before testing the stream: a write error on text still in the buffer, as on a full
    // disk, shows up here and must turn into status 1.
    std::cout.flush();
    return std::cout ? 0 : 1;
  } catch (const xlsx::WorkbookError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
