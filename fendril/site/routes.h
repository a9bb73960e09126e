#pragma once
// Regles centralisees des chemins publics statiques: the only place where a book, collection,
// journal, free page or the news page gets its slug, its file path in the output folder and the
// relative link other pages use. Paths are relative and use "/". Arguments are raw cells (read with
// as_str); nothing here fails on empty or non-text input.
#include <set>
#include <string>

#include "core/cell.h"

namespace fendril {

// Root pages every build writes itself.
inline const std::set<std::string> ROOT_AUTOMATIC_TARGETS = {"index.html", "catalogue.html", "nouveautes.html",
                                                             "a-paraitre.html", "actualites.html"};
// Section index pages every build writes.
inline const std::set<std::string> SECTION_INDEX_TARGETS = {"collections/index.html", "revues/index.html"};
// Never built from the PAGES sheet: the news page comes from the news sheet.
inline const std::set<std::string> IGNORED_EDITORIAL_PAGE_SLUGS = {"actualites", "actus"};

// --- Books
// "explicit", "fallback_title_isbn" or "fallback_title".
std::string book_slug_origin(const core::Cell& explicit_slug, const core::Cell& id13);
std::string explicit_book_slug(const core::Cell& explicit_slug);
// Uniqueness is not enforced here (the validator reports duplicates).
std::string book_slug_candidate(const core::Cell& explicit_slug, const core::Cell& title, const core::Cell& id13);
std::string book_public_path(const core::Cell& slug);
std::string book_href(const core::Cell& slug, const std::string& rel_prefix = ".");

// --- Collections
std::string collection_public_slug(const core::Cell& slug, const core::Cell& collection_id);
std::string collection_public_path(const core::Cell& slug, const core::Cell& collection_id = {});
std::string collection_href(const core::Cell& slug, const core::Cell& collection_id = {},
                            const std::string& rel_prefix = "..");

// --- Journals
std::string revue_public_slug(const core::Cell& slug, const core::Cell& title = {}, const core::Cell& journal_id = {});
std::string revue_public_path(const core::Cell& slug, const core::Cell& title = {}, const core::Cell& journal_id = {});
std::string revue_href(const core::Cell& slug, const core::Cell& title = {}, const core::Cell& journal_id = {},
                       const std::string& rel_prefix = "..");

// --- Editorial (free) pages
std::string editorial_page_slug(const core::Cell& slug);
bool editorial_page_is_published(const core::Cell& value, bool has_column = true);
bool is_generated_editorial_page_slug(const core::Cell& slug);
std::string editorial_page_public_path(const core::Cell& slug);

// --- News
std::string actualite_anchor_candidate(const core::Cell& title);
// Unique on one news page: the caller keeps one set of used identifiers per page.
std::string actualite_anchor_id(const core::Cell& title, std::set<std::string>& used_ids);
std::string actualites_public_path();
std::string actualites_href(const std::string& rel_prefix = ".");
std::string actualite_book_href(const core::Cell& slug, const std::string& rel_prefix = ".");

}  // namespace fendril
