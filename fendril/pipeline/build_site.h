#pragma once
// The site generator's public names, for the command line and the window.
//
// Générateur statique : Excel -> site HTML (sans backend)
// - Lit : CONFIG, PAGES, COLLECTIONS, REVUES, CONTACTS + un onglet catalogue
// - Génère : index.html, catalogue.html, nouveautes.html, a-paraitre.html,
//   collections/, revues/, pages statiques et assets/ dans le dossier de sortie choisi
// - Catalogue HTML autonome ; recherche et filtres (collection / format / année)
//   activés progressivement côté navigateur
#include "fendril/workbook/data_models.h"
#include "fendril/workbook/excel_data.h"
#include "fendril/publish/ftp_publish.h"
#include "fendril/pipeline/orchestrator.h"
#include "fendril/pipeline/orchestrator_cli.h"
#include "fendril/validation/validation.h"
