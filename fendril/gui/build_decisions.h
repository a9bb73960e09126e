#pragma once
// Decision pure pour la GUI : blocages = stop, alertes = confirmation.
// What the window checks and asks before a build starts, and the texts that explain it; nothing here
// touches a display or writes to the output folder.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/table.h"
#include "fendril/site/published_slugs.h"
#include "fendril/validation/validation.h"

namespace fendril {

// The assets field checked against the output folder: none for an empty field, else the resolved
// source folder. Raises AssetSourceError unchanged.
std::optional<std::filesystem::path> resolve_assets_dir_for_gui(std::string_view assets_value,
                                                                const std::filesystem::path& out_dir);

using ConfirmAlerts = std::function<bool(const ValidationReport&)>;
// Blocking issues: false without asking; alerts: what confirm_alerts answers; otherwise true.
bool should_continue_after_validation(const ValidationReport& report, const ConfirmAlerts& confirm_alerts);

// One book row of a collision: its position in the catalogue sheet (0 for the first data row) and
// its row in the book table.
struct CollidingBook {
  std::size_t index = 0;
  std::size_t row = 0;
  bool operator==(const CollidingBook&) const = default;
};

// A book page path that two or more active rows produce, with those rows in table order.
struct BookUrlCollision {
  std::string public_path;
  std::vector<CollidingBook> items;
  bool operator==(const BookUrlCollision&) const = default;
};

// Retourne les groupes de livres actifs qui produisent la meme URL publique, sorted by path.
std::vector<BookUrlCollision> find_book_url_collisions(const core::Table* books);
std::string _format_book_collision_item(std::size_t idx, const core::Table& books, std::size_t row);
std::string _format_book_collisions(const core::Table& books, const std::vector<BookUrlCollision>& collisions,
                                    std::optional<std::size_t> limit = std::nullopt);

struct BlockingMessage {
  std::string title;
  std::string message;
  std::string log_text;
};
// Formate le blocage GUI sans creer de fenetre Tk.
BlockingMessage format_blocking_validation_message(const ValidationReport& report, const core::Table* books);

std::string format_slug_change_message(const SlugChange& change);
std::string format_slug_changes_log(const std::vector<SlugChange>& changes);

// The stability alerts alone; without include_slug_changes the slug changes are left out too (the
// user has just answered for them).
ValidationReport validation_report_for_stability_alerts(const ValidationReport& report,
                                                        bool include_slug_changes = true);
// Everything but the stability alerts.
ValidationReport validation_report_without_slug_changes(const ValidationReport& report);

// The alert confirmation question.
inline const std::string ALERT_CONFIRMATION_TITLE = "Alertes de validation";
std::string alert_confirmation_message(const ValidationReport& report);

// Texts and sizes of the slug-change dialog.
inline const std::string SLUG_CHANGE_DIALOG_TITLE = "Stabilité des URL des livres";
inline const std::string SLUG_CHANGE_DIALOG_INTRO =
    "Des ouvrages déjà publiés changeraient d'URL.\n"
    "L'action recommandée est d'annuler et de recopier le slug publié dans l'Excel.";
std::string slug_change_list_entry(const SlugChange& change);
// Lines of the dialog's list: one per change, between three and eight.
int slug_change_list_height(std::size_t change_count);

}  // namespace fendril
