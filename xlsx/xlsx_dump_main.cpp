// xlsx_dump FILE: prints what the reader reads of a workbook, as JSON.
#include <cstring>
#include <iostream>

#include <nlohmann/json.hpp>

#include "xlsx/dump.h"
#include "xlsx/workbook.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << "Usage : xlsx_dump CLASSEUR.xlsx\n"
                 "Affiche en JSON ce que le lecteur lit du classeur : les feuilles dans l'ordre, leur nom,\n"
                 "et chaque cellule non vide avec sa ligne, sa colonne, son type et sa valeur.\n";
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "xlsx_dump 1.0.0\n";
    return 0;
  }
  if (argc != 2) {
    std::cerr << "Usage : xlsx_dump CLASSEUR.xlsx (--help pour l'aide)\n";
    return 2;
  }
  try {
    auto workbook = xlsx::Workbook::open(argv[1]);
    std::cout << xlsx::dump_workbook(workbook).dump(1) << "\n";
    return 0;
  } catch (const xlsx::WorkbookError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
