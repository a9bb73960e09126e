/*
 * Turns raw workbook cells into slugs, output paths and relative links. Collections and journals
 * are layered: a slug function picks and cleans the text, a path function adds the folder and
 * ".html", and a link function puts the caller's prefix in front, so a file and the links to it
 * can't drift apart. Books differ, since their path function takes a finished slug. No state is
 * kept here; news anchors record used identifiers in a set owned by the caller.
 */
#include "fendril/site/routes.h"

#include <algorithm>

#include "core/regex.h"
#include "core/unicode.h"
#include "fendril/workbook/utils.h"

namespace fendril {

namespace {

// Known as _BOOK_ROUTE_SAFE_RE; C++ reserves names that start with an underscore and a capital.
const core::Regex BOOK_ROUTE_SAFE_RE("[a-z0-9-]+");

bool has_letter_or_digit(const std::string& s) {
  // Any letter or digit, not only ASCII ones: "Œ" is a letter even though it slugs to nothing.
  static const core::Regex ALNUM("[\\p{L}\\p{N}]");
  return ALNUM.contains(s);
}

}  // namespace

// --- Books

std::string book_slug_origin(const core::Cell& explicit_slug, const core::Cell& id13) {
  // Tests the same cells in the same order as book_slug_candidate, so the label tells which branch
  // made the slug; change both together.
  if (!as_str(explicit_slug).empty()) return "explicit";
  if (!as_str(id13).empty()) return "fallback_title_isbn";
  return "fallback_title";
}

std::string explicit_book_slug(const core::Cell& explicit_slug) {
  std::string s = as_str(explicit_slug);
  if (s.empty()) return "";
  // A value already made of a-z, 0-9 and hyphens is kept exactly, so "a--b" survives; anything
  // else, such as "mon_livre", goes through slugify.
  if (BOOK_ROUTE_SAFE_RE.full_match(s)) return s;
  return slugify(s);
}

std::string book_slug_candidate(const core::Cell& explicit_slug, const core::Cell& title, const core::Cell& id13) {
  if (!as_str(explicit_slug).empty()) return explicit_book_slug(explicit_slug);
  // Uses _slug_or_empty because slugify turns "***" into "item", which would hide the "ouvrage"
  // fallback. Title "***" with ISBN 9782753512345 gives "ouvrage-9782753512345".
  std::string base = _slug_or_empty(as_str(title));
  if (base.empty()) base = "ouvrage";
  std::string isbn = as_str(id13);
  return isbn.empty() ? base : base + "-" + isbn;
}

// Doesn't slugify: the caller must pass the final slug, and an empty one gives "livres/.html".
std::string book_public_path(const core::Cell& slug) { return "livres/" + as_str(slug) + ".html"; }

std::string book_href(const core::Cell& slug, const std::string& rel_prefix) {
  return rel_prefix + "/" + book_public_path(slug);
}

// --- Collections

std::string collection_public_slug(const core::Cell& slug, const core::Cell& collection_id) {
  std::string s = as_str(slug);
  if (!s.empty()) return slugify(s);
  std::string id = as_str(collection_id);
  if (!id.empty()) return slugify(id);
  return "";
}

std::string collection_public_path(const core::Cell& slug, const core::Cell& collection_id) {
  return "collections/" + collection_public_slug(slug, collection_id) + ".html";
}

std::string collection_href(const core::Cell& slug, const core::Cell& collection_id, const std::string& rel_prefix) {
  return rel_prefix + "/" + collection_public_path(slug, collection_id);
}

// --- Journals

std::string revue_public_slug(const core::Cell& slug, const core::Cell& title, const core::Cell& journal_id) {
  // The first non-empty cell wins before slugifying, so a slug of "***" gives "item" and doesn't
  // fall through to the title.
  for (const core::Cell* c : {&slug, &title, &journal_id}) {
    std::string s = as_str(*c);
    if (!s.empty()) return slugify(s);
  }
  return slugify("revue");
}

std::string revue_public_path(const core::Cell& slug, const core::Cell& title, const core::Cell& journal_id) {
  return "revues/" + revue_public_slug(slug, title, journal_id) + ".html";
}

std::string revue_href(const core::Cell& slug, const core::Cell& title, const core::Cell& journal_id,
                       const std::string& rel_prefix) {
  return rel_prefix + "/" + revue_public_path(slug, title, journal_id);
}

// --- Editorial pages

std::string editorial_page_slug(const core::Cell& slug) {
  std::string s = as_str(slug);
  return s.empty() ? "" : slugify(s);
}

bool editorial_page_is_published(const core::Cell& value, bool has_column) {
  // Without the column every page is published; with it, an empty cell counts as no.
  return !has_column || norm_bool(value);
}

bool is_generated_editorial_page_slug(const core::Cell& slug) {
  std::string s = editorial_page_slug(slug);
  return !s.empty() && IGNORED_EDITORIAL_PAGE_SLUGS.count(s) > 0;
}

std::string editorial_page_public_path(const core::Cell& slug) { return editorial_page_slug(slug) + ".html"; }

// --- News

std::string actualite_anchor_candidate(const core::Cell& title) {
  std::string t = as_str(title);
  std::string candidate = slugify(t);
  // "item" is also what slugify returns when nothing survives, so the raw title decides: "***"
  // becomes "actu", while a title "Item" keeps "item".
  if (candidate == "item" && !has_letter_or_digit(t)) return "actu";
  return candidate.empty() ? "actu" : candidate;
}

std::string actualite_anchor_id(const core::Cell& title, std::set<std::string>& used_ids) {
  return ensure_unique_slug(actualite_anchor_candidate(title), used_ids);
}

std::string actualites_public_path() { return "actualites.html"; }

std::string actualites_href(const std::string& rel_prefix) { return rel_prefix + "/" + actualites_public_path(); }

std::string actualite_book_href(const core::Cell& slug, const std::string& rel_prefix) {
  return book_href(slug, rel_prefix);
}

}  // namespace fendril
