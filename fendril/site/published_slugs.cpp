#include "fendril/site/published_slugs.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "core/unicode.h"
#include "fendril/workbook/utils.h"

namespace fendril {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::string kUnreadablePrefix =
    "La stabilité des URL des livres n'a pas pu être vérifiée car l'ancien catalogue.json ";

// A JSON member read as a workbook cell, so ISBN and slug rules apply to it unchanged.
core::Cell json_cell(const json& v) {
  if (v.is_string()) return core::Cell::text(v.get<std::string>());
  if (v.is_boolean()) return core::Cell::boolean(v.get<bool>());
  if (v.is_number_integer()) return core::Cell::integer(v.get<std::int64_t>());
  if (v.is_number_unsigned()) return core::Cell::integer(static_cast<std::int64_t>(v.get<std::uint64_t>()));
  if (v.is_number_float()) return core::Cell::floating(v.get<double>());
  return core::Cell();
}

bool valid_utf8(const std::string& s) { return core::unicode::encode(core::unicode::decode(s)) == s; }

}  // namespace

std::pair<std::vector<json>, std::vector<PublishedSlugProblem>> _load_previous_catalogue(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return {};
  auto unreadable = [&](const std::string& message) {
    return std::pair<std::vector<json>, std::vector<PublishedSlugProblem>>{
        {}, {{"PUBLISHED_CATALOGUE_UNREADABLE", path.string(), message}}};
  };
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  if (!in && !in.eof()) return unreadable(kUnreadablePrefix + "est illisible : erreur de lecture.");
  const std::string text = buf.str();
  if (!valid_utf8(text)) return unreadable(kUnreadablePrefix + "est illisible : le fichier n'est pas en UTF-8.");
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    return unreadable(kUnreadablePrefix + "est illisible : " + e.what() + ".");
  }
  if (!doc.is_array()) return unreadable(kUnreadablePrefix + "n'a pas la structure attendue.");
  for (const auto& item : doc)
    if (!item.is_object()) return unreadable(kUnreadablePrefix + "contient une entrée invalide.");
  return {std::vector<json>(doc.begin(), doc.end()), {}};
}

PublishedSlugComparison compare_published_book_slugs(const fs::path& previous_catalogue_path,
                                                     const core::Table* books) {
  auto [records, problems] = _load_previous_catalogue(previous_catalogue_path);
  PublishedSlugComparison result;
  result.problems = problems;
  if (!problems.empty() || records.empty() || !books || books->empty()) return result;

  std::vector<std::string> order;
  std::map<std::string, std::set<std::string>> slugs_by_id;
  for (const auto& record : records) {
    auto id = normalize_id13(record.contains("id13") ? json_cell(record["id13"]) : core::Cell());
    if (!id) continue;
    if (!slugs_by_id.count(*id)) order.push_back(*id);
    slugs_by_id[*id].insert(as_str(record.contains("slug") ? json_cell(record["slug"]) : core::Cell()));
  }

  std::map<std::string, std::string> published;
  for (const auto& id : order) {
    std::vector<std::string> slugs;
    for (const auto& s : slugs_by_id[id])
      if (!s.empty()) slugs.push_back(s);  // the set is already in ascending order
    if (slugs.size() > 1) {
      std::string joined;
      for (const auto& s : slugs) joined += (joined.empty() ? "" : ", ") + s;
      result.problems.push_back({"PUBLISHED_CATALOGUE_AMBIGUOUS_ID13", id,
                                 "L'ancien catalogue.json associe le même ISBN à plusieurs slugs : " + joined + "."});
    } else if (slugs.empty()) {
      result.problems.push_back({"PUBLISHED_BOOK_SLUG_MISSING", id,
                                 "L'ancien catalogue.json contient cet ISBN sans slug exploitable ; la stabilité de "
                                 "son URL ne peut pas être vérifiée."});
    } else {
      published[id] = slugs.front();
    }
  }

  for (std::size_t row = 0; row < books->row_count(); ++row) {
    auto id = normalize_id13(books->at(row, "id13"));
    if (!id || !published.count(*id)) continue;
    const std::string current = as_str(books->at(row, "slug"));
    const std::string& before = published[*id];
    if (current.empty() || current == before) continue;
    std::string title = as_str(books->at(row, "titre_norm"));
    if (title.empty()) title = as_str(books->at(row, "title"));
    result.changes.push_back({*id, title, before, current, before});
  }
  return result;
}

std::vector<ValidationIssue> published_slug_issues(const PublishedSlugComparison& comparison) {
  std::vector<ValidationIssue> issues;
  for (const auto& p : comparison.problems)
    issues.push_back({SEVERITY_ALERT, p.code, "catalogue", p.identifier, "catalogue.json", p.message});
  for (const auto& c : comparison.changes) {
    issues.push_back({SEVERITY_ALERT, "BOOK_SLUG_CHANGED", "book", c.id13, "slug",
                      "ISBN : " + c.id13 + "\nTitre : " + (c.title.empty() ? "(titre absent)" : c.title) +
                          "\nSlug publié : " + c.published_slug + "\nSlug demandé : " + c.current_slug +
                          "\nSlug recommandé : " + c.recommended_slug});
  }
  return issues;
}

std::string slug_correction_text(const std::vector<SlugChange>& changes) {
  std::string text = "ISBN\tslug recommandé";
  for (const auto& c : changes) text += "\n" + c.id13 + "\t" + c.recommended_slug;
  return text;
}

}  // namespace fendril
