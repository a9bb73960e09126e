// Collection and journal sections, free editorial pages and the contacts page.
#include <algorithm>
#include <cmath>

#include "core/unicode.h"
#include "fendril/site/build.h"
#include "fendril/site/build_internal.h"
#include "fendril/workbook/data_models.h"
#include "fendril/site/html_templates.h"
#include "fendril/site/routes.h"
#include "fendril/workbook/utils.h"
#include "fendril/validation/validation.h"

namespace fendril {

namespace fs = std::filesystem;
namespace uni = core::unicode;

// Turns workbook tables into the site's collection, journal, editorial and contact pages, and
// writes the validation CSV. The page builders select and order rows, assemble an HTML body and
// hand it to write_section_page, which adds the common shell and the SEO data. Collections and
// journals get an index plus one page per entry, with books attached by identifier or, for some
// collections, by name. build_pages depends on what the output directory already holds, because
// placeholders never replace an existing file. This map turns an editorial slug into the menu
// entry to highlight; several spellings may share one entry.
const std::map<std::string, std::string> KEY_BY_SLUG = {
    {"presentation", "presentation"}, {"soumettre-un-manuscrit", "soumettre"}, {"open-access", "open_access"},
    {"open_access", "open_access"},   {"commander", "commandes"},              {"commandes", "commandes"},
    {"actualites", "actualites"},     {"actus", "actualites"},
};

namespace {

// Both arguments go into the markup as they are. Callers pass fixed labels and must escape the
// value, or build it from escaped parts, beforehand.
std::string kv_row(std::string_view label, const std::string& value_html) {
  return "<div class=\"kv\"><div class=\"k\">" + std::string(label) + "</div><div>" + value_html + "</div></div>";
}

// Escapes both arguments but does not judge the URL scheme, so callers pass the target through
// _safe_href first. The noopener relation keeps the opened page from reaching back to this one
// through window.opener.
std::string new_tab(const std::string& href, const std::string& text) {
  return "<a href=\"" + e(href) + "\" target=\"_blank\" rel=\"noopener\">" + e(text) + "</a>";
}

// Links in the cards are built relative to "..", so the result only suits pages one folder below
// the site root, such as those in collections/ and revues/.
std::vector<std::string> cards_of(const SiteConfig& cfg, const core::Table& books, const std::vector<std::size_t>& rows) {
  std::vector<std::string> cards;
  for (std::size_t r : _rows_by_year_then_title(books, rows)) {
    // The size before the push is the card's position in the sorted listing, 0 for the first, so
    // the display options can depend on rank.
    cards.push_back(_book_card_html(books, r, "..", cfg, _listing_card_options(cards.size())));
  }
  return cards;
}

// Compares the cell text exactly and returns row indexes in table order; sorting is left to
// cards_of.
std::vector<std::size_t> rows_where(const core::Table& books, std::string_view column, const std::string& value) {
  std::vector<std::size_t> rows;
  for (std::size_t r = 0; r < books.row_count(); ++r) {
    if (_cell_text(books, r, column) == value) rows.push_back(r);
  }
  return rows;
}

// public_path is both the file's place under out_dir and the address given to the SEO data. rel
// must match its depth, "." for a page at the root and ".." for one inside a folder, or the
// shell's relative links point to the wrong place.
void write_section_page(const SiteConfig& cfg, const fs::path& out_dir, const std::string& public_path,
                        std::string_view distinctive, std::string_view active, const std::string& body,
                        std::string_view description, std::string_view rel) {
  write_file(out_dir / public_path, page_shell(cfg, page_title(cfg, distinctive), active, body, rel,
                                               _generic_page_seo(cfg, out_dir, public_path, description)));
}

// id and slug are stored already slugified, while the other fields hold plain cell text that still
// has to be escaped or rendered on output.
struct Collection {
  std::string id, slug, name, description, directors, committee, issn;
};

// When the collections table is empty, the list is derived from the books instead: each distinct
// non-empty name becomes a collection whose id and slug both come from slugify. Otherwise the rows
// flagged active are used, and books play no part.
std::vector<Collection> active_collections(const core::Table& books, const core::Table& collections) {
  std::vector<Collection> out;
  if (collections.empty()) {
    // The set merges repeats, so ten books in "Essais" give one collection.
    std::set<std::string> names;
    for (std::size_t r = 0; r < books.row_count(); ++r) {
      if (auto n = _cell_text(books, r, "collection"); !n.empty()) names.insert(n);
    }
    for (const auto& n : names) out.push_back({slugify(n), slugify(n), n, {}, {}, {}, {}});
  } else {
    for (std::size_t r = 0; r < collections.row_count(); ++r) {
      if (!norm_bool(collections.at(r, "is_active"))) continue;
      auto slugged = [&](std::string_view column) {
        const std::string v = _cell_text(collections, r, column);
        // An empty cell stays empty instead of going through slugify, because later code tests for
        // an empty id to choose how books are matched.
        return v.empty() ? v : slugify(v);
      };
      out.push_back({slugged("collection_id"), slugged("slug"), _cell_text(collections, r, "name"),
                     _cell_text(collections, r, "description_md"), _cell_text(collections, r, "directeurs"),
                     _cell_text(collections, r, "comite_scientifique"), _cell_text(collections, r, "issn_print")});
    }
  }
  // Names are compared byte by byte, so an accented capital sorts after the ASCII letters:
  // "Zoologie" comes before "Études". Equal names keep the order they had.
  std::stable_sort(out.begin(), out.end(), [](const Collection& a, const Collection& b) { return a.name < b.name; });
  return out;
}

constexpr std::size_t CLAMPED_DESCRIPTION = 600;

std::string description_block(const std::string& description) {
  if (description.empty()) return {};
  const std::string html = _rich_html(_text_cell(description));
  // The length is measured on the source text, not on the generated HTML, so markup added by
  // rendering does not count. A description of exactly 600 is shown in full, one of 601 is
  // clamped.
  if (uni::length(description) <= CLAMPED_DESCRIPTION) return "<div class=\"collection-desc\">" + html + "</div>";
  // The button must directly follow the div, since its script finds the text through
  // previousElementSibling. toggle returns true when the class has just been added: the block
  // starts clamped, so the first click removes it, gives false, and sets "Replier" with
  // aria-expanded true.
  return "<div class=\"collection-desc clamped\">" + html +
         "</div>\n<button type=\"button\" class=\"desc-toggle\" aria-expanded=\"false\" onclick=\"var d=this.previousElementSibling;"
         "var c=d.classList.toggle('clamped');this.textContent=c?'Lire la suite':'Replier';"
         "this.setAttribute('aria-expanded',c?'false':'true');\">Lire la suite</button>";
}

struct Journal {
  std::string id, title, slug, url, issn_print, issn_online, description, direction, committee, email;
  // Stays empty when the cell yields no number, which the sort treats differently from any real
  // value, including 0.
  std::optional<double> order;
  // Falls back from title to id to a fixed word, so links and headings are never blank.
  std::string display_title() const { return !title.empty() ? title : !id.empty() ? id : "Revue"; }
};

// Keeps the active rows and resolves each public slug here, once, from the slug, title and id
// cells. The index links and the file names then both use that stored value.
std::vector<Journal> active_journals(const core::Table& revues) {
  std::vector<Journal> out;
  for (std::size_t r = 0; r < revues.row_count(); ++r) {
    if (!norm_bool(revues.at(r, "is_active"))) continue;
    auto text = [&](std::string_view column) { return _cell_text(revues, r, column); };
    Journal j{text("journal_id"), text("title"), revue_public_slug(revues.at(r, "slug"), revues.at(r, "title"), revues.at(r, "journal_id")),
              text("url"), text("issn_print"), text("issn_online"), text("description_md"), text("direction"),
              text("comite_scientifique"), text("contact_email"), _numeric(revues.at(r, "order"))};
    out.push_back(std::move(j));
  }
  std::stable_sort(out.begin(), out.end(), [](const Journal& a, const Journal& b) {
    // Journals with an order come before those without. Orders 2, none and 1 therefore give 1, 2,
    // none; equal orders, or two missing ones, fall through to the title, compared without regard
    // to case.
    if (a.order.has_value() != b.order.has_value()) return a.order.has_value();
    if (a.order && *a.order != *b.order) return *a.order < *b.order;
    return uni::to_lower(a.title) < uni::to_lower(b.title);
  });
  return out;
}

void write_placeholder(const SiteConfig& cfg, const fs::path& out_dir, const std::string& slug, const std::string& label,
                       const std::string& key) {
  const std::string file = slug + ".html";
  std::error_code ec;
  // Leaves a file that is already there untouched, even one from an earlier run in the same
  // directory. With the error_code overload a failed check does not throw but returns false, and
  // the placeholder is then written.
  if (fs::exists(out_dir / file, ec)) return;
  const std::string body = "<h1>" + e(label) + "</h1>\n<p class=\"small\">Page non renseignée dans l’onglet PAGES.</p>";
  write_section_page(cfg, out_dir, file, label, key, body, label, ".");
}

}  // namespace

void build_collections(const SiteConfig& cfg, const core::Table& books, const core::Table& collections,
                       const fs::path& out_dir) {
  fs::create_directories(out_dir / "collections");
  const auto list = active_collections(books, collections);

  std::vector<std::string> items;
  for (const auto& c : list) {
    // The per-collection loop below computes the slug with the same call to name the file. The two
    // must stay identical, or the index links to pages that do not exist.
    const std::string slug = collection_public_slug(_text_cell(c.slug), _text_cell(c.id));
    items.push_back("<li><a href=\"./" + e(slug) + ".html\">" + e(c.name) + "</a></li>");
  }
  const std::string oe = uni::trim(cfg.openedition_collection_url);
  const std::string index_body =
      "\n<h1>" + e(cfg.menu_label_collections) + "</h1>\n<p class=\"small\">Nos collections.</p>\n" +
      (oe.empty() ? std::string()
                  : "<p class=\"small\">(Retrouvez aussi notre collection Open Access sur OpenEdition :\n" + new_tab(_safe_href(oe), oe) +
                        ")</p>\n") +
      "<ul>\n" + _join(items, "\n") + "\n</ul>\n";
  write_section_page(cfg, out_dir, "collections/index.html", "Collections", "collections", index_body,
                     "Collections de " + cfg.site_title, "..");

  const bool by_id = books.has_column("collection_id");
  for (const auto& c : list) {
    // Matching by id needs both the column in the books table and an id on the collection;
    // otherwise the name is compared. The id is in slug form and the book cell is compared as it
    // stands, so the column has to hold that form too.
    const auto rows = by_id && !c.id.empty() ? rows_where(books, "collection_id", c.id) : rows_where(books, "collection", c.name);
    const std::string grid = _progressive_cards_html(
        cards_of(cfg, books, rows), "Aucun ouvrage rattaché trouvé (vérifier collection_id dans le catalogue).");
    std::string kv;
    if (!c.issn.empty()) kv += kv_row("ISSN", e(c.issn));
    // Written like a book's credit line: names first name first, role codes never shown.
    if (!c.directors.empty()) kv += kv_row("Direction", e(format_credit_line(_text_cell(c.directors))));
    if (!c.committee.empty()) kv += kv_row("Comité scientifique", e(c.committee));
    const std::string issn_line = c.issn.empty() ? std::string() : "<div class=\"small collection-issn\">ISSN : " + e(c.issn) + "</div>";

    const std::string body = "\n<h1>" + e(c.name) + "</h1>\n" + issn_line + "\n" + description_block(c.description) + "\n" + kv +
                             "\n<h2 class=\"section-heading\">Ouvrages rattachés</h2>\n" + grid + "\n";
    std::string description = clean_description(c.description);
    // The test is on the cleaned text, so a description that cleaning reduces to nothing also gets
    // the generated sentence.
    if (description.empty()) description = clean_description("Collection " + c.name + " des " + cfg.site_title);
    const std::string slug = collection_public_slug(_text_cell(c.slug), _text_cell(c.id));
    write_section_page(cfg, out_dir, "collections/" + slug + ".html", c.name, "collections", body, description, "..");
  }
}

void build_revues(const SiteConfig& cfg, const core::Table& books, const core::Table& revues, const fs::path& out_dir) {
  fs::create_directories(out_dir / "revues");
  const std::string heading = "\n<h1>" + e(cfg.menu_label_revues) + "</h1>\n";
  const std::string index_description = "Revues de " + cfg.site_title;
  // An empty table still produces the index, so the menu target exists, but no journal pages. A
  // table whose rows are all inactive takes the normal path and gives an empty list.
  if (revues.empty()) {
    write_section_page(cfg, out_dir, "revues/index.html", "Revues", "revues",
                       heading + "<p class=\"small\">Aucune revue renseignée dans l’onglet REVUES.</p>\n", index_description, "..");
    return;
  }
  const auto journals = active_journals(revues);
  std::vector<std::string> items;
  for (const auto& j : journals) items.push_back("<li><a href=\"./" + e(j.slug) + ".html\">" + e(j.display_title()) + "</a></li>");
  write_section_page(cfg, out_dir, "revues/index.html", "Revues", "revues", heading + "<ul>\n" + _join(items, "\n") + "\n</ul>\n",
                     index_description, "..");

  const bool has_ids = books.has_column("collection_id");
  for (const auto& j : journals) {
    std::string kv;
    // A URL that _safe_href turns into an empty string drops the whole row. Otherwise the filtered
    // value is the target, and the text shown is the sheet's own.
    if (const std::string site = _safe_href(j.url); !site.empty()) kv += kv_row("Site", new_tab(site, j.url));
    if (!j.issn_print.empty()) kv += kv_row("ISSN (papier)", e(j.issn_print));
    if (!j.issn_online.empty()) kv += kv_row("ISSN (en ligne)", e(j.issn_online));
    if (!j.direction.empty()) kv += kv_row("Direction", e(format_credit_line(_text_cell(j.direction))));
    if (!j.committee.empty()) kv += kv_row("Comité scientifique", e(j.committee));
    if (!j.email.empty()) kv += kv_row("Contact", "<a href=\"" + e("mailto:" + j.email) + "\">" + e(j.email) + "</a>");

    std::vector<std::size_t> rows;
    // Journal ids are kept as typed, unlike collection ids, so they are slugified here before the
    // comparison. There is no fallback to the title: without an id or the column, rows stays empty
    // and no issue is listed.
    if (!j.id.empty() && has_ids) rows = rows_where(books, "collection_id", slugify(j.id));
    const std::string grid = _progressive_cards_html(cards_of(cfg, books, rows), "Aucun numéro rattaché trouvé.");
    const std::string body = "\n<h1>" + e(j.display_title()) + "</h1>\n" + kv + "\n" +
                             (j.description.empty() ? std::string() : _rich_html(_text_cell(j.description))) +
                             "\n<h2 class=\"section-heading\">Numéros parus</h2>\n" + grid + "\n";
    std::string description = clean_description(j.description);
    if (description.empty()) description = clean_description("Revue " + j.display_title() + " des " + cfg.site_title);
    write_section_page(cfg, out_dir, "revues/" + j.slug + ".html", j.display_title(), "revues", body, description, "..");
  }
}

// Lists the free pages without writing them. The published, empty-slug and generated-slug tests
// repeat those in build_pages and have to change together with them, or the list will name pages
// that are not built.
std::vector<PublishedPage> published_free_pages(const core::Table& pages) {
  std::vector<PublishedPage> out;
  // Passed along with each cell so that a missing column can be told apart from a column whose
  // cell is blank.
  const bool has_flag = pages.has_column("is_published");
  std::set<std::string> seen;
  for (std::size_t r = 0; r < pages.row_count(); ++r) {
    if (!editorial_page_is_published(pages.at(r, "is_published"), has_flag)) continue;
    const core::Cell& slug_cell = pages.at(r, "slug");
    const std::string slug = editorial_page_slug(slug_cell);
    // insert comes last in the condition, so only slugs that passed the other tests are
    // remembered. When a slug occurs twice, the first such row supplies the title.
    if (slug.empty() || is_generated_editorial_page_slug(slug_cell) || !seen.insert(slug).second) continue;
    std::string title = _cell_text(pages, r, "title");
    if (title.empty()) title = slug;
    out.push_back({slug, editorial_page_public_path(slug_cell), title});
  }
  return out;
}

void build_pages(const SiteConfig& cfg, const core::Table& pages, const core::Table& contacts, const fs::path& out_dir) {
  // With no rows at all, both pages get a placeholder; once the table has rows, only open-access
  // does.
  if (pages.empty()) {
    write_placeholder(cfg, out_dir, "open-access", cfg.menu_label_open_access, "open_access");
    write_placeholder(cfg, out_dir, "actualites", cfg.menu_label_actualites, "actualites");
    return;
  }
  const bool has_flag = pages.has_column("is_published");
  for (std::size_t r = 0; r < pages.row_count(); ++r) {
    if (!editorial_page_is_published(pages.at(r, "is_published"), has_flag)) continue;
    const core::Cell& slug_cell = pages.at(r, "slug");
    const std::string slug = editorial_page_slug(slug_cell);
    if (slug.empty() || is_generated_editorial_page_slug(slug_cell)) continue;
    std::string title = _cell_text(pages, r, "title");
    if (title.empty()) title = slug;
    const std::string content = _rich_html(pages.at(r, "content_md"));
    std::string body = "<h1>" + e(title) + "</h1>\n" + (content.empty() ? "<p class=\"small\">(contenu vide)</p>" : content);
    const auto key = KEY_BY_SLUG.find(slug);
    if (slug == "commander" || slug == "commandes") {
      // The block follows the page's h1: its heading is lifted to h2 so the outline skips no level.
      std::string block = render_contacts_block(contacts, "Nous contacter");
      // 4 and 5 are the lengths of the opening and closing tags. For a block starting with
      // "<h3>Nous contacter</h3>" the closing tag is found at 18, so 14 characters are taken from
      // position 4 and the remainder starts at 23. Only this first heading changes, and a block
      // that starts otherwise is left alone.
      if (block.rfind("<h3>", 0) == 0) block = "<h2>" + block.substr(4, block.find("</h3>") - 4) + "</h2>" + block.substr(block.find("</h3>") + 5);
      body += "<hr>\n" + block;
    }
    std::string description = clean_description(_cell_text(pages, r, "content_md"));
    if (description.empty()) description = clean_description(title);
    write_section_page(cfg, out_dir, editorial_page_public_path(slug_cell), title,
                       key == KEY_BY_SLUG.end() ? "home" : key->second, body, description, ".");
  }
  // Runs after the loop so that a sheet page already written to open-access.html is kept.
  write_placeholder(cfg, out_dir, "open-access", cfg.menu_label_open_access, "open_access");
}

void build_contacts(const SiteConfig& cfg, const core::Table& contacts, const fs::path& out_dir) {
  std::vector<std::size_t> rows;
  for (std::size_t r = 0; r < contacts.row_count(); ++r) {
    if (norm_bool(contacts.at(r, "is_active"))) rows.push_back(r);
  }
  // Without this column the cards follow the sheet's row order.
  if (contacts.has_column("order")) {
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
      const auto oa = _numeric(contacts.at(a, "order")), ob = _numeric(contacts.at(b, "order"));
      if (oa.has_value() != ob.has_value()) return oa.has_value();
      // The line above leaves only pairs where both numbers exist or both are missing, so testing
      // one is enough. Two missing numbers compare as equal, and the stable sort keeps their sheet
      // order at the end.
      return oa && *oa < *ob;
    });
  }
  std::vector<std::string> cards;
  for (std::size_t r : rows) {
    auto text = [&](std::string_view column) { return _cell_text(contacts, r, column); };
    // Empty fields add no line, but the label badge is written for every active contact, even when
    // its text is empty.
    std::string lines;
    if (!text("name").empty()) lines += "<div><strong>" + e(text("name")) + "</strong></div>";
    if (!text("role").empty()) lines += "<div class=\"small\">" + e(text("role")) + "</div>";
    if (!text("email").empty()) {
      lines += "<div class=\"small\"><a href=\"" + e("mailto:" + text("email")) + "\">" + e(text("email")) + "</a></div>";
    }
    if (!text("phone").empty()) lines += "<div class=\"small\">" + e(text("phone")) + "</div>";
    if (!text("address").empty()) lines += "<div class=\"small\">" + e(text("address")) + "</div>";
    cards.push_back("<div class=\"card\"><div class=\"meta\"><div class=\"badge\">" + e(text("label")) + "</div>" + lines +
                    "</div></div>");
  }
  std::string body = "<h1>Contact</h1>";
  if (cards.empty()) {
    body += "<p class=\"small\">Aucun contact renseigné.</p>";
  } else {
    body += "<p class=\"small\">Planche de contacts (générée depuis l’Excel).</p><div class=\"grid\">" + _join(cards, "") + "</div>";
  }
  write_section_page(cfg, out_dir, "contact.html", "Contact", "contact", body, "Contact de " + cfg.site_title, ".");
}

void build_validation_report(const core::Table& books, const fs::path& out_dir) {
  // Only the books table is supplied here; whatever else the inputs hold keeps its default.
  ValidationInputs inputs;
  inputs.books = &books;
  write_validation_csv(validate_site_data(inputs), out_dir / "validation.csv");
}

}  // namespace fendril
