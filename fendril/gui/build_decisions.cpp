/*
 * Turns validation results into the decisions and French texts used around a site build. Blocking
 * issues stop the build, alerts are put to a callback, and books sharing a public URL are grouped
 * and described row by row. Slug alerts can be separated from the other issues so that they are
 * presented on their own. The functions keep no state: they work on the report and book table
 * passed in and return new values.
 */
#include "fendril/gui/build_decisions.h"

#include <map>

#include "fendril/pipeline/orchestrator.h"
#include "fendril/site/routes.h"
#include "fendril/workbook/excel_data.h"
#include "fendril/workbook/utils.h"

namespace fendril {

namespace fs = std::filesystem;

namespace {

// Caps the number of conflicting URLs, not of books: every book under a listed URL is shown.
constexpr std::size_t MESSAGE_COLLISION_LIMIT = 5;
constexpr std::size_t MESSAGE_ISSUE_LIMIT = 8;

std::string issue_line(const ValidationIssue& issue) { return "- " + issue.code + " : " + issue.message; }

// The first `limit` issues, one line each, and a count of the others.
std::string issue_extract(const std::vector<ValidationIssue>& issues, std::size_t limit, const std::string& others) {
  std::string out;
  for (std::size_t i = 0; i < issues.size() && i < limit; ++i) {
    if (i) out += "\n";
    out += issue_line(issues[i]);
  }
  // With 10 issues and a limit of 8, the extract ends with "- ... 2" and the wording in others.
  if (issues.size() > limit) out += "\n- ... " + std::to_string(issues.size() - limit) + " " + others;
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string title_or_absent(const std::string& title) { return title.empty() ? "(titre absent)" : title; }

// Copies the issues that pass the test, in their original order; the source report is left
// unchanged.
ValidationReport report_of(const ValidationReport& report, const std::function<bool(const ValidationIssue&)>& keep) {
  ValidationReport out;
  for (const auto& issue : report.issues)
    if (keep(issue)) out.issues.push_back(issue);
  return out;
}

}  // namespace

std::optional<fs::path> resolve_assets_dir_for_gui(std::string_view assets_value, const fs::path& out_dir) {
  const std::string value = as_str(core::Cell::text(std::string(assets_value)));
  // An empty field is passed on as "no folder given", which differs from an empty path, and leaves
  // the choice to validate_assets_source.
  if (value.empty()) return validate_assets_source(std::nullopt, out_dir);
  // validate_assets_source expands a leading "~" to the user's home.
  return validate_assets_source(fs::path(value), out_dir);
}

bool should_continue_after_validation(const ValidationReport& report, const ConfirmAlerts& confirm_alerts) {
  // Blocking issues are tested first, so the user is not asked to confirm alerts for a build that
  // cannot run.
  if (report.has_blocking_issues()) return false;
  if (report.has_alerts()) return static_cast<bool>(confirm_alerts(report));
  return true;
}

// Groups the rows by public path and returns the paths claimed by two or more. A missing table, an
// empty one or one without a slug column gives no collision.
std::vector<BookUrlCollision> find_book_url_collisions(const core::Table* books) {
  if (!books || books->empty() || !books->has_column("slug")) return {};
  const auto c_slug = *books->column_index("slug");
  const auto c_index = books->column_index(BOOK_SHEET_INDEX_COLUMN);
  std::map<std::string, std::vector<CollidingBook>> groups;
  for (std::size_t r = 0; r < books->row_count(); ++r) {
    const core::Cell& slug = books->at(r, c_slug);
    // Rows without a slug are left out; otherwise they could be grouped together as a false
    // conflict.
    if (as_str(slug).empty()) continue;
    // Two positions are kept per book: index is the one shown to the user and r the one used to
    // read cells. They differ when the table records an original sheet index, for instance after
    // rows were filtered out; without an integer there, r serves for both.
    std::size_t index = r;
    if (c_index && books->at(r, *c_index).kind() == core::Cell::Kind::Integer)
      index = static_cast<std::size_t>(books->at(r, *c_index).as_integer());
    groups[book_public_path(slug)].push_back({index, r});
  }
  std::vector<BookUrlCollision> out;
  // The map is sorted by path, so the messages list conflicts in a stable order, with books in
  // table order inside each.
  for (auto& [path, items] : groups)
    if (items.size() >= 2) out.push_back({path, std::move(items)});
  return out;
}

std::string _format_book_collision_item(std::size_t idx, const core::Table& books, std::size_t row) {
  std::string title = as_str(books.at(row, "titre_norm"));
  if (title.empty()) title = as_str(books.at(row, "Titre"));
  const std::string isbn = as_str(books.at(row, "id13"));
  std::string source = as_str(books.at(row, "_source_slug_raw"));
  if (source.empty()) source = as_str(books.at(row, "_source_slug"));
  // Reached when both source columns are empty, so the user learns that the URL was computed and
  // that there is no cell value to look for.
  if (source.empty()) source = "(vide — URL calculée automatiquement)";
  std::string out = "- ligne " + std::to_string(idx + 2) + " - " + title_or_absent(title);
  if (!isbn.empty()) out += " - ISBN " + isbn;
  return out + "\n  slug Excel : " + source;
}

std::string _format_book_collisions(const core::Table& books, const std::vector<BookUrlCollision>& collisions,
                                    std::optional<std::size_t> limit) {
  std::vector<std::string> blocks;
  // A limit without a value lists every collision.
  for (std::size_t i = 0; i < collisions.size() && (!limit || i < *limit); ++i) {
    std::vector<std::string> pieces{collisions[i].public_path};
    for (const auto& item : collisions[i].items)
      pieces.push_back(_format_book_collision_item(item.index, books, item.row));
    blocks.push_back(join(pieces, "\n\n"));
  }
  return join(blocks, "\n\n");
}

// Builds the title, the window text and the log text. Without URL collisions the same short list
// of issues serves for both texts; with them, the window text explains how to correct the
// workbook.
BlockingMessage format_blocking_validation_message(const ValidationReport& report, const core::Table* books) {
  const auto collisions = find_book_url_collisions(books);
  const auto blocking = report.blocking_issues();
  if (collisions.empty()) {
    const std::string message = "La génération est interrompue avant toute modification du dossier de sortie.\n\n" +
                                issue_extract(blocking, MESSAGE_ISSUE_LIMIT, "autre(s) problème(s)");
    return {"Blocage de validation", message, message};
  }

  std::string intro;
  if (collisions.size() > 1)
    intro = "Plusieurs ouvrages actifs produisent des URL identiques";
  else if (collisions[0].items.size() == 2)
    intro = "Deux ouvrages actifs produisent la même URL";
  else
    intro = "Plusieurs ouvrages actifs produisent la même URL";

  // Dereferencing books is valid here because a null table yields no collisions and has already
  // returned above.
  std::vector<std::string> lines{"La génération est arrêtée avant toute modification du site.", "", intro + " :", "",
                                 _format_book_collisions(*books, collisions, MESSAGE_COLLISION_LIMIT)};
  if (collisions.size() > MESSAGE_COLLISION_LIMIT) {
    lines.push_back("");
    lines.push_back("... et " + std::to_string(collisions.size() - MESSAGE_COLLISION_LIMIT) +
                    " autre(s) URL en conflit.");
  }
  for (const char* line : {"", "Dans le fichier Excel, modifiez la cellule de la colonne « slug »",
                           "de l'un des ouvrages afin de lui donner une valeur différente,",
                           "par exemple « meme-slug-2 ».", "", "Enregistrez le classeur, puis relancez la génération."})
    lines.emplace_back(line);

  // Duplicate targets of books are dropped since the collision blocks already describe them in
  // more detail.
  std::vector<std::string> other;
  for (const auto& issue : blocking)
    if (!(issue.code == "DUPLICATE_OUTPUT_TARGET" && issue.entity == "book")) other.push_back(issue_line(issue));
  if (!other.empty()) {
    lines.push_back("");
    lines.push_back("Autres problèmes bloquants :");
    lines.insert(lines.end(), other.begin(), other.end());
  }

  // The log text omits the window's collision cap and the instructions for correcting the
  // workbook.
  std::string log_text = "Collisions d'URL de livres détectées:\n\n" + _format_book_collisions(*books, collisions);
  if (!other.empty()) log_text += "\n\nAutres problèmes bloquants:\n" + join(other, "\n");
  return {"URLs de livres en conflit", join(lines, "\n"), log_text};
}

std::string format_slug_change_message(const SlugChange& change) {
  return "Titre : " + title_or_absent(change.title) + "\nISBN : " + change.id13 + "\n\nSlug actuellement publié :\n" +
         change.published_slug + "\n\nSlug qui serait généré :\n" + change.current_slug +
         "\n\nSlug recommandé à recopier dans l'Excel :\n" + change.recommended_slug;
}

std::string format_slug_changes_log(const std::vector<SlugChange>& changes) {
  std::vector<std::string> lines{"Changements de slug de livres détectés :"};
  for (const auto& change : changes) {
    // Adds an empty string, which becomes a blank line before each change once joined.
    lines.emplace_back();
    lines.push_back(format_slug_change_message(change));
  }
  return join(lines, "\n");
}

// Keeps the published-slug alerts. Passing false removes BOOK_SLUG_CHANGED, for a caller that
// handles those changes separately.
ValidationReport validation_report_for_stability_alerts(const ValidationReport& report, bool include_slug_changes) {
  return report_of(report, [&](const ValidationIssue& issue) {
    if (!PUBLISHED_SLUG_ALERT_CODES.count(issue.code)) return false;
    return include_slug_changes || issue.code != "BOOK_SLUG_CHANGED";
  });
}

// Exact complement of the function above when that one includes slug changes: each issue then
// lands in one of the two reports.
ValidationReport validation_report_without_slug_changes(const ValidationReport& report) {
  return report_of(report, [](const ValidationIssue& issue) { return !PUBLISHED_SLUG_ALERT_CODES.count(issue.code); });
}

std::string alert_confirmation_message(const ValidationReport& report) {
  return "FENDRIL a détecté des alertes fortes mais contournables.\n\n" +
         issue_extract(report.alerts(), MESSAGE_ISSUE_LIMIT, "autre(s) alerte(s)") +
         "\n\nVoulez-vous générer malgré ces alertes ?";
}

std::string slug_change_list_entry(const SlugChange& change) {
  return change.id13 + " - " + title_or_absent(change.title);
}

// Keeps the list height between 3 and 8: 0 changes give 3, 5 give 5 and 20 give 8.
int slug_change_list_height(std::size_t change_count) {
  if (change_count < 3) return 3;
  if (change_count > 8) return 8;
  return static_cast<int>(change_count);
}

}  // namespace fendril
