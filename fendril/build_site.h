#pragma once
// The site generator's public names, for the command line and the window.
//
// Générateur statique : Excel -> site HTML (sans backend)
// - Lit : CONFIG, PAGES, COLLECTIONS, REVUES, CONTACTS + un onglet catalogue
// - Génère : index.html, catalogue.html, nouveautes.html, a-paraitre.html,
//   collections/, revues/, pages statiques et assets/ dans le dossier de sortie choisi
// - Catalogue HTML autonome ; recherche et filtres (collection / format / année)
//   activés progressivement côté navigateur
#include "fendril/data_models.h"
#include "fendril/excel_data.h"
#include "fendril/ftp_publish.h"
#include "fendril/orchestrator.h"
#include "fendril/orchestrator_cli.h"
#include "fendril/validation.h"
