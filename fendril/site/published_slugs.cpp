/*
 * Finds books whose page address would change, by comparing the slugs of the previous
 * catalogue.json with those of the current table. The old file streams through CatalogueReader,
 * and its records are grouped by normalised ISBN before the table is checked against them. The
 * comparison then feeds two outputs, validation alerts and a table of slugs to restore. A missing
 * old file gives an empty result, while an unreadable one gives a single problem and no
 * comparison.
 */
#include "fendril/site/published_slugs.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "core/unicode.h"
#include "fendril/workbook/utils.h"

namespace fendril {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The messages appended to this complete the sentence, so each must start with its verb.
const std::string UNREADABLE_PREFIX =
    "La stabilité des URL des livres n'a pas pu être vérifiée car l'ancien catalogue.json ";

// A JSON member read as a workbook cell, so ISBN and slug rules apply to it unchanged.
core::Cell json_cell(const json& v) {
  if (v.is_string()) return core::Cell::text(v.get<std::string>());
  if (v.is_boolean()) return core::Cell::boolean(v.get<bool>());
  // Kept in 64 bits because an ISBN may be written as a number, and 9782753512345 does not fit in
  // 32.
  if (v.is_number_integer()) return core::Cell::integer(v.get<std::int64_t>());
  if (v.is_number_unsigned()) return core::Cell::integer(static_cast<std::int64_t>(v.get<std::uint64_t>()));
  if (v.is_number_float()) return core::Cell::floating(v.get<double>());
  // Null ends here and gives an empty cell, just like a member that is absent.
  return core::Cell();
}

// Rests on malformed bytes not surviving the round trip through decode and encode.
bool valid_utf8(const std::string& s) { return core::unicode::encode(core::unicode::decode(s)) == s; }

// Loads the whole file into memory, unlike the reader, so it is kept for the case where parsing
// has failed.
bool file_is_utf8(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return valid_utf8(std::string(std::istreambuf_iterator<char>(in), {}));
}

// Reads the previous catalogue as it streams by, keeping of each book only its "id13" and "slug":
// the file can hold every field of a hundred thousand books. The whole file is still checked, so a
// syntax error anywhere wins over a misplaced entry, as a parse into a tree would have it.
class CatalogueReader : public nlohmann::json_sax<json> {
 public:
  std::vector<PublishedRecord> records;
  std::string structure_problem;  // the first one met
  std::string parse_problem;

  bool null() override { return scalar(json()); }
  bool boolean(bool v) override { return scalar(json(v)); }
  bool number_integer(number_integer_t v) override { return scalar(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(json(v)); }
  bool string(string_t& v) override { return scalar(json(std::move(v))); }
  bool binary(binary_t&) override { return scalar(json()); }
  // The depth is tested before it is raised, so it tells where the object stands: at 1 it starts a
  // new book, at 2 it is the value of a member. Such a value is stored as an empty cell, so a slug
  // that holds an object or an array counts as no slug.
  bool start_object(std::size_t) override {
    if (depth_ == 0) problem("n'a pas la structure attendue.");
    if (depth_ == 1) records.emplace_back();
    if (depth_ == 2) member(core::Cell());
    ++depth_;
    return true;
  }
  bool key(string_t& k) override {
    // Keys at other depths are ignored, so a "slug" inside a nested object cannot pass for the
    // book's own.
    if (depth_ == 2) key_ = k == "id13" ? Key::Id13 : k == "slug" ? Key::Slug : Key::Other;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 1) problem("contient une entrée invalide.");
    if (depth_ == 2) member(core::Cell());
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  // Returning false stops the parse, and the message kept here is how the caller learns of the
  // failure.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    parse_problem = e.what();
    return false;
  }

 private:
  enum class Key { Id13, Slug, Other };

  bool scalar(const json& v) {
    if (depth_ == 0) problem("n'a pas la structure attendue.");
    if (depth_ == 1) problem("contient une entrée invalide.");
    if (depth_ == 2) member(json_cell(v));
    return true;
  }
  // A member repeated within one book overwrites the earlier value.
  void member(core::Cell value) {
    if (key_ == Key::Id13) records.back().id13 = std::move(value);
    if (key_ == Key::Slug) records.back().slug = std::move(value);
  }
  void problem(const char* text) {
    if (structure_problem.empty()) structure_problem = text;
  }

  // Number of containers open around the next value: 0 at the root, 1 among the entries, 2 among
  // the members of a book.
  int depth_ = 0;
  // Other is the start value because an array placed among the entries brings values at depth 2
  // without a key. In [[1]] no record exists yet, and back() on the empty list would be undefined.
  Key key_ = Key::Other;
};

}  // namespace

std::pair<std::vector<PublishedRecord>, std::vector<PublishedSlugProblem>> _load_previous_catalogue(
    const fs::path& path) {
  std::error_code ec;
  // With the error code, a failed lookup gives false and does not throw, so it is treated like a
  // missing file.
  if (!fs::exists(path, ec)) return {};
  auto unreadable = [&](const std::string& message) {
    return std::pair<std::vector<PublishedRecord>, std::vector<PublishedSlugProblem>>{
        {}, {{"PUBLISHED_CATALOGUE_UNREADABLE", path.string(), UNREADABLE_PREFIX + message}}};
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return unreadable("est illisible : erreur de lecture.");
  CatalogueReader reader;
  json::sax_parse(in, &reader);
  // Tested before the parse problem, because a read that breaks off also leaves the parser with a
  // syntax error, which would hide the real cause.
  if (in.bad()) return unreadable("est illisible : erreur de lecture.");
  if (!reader.parse_problem.empty()) {
    // Valid JSON is valid UTF-8 (the parser checks every string), so only a failed file is checked.
    if (!file_is_utf8(path)) return unreadable("est illisible : le fichier n'est pas en UTF-8.");
    return unreadable("est illisible : " + reader.parse_problem + ".");
  }
  if (!reader.structure_problem.empty()) return unreadable(reader.structure_problem);
  return {std::move(reader.records), {}};
}

PublishedSlugComparison compare_published_book_slugs(const fs::path& previous_catalogue_path,
                                                     const core::Table* books) {
  auto [records, problems] = _load_previous_catalogue(previous_catalogue_path);
  PublishedSlugComparison result;
  result.problems = problems;
  if (!problems.empty() || records.empty() || !books || books->empty()) return result;

  // Keeps the ISBNs in the order of the old catalogue for the messages; the map alone would sort
  // them.
  std::vector<std::string> order;
  std::map<std::string, std::set<std::string>> slugs_by_id;
  for (const auto& record : records) {
    auto id = normalize_id13(record.id13);
    if (!id) continue;
    if (!slugs_by_id.count(*id)) order.push_back(*id);
    // An empty slug is inserted too, so that its ISBN is known and can be reported as having none.
    // Repeated entries with the same slug merge in the set and are no conflict.
    slugs_by_id[*id].insert(as_str(record.slug));
  }

  std::map<std::string, std::string> published;
  for (const auto& id : order) {
    // "" and "a" leave one usable slug, "" alone is reported as missing, and "a" with "b" as
    // ambiguous. In the last two cases the ISBN stays out of published, so no change is reported
    // for it.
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
    // A book without a current slug is passed over here and not counted as a change.
    if (current.empty() || current == before) continue;
    std::string title = as_str(books->at(row, "titre_norm"));
    if (title.empty()) title = as_str(books->at(row, "title"));
    // The old slug is given twice, as the published one and as the recommended one: the advice is
    // to go back to it.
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

// Columns are separated by tabs and there is no final newline; without changes only the heading
// line is returned.
std::string slug_correction_text(const std::vector<SlugChange>& changes) {
  std::string text = "ISBN\tslug recommandé";
  for (const auto& c : changes) text += "\n" + c.id13 + "\t" + c.recommended_slug;
  return text;
}

}  // namespace fendril
