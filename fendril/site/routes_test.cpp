/*
 * Pins the exact strings the route functions produce, since file names and links both depend on
 * them. Cases mix ordinary input with blank, symbol-only and accented text, because the fallbacks
 * differ there: depending on the function the answer is "item", "ouvrage", "revue", "actu" or an
 * empty string. The tests share no state; only within the news test does one set of used
 * identifiers pass from call to call.
 */
#include "fendril/site/routes.h"

#include <gtest/gtest.h>

namespace fendril {
namespace {

using core::Cell;

Cell T(const std::string& s) { return Cell::text(s); }

TEST(Routes, BookSlugCandidateAndOrigin) {
  struct Case {
    Cell slug, title, id13;
    std::string want, origin;
  };
  // Explicit slugs are trimmed and never get the ISBN; the fallback appends it when present. The
  // last row shows a missing number reading as empty text, so "titre" gets no suffix.
  const std::vector<Case> cases = {
      {T("mon-livre-2"), T("Titre"), T("9782753512345"), "mon-livre-2", "explicit"},
      {T(" mon-livre "), Cell(), Cell(), "mon-livre", "explicit"},
      {T("Mon Livre"), T("Titre"), Cell(), "mon-livre", "explicit"},
      {T("mon_livre"), Cell(), Cell(), "mon-livre", "explicit"},
      {Cell(), T("L’été à Paris"), T("9782753512345"), "l-ete-a-paris-9782753512345", "fallback_title_isbn"},
      {T(""), T("L’été à Paris"), Cell(), "l-ete-a-paris", "fallback_title"},
      {Cell(), T("***"), T("9782753512345"), "ouvrage-9782753512345", "fallback_title_isbn"},
      {Cell(), Cell(), Cell(), "ouvrage", "fallback_title"},
      {Cell(), T("Item"), Cell(), "item", "fallback_title"},
      {Cell(), T("Titre"), Cell::missing_number(), "titre", "fallback_title"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(book_slug_candidate(c.slug, c.title, c.id13), c.want) << c.slug.text_form() << "|" << c.title.text_form();
    EXPECT_EQ(book_slug_origin(c.slug, c.id13), c.origin) << c.slug.text_form();
  }
  EXPECT_EQ(explicit_book_slug(Cell()), "");
  // Contrast with the title "***" above, which yields "ouvrage": an explicit slug of symbols alone
  // stays explicit and becomes "item".
  EXPECT_EQ(explicit_book_slug(T("***")), "item");
}

TEST(Routes, BookPathsAndLinks) {
  EXPECT_EQ(book_public_path(T("x")), "livres/x.html");
  // Trimmed but not slugified: the inner space and the capitals reach the file name, so callers
  // pass a finished slug.
  EXPECT_EQ(book_public_path(T(" Pas Slug ")), "livres/Pas Slug.html");
  EXPECT_EQ(book_href(T("x")), "./livres/x.html");
  EXPECT_EQ(book_href(T("x"), ".."), "../livres/x.html");
  EXPECT_EQ(actualite_book_href(T("x")), "./livres/x.html");
  EXPECT_EQ(actualite_book_href(T("x"), ".."), "../livres/x.html");
}

TEST(Routes, CollectionsUseSlugThenIdentifier) {
  EXPECT_EQ(collection_public_slug(T("Sciences Humaines"), T("C1")), "sciences-humaines");
  EXPECT_EQ(collection_public_slug(Cell(), T("Coll. 1")), "coll-1");
  // A blank slug with no identifier gives an empty slug, and the path built from it has nothing
  // before ".html".
  EXPECT_EQ(collection_public_slug(T(" "), Cell()), "");
  EXPECT_EQ(collection_public_path(Cell()), "collections/.html");
  EXPECT_EQ(collection_public_path(T("Essais")), "collections/essais.html");
  EXPECT_EQ(collection_href(T("Essais")), "../collections/essais.html");
  EXPECT_EQ(collection_href(Cell(), T("E1"), "."), "./collections/e1.html");
}

TEST(Routes, RevuesUseFirstNonEmptyOfSlugTitleIdentifier) {
  EXPECT_EQ(revue_public_slug(T("Ma Revue"), T("Titre"), T("R1")), "ma-revue");
  EXPECT_EQ(revue_public_slug(Cell(), T("Cahiers d’Histoire"), T("R1")), "cahiers-d-histoire");
  EXPECT_EQ(revue_public_slug(T(""), Cell(), T("R1")), "r1");
  EXPECT_EQ(revue_public_path(Cell()), "revues/revue.html");
  // The slug cell isn't empty, so the "revue" fallback is not used even though no character of it
  // survives.
  EXPECT_EQ(revue_public_path(T("***")), "revues/item.html");
  EXPECT_EQ(revue_href(Cell(), T("Études")), "../revues/etudes.html");
  EXPECT_EQ(revue_href(Cell(), Cell(), Cell(), "."), "./revues/revue.html");
}

TEST(Routes, EditorialPages) {
  EXPECT_EQ(editorial_page_slug(Cell()), "");
  EXPECT_EQ(editorial_page_slug(T("Qui sommes-nous ?")), "qui-sommes-nous");
  EXPECT_EQ(editorial_page_public_path(T("Mentions légales")), "mentions-legales.html");
  // Same empty cell, opposite answers: without the column the page is published, with it the empty
  // cell means no.
  EXPECT_TRUE(editorial_page_is_published(Cell(), false));
  EXPECT_FALSE(editorial_page_is_published(Cell()));
  EXPECT_TRUE(editorial_page_is_published(T("oui")));
  EXPECT_FALSE(editorial_page_is_published(T("non"), true));
  EXPECT_TRUE(is_generated_editorial_page_slug(T("actus")));
  // The comparison is made on the slug, so the accent and the capital don't stop "Actualités" from
  // matching "actualites".
  EXPECT_TRUE(is_generated_editorial_page_slug(T("Actualités")));
  EXPECT_FALSE(is_generated_editorial_page_slug(T("presentation")));
  EXPECT_FALSE(is_generated_editorial_page_slug(Cell()));
}

TEST(Routes, NewsAnchorsAreUniqueOnAPage) {
  EXPECT_EQ(actualite_anchor_candidate(T("Nouvelle parution !")), "nouvelle-parution");
  EXPECT_EQ(actualite_anchor_candidate(T("!!! ???")), "actu");
  EXPECT_EQ(actualite_anchor_candidate(Cell()), "actu");
  EXPECT_EQ(actualite_anchor_candidate(T("Œ")), "item");  // a letter, just not one that slugs
  std::set<std::string> used;
  EXPECT_EQ(actualite_anchor_id(T("***"), used), "actu");
  EXPECT_EQ(actualite_anchor_id(T("!!!"), used), "actu-2");
  // Uniqueness is checked on the slug, so titles that differ only in case still collide and the
  // later one gets "-2".
  EXPECT_EQ(actualite_anchor_id(T("Salon du livre"), used), "salon-du-livre");
  EXPECT_EQ(actualite_anchor_id(T("Salon du Livre"), used), "salon-du-livre-2");
  EXPECT_EQ(actualites_public_path(), "actualites.html");
  EXPECT_EQ(actualites_href(), "./actualites.html");
  EXPECT_EQ(actualites_href(".."), "../actualites.html");
}

}  // namespace
}  // namespace fendril
