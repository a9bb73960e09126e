#pragma once
// Every text the news editor's window shows that depends on data, and the list's columns. Display-free.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "actualites/actualites_store.h"

namespace actualites::editor_texts {

inline constexpr std::string_view READY = "Prêt.";
inline constexpr std::string_view NEW_ITEM = "Nouvelle actualité : remplissez le formulaire puis « Enregistrer ».";
inline constexpr std::string_view HELP =
    "Ces trois champs sont indépendants : une actualité peut concerner un salon, un prix, un colloque… sans "
    "livre ni image. Sur la page Actualités du site, le titre et le visuel renvoient à la fiche du livre si un "
    "ISBN du catalogue est renseigné ; le lien externe (inscription, programme, article…) est affiché en plus, "
    "à la fin de l'actualité.";
inline constexpr std::string_view SHORTCUTS_HINT = "Ctrl+I : italique — Ctrl+B : gras";
inline constexpr std::string_view LINK_ADDRESS_PROMPT =
    "Adresse du lien (elle doit commencer par http:// ou https://) :";
inline constexpr std::string_view LINK_LABEL_PROMPT = "Texte visible du lien (laissez vide pour afficher l'adresse) :";

std::string window_title(const std::filesystem::path& workbook);

// One line of the list: its identifier (the sheet row) and the four columns.
struct ListRow {
  std::string id, active, date, title, image;
};
ListRow list_row(const Actu& actu);
// The date field's text for an item: DD/MM/YYYY, or the unreadable text as it stands.
std::string date_text(const Actu& actu);

std::string toggle_question(const Actu& actu);
std::string toggle_status(bool now_active);
std::string editing_status(std::size_t row);
std::string saved_status(std::size_t row);

std::string book_found(const Book& book);
std::string unknown_isbn(const std::string& isbn);
std::string invalid_isbn(const std::string& typed);
std::string cover_of_unknown_book(const std::string& isbn);
std::string replace_visual_question(const std::string& current, const std::string& cover_file);
std::string image_conflict_question(const std::string& name);
// The blocking issues' messages, a blank line between them.
std::string blocking_issues(const std::vector<Issue>& issues);

}  // namespace actualites::editor_texts
