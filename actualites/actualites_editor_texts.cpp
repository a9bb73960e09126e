/*
 * Turns items, books, row numbers and issues into the French sentences and list columns that the
 * window shows. The functions only read their arguments and return new strings, so they can be
 * called in any order. Line breaks inside a message are part of its layout.
 */
#include "actualites/actualites_editor_texts.h"

namespace actualites::editor_texts {

std::string window_title(const std::filesystem::path& workbook) {
  return "Actualités — " + workbook.filename().string();
}

// A parsed date wins; otherwise the raw text is shown so the user can correct it. With neither,
// the result is empty.
std::string date_text(const Actu& actu) { return actu.date ? format_date_fr(actu.date) : actu.date_raw; }

ListRow list_row(const Actu& actu) {
  // An item without a row gets the identifier "0", which no listed item can have since the store
  // reads from sheet row 2.
  return {std::to_string(actu.row.value_or(0)), actu.is_active ? "✔" : "—", date_text(actu), actu.title, actu.image};
}

std::string toggle_question(const Actu& actu) {
  std::string verb = actu.is_active ? "désactiver" : "réactiver";
  // An empty title is replaced by a placeholder, so the quotation marks are not left empty.
  return "Voulez-vous " + verb + " « " + (actu.title.empty() ? "(sans titre)" : actu.title) + " » ?";
}

std::string toggle_status(bool now_active) {
  return std::string("Actualité ") + (now_active ? "réactivée" : "désactivée") + " et classeur enregistré.";
}

std::string editing_status(std::size_t row) { return "Modification de la ligne " + std::to_string(row) + "."; }

std::string saved_status(std::size_t row) {
  return "Actualité enregistrée (ligne " + std::to_string(row) + "). Classeur sauvegardé.";
}

// The page and cover sentences are added only when the book has a slug or a cover file; the title
// line is present in each case.
std::string book_found(const Book& book) {
  std::string info = "Livre trouvé : " + book.title;
  if (!book.slug.empty())
    info += "\nSur le site, le titre de l'actualité renverra à sa fiche (livres/" + book.slug + ".html).";
  if (!book.cover_file.empty())
    info += "\nSa couverture (" + book.cover_file +
            ") peut servir de visuel si vous le souhaitez : bouton « Choisir la couverture comme visuel ».";
  return info;
}

std::string unknown_isbn(const std::string& isbn) {
  return "L'ISBN " + isbn +
         " n'existe pas dans le catalogue (feuille Master_Site).\nVérifiez le numéro, ou continuez si l'actualité "
         "ne concerne pas un livre du catalogue.";
}

std::string invalid_isbn(const std::string& typed) {
  return "« " + typed + " » n'est pas un ISBN valide : il faut 13 chiffres\n(les espaces et tirets sont acceptés).";
}

std::string cover_of_unknown_book(const std::string& isbn) {
  return "L'ISBN " + isbn + " n'a pas été trouvé dans le catalogue :\nimpossible d'en récupérer la couverture.";
}

std::string replace_visual_question(const std::string& current, const std::string& cover_file) {
  return "Un visuel est déjà choisi (" + current + ").\nLe remplacer par la couverture " + cover_file + " ?";
}

std::string image_conflict_question(const std::string& name) {
  return "Une image nommée " + name +
         " existe déjà dans le dossier des actualités.\n\nOui : remplacer le fichier existant\nNon : conserver le "
         "fichier existant\nAnnuler : ne rien faire";
}

// An empty result means that nothing blocks saving, though confirmable issues may still be in the
// list.
std::string blocking_issues(const std::vector<Issue>& issues) {
  std::string out;
  for (const auto& issue : issues) {
    // Confirmable issues are questions the user can answer with yes, so they are left out of this
    // text.
    if (issue.confirmable) continue;
    // Testing the output rather than the index keeps a skipped first issue from leaving a blank
    // line at the top.
    if (!out.empty()) out += "\n\n";
    out += issue.message;
  }
  return out;
}

}  // namespace actualites::editor_texts
