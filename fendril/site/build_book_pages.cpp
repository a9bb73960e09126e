// One reference page per book, at livres/<slug>.html.
#include <map>
#include <mutex>

#include "core/html_sanitizer.h"
#include "core/unicode.h"

#include "fendril/site/build.h"
#include "fendril/site/build_internal.h"
#include "fendril/site/cover_thumbnails.h"
#include "fendril/workbook/data_models.h"
#include "fendril/site/html_templates.h"
#include "fendril/site/routes.h"
#include "fendril/workbook/utils.h"

namespace fendril {

namespace fs = std::filesystem;

namespace {

// Builds the reference page of each book from its table row. Data that is the same for the whole
// run (available covers, bookseller searches, sharing image) is worked out once, then the rows are
// reduced to one per output path and handed to worker threads. Each worker assembles cover,
// badges, details, description and table of contents as HTML strings, adds the search-engine
// record and writes its own file. The workers only read the shared data; the one thing they change
// together is the progress count, under a mutex.
std::string mapped_slug(const SlugMap* map, const std::string& id) {
  if (!map) return {};
  auto it = map->find(id);
  return it == map->end() ? std::string() : it->second;
}

std::string badge_link(const std::string& href, const std::string& name) {
  return "<a class='badge' href='" + e(href) + "'>" + e(name) + "</a>";
}

std::string badge_span(const std::string& name) { return "<span class='badge'>" + e(name) + "</span>"; }

// Picks a link or a plain label. Journals are looked up first, so an id in both maps counts as a
// journal. With a collection map, an unknown id or an empty slug gives a plain label, as there is
// no page to link to. Without that map the id itself serves as the slug: "12" links to the
// collection page for "12".
std::string collection_badge(const std::string& name, const std::string& id, const SlugMap* revue_slugs,
                             const SlugMap* collection_slugs) {
  if (name.empty()) return {};
  if (id.empty()) return badge_span(name);
  // Tests for the id, not for a usable slug: a journal with an empty slug stops here as a plain
  // label and is not looked up among the collections.
  if (revue_slugs && revue_slugs->count(id)) {
    const std::string slug = mapped_slug(revue_slugs, id);
    return slug.empty() ? badge_span(name) : badge_link(revue_href(_text_cell(slug), {}, {}, ".."), name);
  }
  if (collection_slugs) {
    const std::string slug = mapped_slug(collection_slugs, id);
    return slug.empty() ? badge_span(name) : badge_link(collection_href(_text_cell(slug), {}, ".."), name);
  }
  return badge_link(collection_href(_text_cell(id), {}, ".."), name);
}

// Names the series only when a map gives a non-empty slug for the id; with no maps there is no
// record, even where the badge has a link.
std::optional<nlohmann::ordered_json> part_of_record(const std::string& name, const std::string& id,
                                                     const SlugMap* revue_slugs, const SlugMap* collection_slugs) {
  if (name.empty() || id.empty()) return std::nullopt;
  if (!mapped_slug(revue_slugs, id).empty()) return nlohmann::ordered_json{{"@type", "Periodical"}, {"name", name}};
  if (!mapped_slug(collection_slugs, id).empty()) {
    return nlohmann::ordered_json{{"@type", "CreativeWorkSeries"}, {"name", name}};
  }
  return std::nullopt;
}

// The label is inserted unescaped, so it must be fixed text; only the value goes through e().
std::string meta_line(std::string_view label, const std::string& value) {
  return "<div class='meta-line'><span class='meta-label'>" + std::string(label) + "</span> " + e(value) + "</div>";
}

}  // namespace

void build_book_pages(const SiteConfig& cfg, const core::Table& books, const fs::path& out_dir,
                      const SlugMap* revue_slugs, const SlugMap* collection_slugs, const PageProgress& pages_done) {
  fs::create_directories(out_dir / "livres");
  // Read from out_dir, so covers have to be in place there before this function is called.
  const std::set<std::string> covers = compute_available_covers(out_dir);
  const auto booksellers = bookseller_searches(cfg);
  const std::string social_image = available_social_image_url(cfg, out_dir);

  // Pages are independent, so they are written in parallel; when two rows share a slug only the
  // later one is written, as if the rows had been written in order.
  std::map<std::string, std::size_t> last_row_of_path;
  // Assignment overwrites: if rows 0 and 2 give path A and row 1 gives path B, the map holds A=2
  // and B=1. One row per path also means that two threads never write the same file.
  for (std::size_t r = 0; r < books.row_count(); ++r) last_row_of_path[book_public_path(books.at(r, "slug"))] = r;
  std::vector<std::size_t> rows;
  for (const auto& [path, row] : last_row_of_path) rows.push_back(row);

  std::mutex progress_mutex;
  std::size_t written = 0;
  _parallel_for(rows.size(), [&](std::size_t i) {
    const std::size_t r = rows[i];
    auto text = [&](std::string_view column) { return _cell_text(books, r, column); };
    const std::string title = text("titre_norm"), subtitle = text("sous_titre_norm"), credit = text("credit_ligne");
    const std::string collection = text("collection"), collection_id = text("collection_id"), format = text("format_site");
    const std::string isbn = text("id13"), oa = _safe_href(text("openedition_url"));
    const std::string date = fmt_display_date(books.at(r, "date_parution_norm"));
    std::string description = text("Description longue");
    if (description.empty()) description = text("Description courte");

    std::string cover;
    if (!text("cover_file").empty()) {
      cover = _file_name_of(text("cover_file"));
      // Clearing the name makes the rest of the page treat the book as having no cover: no image
      // block, no cover address in the record, and the site's sharing image instead.
      if (!covers.count(cover)) cover.clear();
    }
    std::string cover_html;
    if (!cover.empty()) {
      // Pages sit one folder below the site root, hence the "..".
      const std::string url = "../covers/" + e(cover);
      // The first thing a reader sees on the page: loaded at once.
      cover_html = "<a href='#' class='cover-zoom' data-lightbox-src='" + url + "' aria-label='Agrandir la couverture'>" +
                   cover_picture_html({cover, "..", CoverUse::BookPage, "Couverture de " + title, true,
                                       " class=\"cover\" style=\"width:180px;height:auto\""}) +
                   "</a>";
    }

    std::string badges = collection_badge(collection, collection_id, revue_slugs, collection_slugs);
    if (!format.empty()) badges += badge_span(format);
    if (!oa.empty()) badges += "<a class='badge badge-oa' href='" + e(oa) + "' target='_blank' rel='noopener'>Accès ouvert</a>";
    if (!badges.empty()) badges = "<div class='badges'>" + badges + "</div>";

    std::string meta;
    if (!isbn.empty()) meta += meta_line("ISBN/GTIN :", isbn);
    if (!date.empty()) meta += meta_line("Date de parution :", date);
    if (cfg.show_price && !text("price_str").empty()) meta += meta_line("Prix :", text("price_str"));
    if (cfg.show_availability && !text("availability_label").empty()) {
      meta += meta_line("Disponibilité :", text("availability_label"));
    }
    if (!text("physical_str").empty()) meta += meta_line("Description matérielle :", text("physical_str"));
    if (!meta.empty()) meta = "<div class='book-meta'>" + meta + "</div>";

    const std::string retailers = book_retailers_block(isbn, oa, booksellers);
    const std::string order = book_order_block(cfg, {title, isbn, text("order_url")});
    const std::string presentation =
        description.empty() ? std::string() : "<h2 class='section-heading'>Présentation</h2>\n" + _rich_html(_text_cell(description));
    // The heading depends on the sanitized result, so a table of contents with nothing left after
    // cleaning shows no heading either.
    const std::string toc_html = core::sanitize_html(toc_to_html(books.at(r, "Table des matières")));
    const std::string toc = toc_html.empty() ? std::string() : "<h2 class='section-heading'>Table des matières</h2>\n" + toc_html;
    const std::string subtitle_line = subtitle.empty() ? std::string() : "<div class='book-subtitle'>" + e(subtitle) + "</div>";
    const std::string credit_line = credit.empty() ? std::string() : "<div class='book-credit'>" + e(credit) + "</div>";

    std::string body = "\n<div style='display:flex;gap:18px;align-items:flex-start;flex-wrap:wrap'>\n  <div>" + cover_html +
                       "</div>\n  <div style='min-width:260px;flex:1'>\n    <h1>" + e(title) + "</h1>";
    // The element type is spelled out because the list mixes pointers to const and non-const
    // strings, from which it could not be deduced. Empty parts only add a blank line.
    for (const std::string* part : std::initializer_list<const std::string*>{&subtitle_line, &credit_line, &badges, &meta, &retailers, &order}) {
      body += "\n    " + *part;
    }
    body += "\n  </div>\n</div>\n<hr>\n" + presentation + "\n" + toc + "\n";

    const std::string public_path = book_public_path(books.at(r, "slug"));
    const std::string cover_url = cover.empty() ? std::string() : absolute_public_url(cfg.site_url, "covers/" + cover);
    PageSeo seo;
    seo.description = book_description(books, r);
    seo.public_path = public_path;
    seo.og_type = "book";
    // The alt text below follows the same choice, and stays unset when there is no image at all.
    seo.image_url = cover.empty() ? social_image : cover_url;
    if (!cover.empty()) {
      seo.image_alt = "Couverture de " + title;
    } else if (!seo.image_url.empty()) {
      seo.image_alt = "Image de partage de " + core::unicode::trim(cfg.site_title);
    }
    // Needs seo.description, set above. It is given cover_url and not seo.image_url, so the
    // sharing image is never passed as the book's cover.
    seo.json_ld = {book_json_ld(cfg, books, r, public_path, seo.description, cover_url,
                                part_of_record(collection, collection_id, revue_slugs, collection_slugs))};
    write_file(out_dir / public_path, page_shell(cfg, page_title(cfg, title), "catalogue", body, "..", seo));
    if (pages_done) {
      // Counting and reporting share one lock, so done rises 1, 2, 3 up to the total without gaps
      // or repeats. It counts finished pages, not row numbers, and a slow callback holds up the
      // other threads.
      std::lock_guard lock(progress_mutex);
      pages_done(++written, rows.size());
    }
  });
}

}  // namespace fendril
