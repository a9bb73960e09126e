// Book cards, the catalogue data file, the listing pages of the site root, covers and declared assets.
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/file_copy.h"
#include "core/html_sanitizer.h"
#include "core/regex.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "fendril/site/build.h"
#include "fendril/site/build_internal.h"
#include "fendril/site/cover_thumbnails.h"
#include "fendril/workbook/data_models.h"
#include "fendril/site/default_assets.h"
#include "fendril/workbook/excel_data.h"
#include "fendril/site/html_templates.h"
#include "fendril/site/routes.h"
#include "fendril/workbook/utils.h"

namespace fendril {

namespace fs = std::filesystem;
namespace uni = core::unicode;
using nlohmann::ordered_json;

// ---- shared helpers ----

std::string _cell_text(const core::Table& table, std::size_t row, std::string_view column) {
  return as_str(table.at(row, column));
}

// Treats both separators alike, because a path typed on Windows may hold backslashes:
// "covers\\a.jpg" and "covers/a.jpg" both give "a.jpg". A path that ends with a separator gives an
// empty name.
std::string _file_name_of(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  const auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The separator goes between parts only. Empty parts are kept, so they leave separators side by
// side, and an empty list gives an empty string.
std::string _join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

// Reads a number from a cell, whether the cell holds a number or text that spells one. An empty
// result means "not a number", which callers use to tell real years from free text.
std::optional<double> _numeric(const core::Cell& v) {
  if (v.is_number()) return v.as_number();
  // The pattern is stricter than strtod, which would also take "nan", "inf", hexadecimal or a
  // number followed by other text. It admits "12", "12.", ".5" and "1e3", but not "12,5".
  static const core::Regex decimal(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)");
  const std::string s = as_str(v);
  if (!decimal.full_match(s)) return std::nullopt;
  const double d = std::strtod(s.c_str(), nullptr);
  // A text such as "1e999" fits the pattern but overflows to infinity in strtod, so it is dropped
  // here.
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Sanitizing comes after the Markdown conversion, so that it sees the final markup, including HTML
// produced by the conversion itself.
std::string _rich_html(const core::Cell& markdown) { return core::sanitize_html(md_to_html(markdown)); }

// Calls fn once for each index below n, possibly from several threads and in no fixed order, and
// returns when all of them have ended. So fn must bear concurrent calls. After a failure, indexes
// not yet started are skipped and the first recorded exception is thrown to the caller.
void _parallel_for(std::size_t n, const std::function<void(std::size_t)>& fn) {
  // hardware_concurrency may return 0 when it doesn't know, hence the floor of 1. With 16 hardware
  // threads, 3 items get 3 workers and 100 items get 8. With n = 0 there are 0 workers, and the
  // plain loop below does nothing.
  const std::size_t workers = std::min<std::size_t>({n, std::max(1u, std::thread::hardware_concurrency()), 8});
  if (workers <= 1) {
    for (std::size_t i = 0; i < n; ++i) fn(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  // Written under error_mutex while the workers run, and read without it only after every thread
  // is joined.
  std::exception_ptr error;
  std::mutex error_mutex;
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      // The atomic increment hands each index to a single worker, so a slow item doesn't hold up
      // the others. A worker looks at the failed flag before each new item; an item already
      // started runs to its end.
      for (std::size_t i = next++; i < n && !failed; i = next++) {
        try {
          fn(i);
        } catch (...) {
          std::lock_guard<std::mutex> lock(error_mutex);
          // An exception that left the thread function would end the program, so it is stored
          // here. Only the first is kept; later ones are dropped.
          if (!error) error = std::current_exception();
          failed = true;
        }
      }
    });
  }
  // The workers use local variables of this function by reference, so they must all be joined
  // before it returns or throws.
  for (auto& t : threads) t.join();
  if (error) std::rethrow_exception(error);
}

// Row numbers in table order, the starting point for the sorts below: they reorder these indexes
// and leave the table as it is.
std::vector<std::size_t> _all_rows(const core::Table& table) {
  std::vector<std::size_t> rows(table.row_count());
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i;
  return rows;
}

namespace {

// Whole number of a year cell, when it has one.
std::optional<long long> whole_year(const core::Cell& v) {
  const auto d = _numeric(v);
  // The bound stays just under the largest long long (about 9.22e18), because casting a larger
  // double would be undefined.
  if (!d || std::fabs(*d) > 9e18) return std::nullopt;
  // The fraction is cut toward zero: 2024.0 and 2024.9 both give 2024.
  return static_cast<long long>(std::trunc(*d));
}

}  // namespace

std::vector<std::size_t> _rows_by_year_then_title(const core::Table& books, std::vector<std::size_t> rows) {
  // Missing years sort after every year, as an absent value would.
  auto year = [&](std::size_t r) { return whole_year(books.at(r, "year")).value_or(std::numeric_limits<long long>::min()); };
  // Newest year first, then titre_norm in byte order. The sort is stable, so rows equal on both
  // keep the order in which the caller gave them.
  std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
    const auto ya = year(a), yb = year(b);
    if (ya != yb) return ya > yb;
    return _cell_text(books, a, "titre_norm") < _cell_text(books, b, "titre_norm");
  });
  return rows;
}

namespace {

ordered_json cell_json(const core::Cell& v) {
  // The cell is cleaned first, and the kind is read from the cleaned copy. Integers, floats and
  // booleans keep their JSON type; kinds not listed in the switch are written in their text form.
  const core::Cell c = clean_json_value(v);
  switch (c.kind()) {
    case core::Cell::Kind::Integer: return c.as_integer();
    case core::Cell::Kind::Float: return c.as_float();
    case core::Cell::Kind::Boolean: return c.as_bool();
    case core::Cell::Kind::Text: return c.as_text();
    default: return c.text_form();
  }
}

// Indents by two spaces and keeps accented letters as they are. Bytes that are not valid UTF-8 are
// replaced, where the default handler would throw and stop the build.
std::string json_text(const ordered_json& j) { return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace); }

// Only the file name counts, because copy_covers puts the images directly in covers/ whatever
// folder the cell mentions.
std::string cover_name(const core::Table& books, std::size_t row) { return _file_name_of(_cell_text(books, row, "cover_file")); }

std::string grid(const std::vector<std::string>& cards) { return "<div class=\"grid\">" + _join(cards, "\n") + "\n</div>"; }

std::string small_p(std::string_view text) { return "<p class=\"small\">" + e(text) + "</p>"; }

// Publication date of a listing row; missing when the cell has none.
std::optional<core::Date> row_pub_date(const core::Table& books, std::size_t row) {
  // Only real date cells count here. Text is not parsed, unlike in build_home, which reads
  // date_parution_norm through parse_pub_date.
  const core::Cell& c = books.at(row, "pub_date");
  if (c.kind() == core::Cell::Kind::Date) return c.as_date();
  if (c.kind() == core::Cell::Kind::DateTime) return c.as_datetime().date();
  return std::nullopt;
}

// Rows by publication date, newest or oldest first; rows without a date last, ties in table order.
std::vector<std::size_t> rows_by_pub_date(const core::Table& books, bool newest_first) {
  std::vector<std::size_t> rows = _all_rows(books);
  std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
    const auto da = row_pub_date(books, a), db = row_pub_date(books, b);
    // When just one of the two rows has a date, it comes first in both directions. When neither
    // has one, the next line returns false both ways, which makes them a tie and keeps the
    // ordering valid for the sort.
    if (da.has_value() != db.has_value()) return da.has_value();
    return da && (newest_first ? *da > *db : *da < *db);
  });
  return rows;
}

void write_page(const SiteConfig& cfg, const fs::path& out_dir, std::string_view file, std::string_view distinctive,
                std::string_view active, const std::string& body, const PageSeo& seo, bool home = false) {
  // Pages written here lie at the root of the site, hence the "." given as path prefix. The title
  // lists lie one folder down and call page_shell themselves with "..".
  write_file(out_dir / file, page_shell(cfg, page_title(cfg, distinctive, home), active, body, ".", seo));
}

}  // namespace

// ---- cards ----

std::string _book_card_html(const core::Table& books, std::size_t row, std::string_view rel_prefix,
                            const SiteConfig& cfg, const CardOptions& options) {
  const std::string rel(rel_prefix);
  std::string name = uni::trim(cover_name(books, row));
  // A null available_covers means no check: the name is used as it stands, and the onerror handler
  // below hides the image if it fails to load. An empty set is different, since it removes every
  // cover.
  if (options.available_covers && !options.available_covers->count(name)) name.clear();
  std::string cover_html;
  if (!name.empty()) {
    // The rel prefix leads back to the site root from the page that holds the card: "." gives
    // "./covers/c1.jpg" and ".." gives "../covers/c1.jpg".
    const std::string url = rel + "/covers/" + e(name);
    cover_html = "<a href=\"#\" class=\"cover-zoom\" data-lightbox-src=\"" + url + "\" aria-label=\"Agrandir la couverture\">" +
                 cover_picture_html({name, rel, CoverUse::Card, "", !options.lazy_cover,
                                     " class=\"cover\" onerror=\"this.style.display='none'\""}) +
                 "</a>";
  }
  const std::string subtitle = _cell_text(books, row, "sous_titre_norm");
  const std::string credit = _cell_text(books, row, "credit_ligne");
  const std::string collection = _cell_text(books, row, "collection");
  const std::string format = _cell_text(books, row, "format_site");
  const std::string price = _cell_text(books, row, "price_str");
  const std::string availability = _cell_text(books, row, "availability_label");
  const std::string physical = _cell_text(books, row, "physical_str");
  // An empty result from _safe_href leaves the open access badge out altogether.
  const std::string oa = _safe_href(_cell_text(books, row, "openedition_url"));
  const std::string date = fmt_display_date(books.at(row, "date_parution_norm"));

  // Each entry becomes one indented line of the card. Empty fields add nothing, so a bare record
  // yields only its linked title.
  std::vector<std::string> lines;
  if (!subtitle.empty()) lines.push_back("<div class=\"book-subtitle\">" + e(subtitle) + "</div>");
  if (!credit.empty()) lines.push_back("<div class=\"book-credit\">" + e(credit) + "</div>");
  if (!date.empty()) lines.push_back("<div class=\"small\">Parution : " + e(date) + "</div>");
  std::string badges;
  if (!collection.empty()) badges += "<span class=\"badge\">" + e(collection) + "</span>";
  if (!format.empty()) badges += "<span class=\"badge\">" + e(format) + "</span>";
  if (!oa.empty()) badges += "<a class=\"badge badge-oa\" href=\"" + e(oa) + "\" target=\"_blank\" rel=\"noopener\">Accès ouvert</a>";
  // The wrapper is written only when there is at least one badge, which avoids an empty block in
  // the card.
  if (!badges.empty()) lines.push_back("<div class=\"badges\">" + badges + "</div>");
  std::string tail;
  // Price and availability need both a value and their configuration switch. The physical
  // description needs only a value.
  if (cfg.show_price && !price.empty()) tail += "<div class=\"small\">Prix : " + e(price) + "</div>";
  if (cfg.show_availability && !availability.empty()) tail += "<div class=\"small\">" + e(availability) + "</div>";
  if (!physical.empty()) tail += "<div class=\"small\">" + e(physical) + "</div>";
  if (options.show_excerpt) {
    if (const std::string excerpt = _cell_text(books, row, "excerpt"); !excerpt.empty()) {
      tail += "<div class=\"small\">" + e(excerpt) + "</div>";
    }
  }
  // The closing details count as a single entry, so they end up on one line of the markup.
  if (!tail.empty()) lines.push_back(tail);

  std::string classes = "card";
  if (!options.extra_classes.empty()) classes += " " + options.extra_classes;
  std::string attrs;
  // Only the values are escaped. The attribute names go in as given, so they must be fixed names
  // chosen in the code and never cell contents.
  for (const auto& [attr, value] : options.data_attributes) attrs += " " + attr + "=\"" + e(value) + "\"";

  // The card starts with a line break, and the title is always a link built from the slug, even
  // when the card has no cover.
  std::string html = "\n<div class=\"" + classes + "\"" + attrs + ">" + cover_html + "\n  <div class=\"meta\"><a href=\"" +
                     e(book_href(books.at(row, "slug"), rel)) + "\"><strong>" + e(_cell_text(books, row, "titre_norm")) +
                     "</strong></a>";
  for (const auto& line : lines) html += "\n    " + line;
  html += "\n  </div>\n</div>";
  return html;
}

std::string _progressive_cards_html(const std::vector<std::string>& cards, std::string_view empty_message) {
  // With no card at all the message replaces the grid, and neither button nor script is written.
  if (cards.empty()) return small_p(empty_message);
  std::string html = "<div class=\"grid progressive-card-grid\">" + _join(cards, "\n") + "\n</div>";
  // All cards are in the markup whatever their number; only the button and its script depend on
  // the page size. The button starts hidden, so a reader without scripts doesn't meet a control
  // that does nothing.
  if (cards.size() > static_cast<std::size_t>(CARD_PAGE_SIZE)) {
    html += "\n<p class=\"progressive-card-actions\"><button type=\"button\" class=\"btn progressive-card-more\" hidden>"
            "Afficher plus</button></p>\n<script>\n" + PROGRESSIVE_CARDS_JS + "</script>";
  }
  return html;
}

// ---- catalogue data ----

std::string _catalogue_year_value(const core::Cell& value) {
  // The year as readers and filters see it: 2024.0 gives "2024", "s.d." stays as it is, a missing
  // cell gives an empty text. The card attribute, catalogue.json and the filter list all take
  // their value from here, so that they match exactly; a change must reach all three.
  if (is_na(value)) return {};
  if (auto y = whole_year(value)) return std::to_string(*y);
  return as_str(value);
}

DataAttributes _catalogue_card_data(const core::Table& books, std::size_t row) {
  // The columns are joined in a fixed order, empty ones included, so the search text may hold
  // several spaces in a row.
  std::vector<std::string> search;
  for (const char* col : {"titre_norm", "sous_titre_norm", "credit_ligne", "id13", "collection", "format_site"}) {
    search.push_back(_cell_text(books, row, col));
  }
  return {{"data-collection", _cell_text(books, row, "collection")},
          {"data-format", _cell_text(books, row, "format_site")},
          {"data-year", _catalogue_year_value(books.at(row, "year"))},
          {"data-search", _join(search, " ")}};
}

std::string _catalogue_options(const std::vector<std::string>& values, std::string_view placeholder) {
  // The placeholder comes first with an empty value, which stands for "no filter". The other
  // options use the same text as value and as label.
  std::vector<std::string> options = {"<option value=\"\">" + e(placeholder) + "</option>"};
  for (const auto& v : values) options.push_back("<option value=\"" + e(v) + "\">" + e(v) + "</option>");
  return _join(options, "\n  ");
}

YearSortKey _catalogue_year_sort_key(std::string_view year) {
  // Whole years go in group 1 and other texts in group 0. The catalogue page sorts with "greater
  // than", so the years come first, newest on top, then the texts in reverse alphabetical order:
  // 2024, 2020, "s.d.", "Automne".
  const std::string text = uni::trim(year);
  static const core::Regex whole(R"(^[+-]?\d+$)");
  if (whole.full_match(text)) {
    try {
      // A run of digits too long for long long makes stoll throw; the empty handler lets it fall
      // through and be sorted as text.
      return {1, std::stoll(text), {}};
    } catch (const std::out_of_range&) {
    }
  }
  return {0, 0, uni::casefold(text)};
}

void build_catalogue_json(const core::Table& books, const fs::path& out_dir) {
  ordered_json records = ordered_json::array();
  for (std::size_t r = 0; r < books.row_count(); ++r) {
    std::string cover;
    // The cover is checked against the shared AVAILABLE_COVERS set, which must be filled before
    // this call. A cover that isn't in it is written as an empty text; with the set still empty,
    // no record would have one.
    if (!_cell_text(books, r, "cover_file").empty()) {
      cover = cover_name(books, r);
      if (!AVAILABLE_COVERS.count(cover)) cover.clear();
    }
    // The ordered type writes members in the order they are added. The column loops are split so
    // that year and cover fall at their places between them.
    ordered_json rec;
    for (const auto& [member, column] : std::vector<std::pair<const char*, const char*>>{
             {"id13", "id13"}, {"slug", "slug"}, {"title", "titre_norm"}, {"subtitle", "sous_titre_norm"},
             {"credit", "credit_ligne"}, {"collection", "collection"}, {"collection_id", "collection_id"},
             {"format", "format_site"}}) {
      rec[member] = cell_json(books.at(r, column));
    }
    // The year is always written as text, even when the cell is numeric, so it can be compared
    // with the values of the filter list. Members that go through cell_json may stay numbers.
    rec["year"] = _catalogue_year_value(books.at(r, "year"));
    for (const auto& [member, column] : std::vector<std::pair<const char*, const char*>>{
             {"price", "price_str"}, {"currency", "currency_str"}, {"availability", "availability_label"},
             {"physical", "physical_str"}}) {
      rec[member] = cell_json(books.at(r, column));
    }
    rec["cover"] = cover;
    for (const char* column : {"excerpt", "order_url", "openedition_url"}) rec[column] = cell_json(books.at(r, column));
    records.push_back(std::move(rec));
  }
  write_file(out_dir / "catalogue.json", json_text(records));
}

// ---- listing pages ----

void build_home(const SiteConfig& cfg, const core::Table& books, const fs::path& out_dir) {
  // The column is optional. Without it no book is featured and the page shows the newest titles
  // only.
  const bool has_flag = books.has_column("home_featured");
  // Each row's keys are read once, not at every comparison: the date is parsed from text.
  std::vector<bool> featured(books.row_count());
  std::vector<core::Date> date_key(books.row_count());
  for (std::size_t r = 0; r < books.row_count(); ++r) {
    featured[r] = has_flag && norm_bool(books.at(r, "home_featured"));
    // A date that can't be parsed becomes 1 January of year 0, which sorts after real publication
    // dates.
    date_key[r] = parse_pub_date(books.at(r, "date_parution_norm")).value_or(core::Date{0, 1, 1});
  }
  std::vector<std::size_t> rows = _all_rows(books);
  // Featured books come first whatever their age, then the rest by date, newest first; both groups
  // are ordered by date inside. Equal keys keep the table order.
  std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
    if (featured[a] != featured[b]) return bool(featured[a]);
    return date_key[a] > date_key[b];
  });
  // A negative count is raised to 0 before the conversion. Converted directly, -1 would become a
  // huge unsigned number and every book would be kept.
  if (rows.size() > static_cast<std::size_t>(std::max(0, cfg.home_feature_count))) rows.resize(std::max(0, cfg.home_feature_count));
  std::vector<std::string> cards;
  // cards.size() is the position of the card about to be added, starting at 0, so the options can
  // depend on the place in the page.
  for (std::size_t r : rows) cards.push_back(_book_card_html(books, r, ".", cfg, _listing_card_options(cards.size())));

  const std::string body = render_social_strip(cfg, out_dir) + "\n<h1>Nouveautés</h1>\n" + small_p("Nos parutions récentes") +
                           "\n" + grid(cards) +
                           "\n<p><a class=\"btn\" href=\"./catalogue.html\">Voir tout le catalogue</a> "
                           "<a class=\"btn\" href=\"./nouveautes.html\">Voir les nouveautés</a></p>\n";
  write_page(cfg, out_dir, "index.html", {}, "home", body, _home_page_seo(cfg, out_dir), true);
}

namespace {

// Plain lists of every title, so that readers without scripts and search engines reach every book
// page from the catalogue however long it is.
constexpr std::size_t TITLES_PER_LIST = 1000;

// The path is relative to the site root and numbered from 1. The same text serves as file name and
// as link from the catalogue page.
std::string title_list_path(std::size_t page) { return "catalogue/titres-" + std::to_string(page) + ".html"; }

// Writes one page for each slice of the table and returns the links to them, ready to be placed in
// the catalogue page.
std::vector<std::string> write_title_lists(const SiteConfig& cfg, const core::Table& books, const fs::path& out_dir) {
  std::vector<std::string> links;
  // Division rounded up: 1205 books give (1205 + 999) / 1000 = 2 lists, 1000 books give 1, and an
  // empty table gives none.
  const std::size_t lists = (books.row_count() + TITLES_PER_LIST - 1) / TITLES_PER_LIST;
  for (std::size_t page = 1; page <= lists; ++page) {
    const std::size_t first = (page - 1) * TITLES_PER_LIST;
    // The end is exclusive. For 1205 books, page 2 covers the indexes 1000 to 1204, and its label,
    // counted from 1, reads "Titres 1001 à 1205".
    const std::size_t last = std::min(books.row_count(), first + TITLES_PER_LIST);
    std::string items;
    for (std::size_t r = first; r < last; ++r) {
      const std::string credit = _cell_text(books, r, "credit_ligne");
      const std::string year = _catalogue_year_value(books.at(r, "year"));
      // The credit and the year bring their own punctuation, so a book without them leaves no
      // stray dash or empty brackets.
      items += "<li><a href=\"" + e(book_href(books.at(r, "slug"), "..")) + "\">" + e(_cell_text(books, r, "titre_norm")) +
               "</a>" + (credit.empty() ? "" : " — " + e(credit)) + (year.empty() ? "" : " (" + e(year) + ")") + "</li>\n";
    }
    const std::string label = "Titres " + std::to_string(first + 1) + " à " + std::to_string(last);
    const std::string body = "\n<h1>" + e(cfg.menu_label_catalogue) + " : " + e(label) + "</h1>\n<p><a href=\"../catalogue.html\">" +
                             "Retour au catalogue</a></p>\n<ul class=\"title-list\">\n" + items + "</ul>\n";
    const std::string path = title_list_path(page);
    write_file(out_dir / path, page_shell(cfg, page_title(cfg, cfg.menu_label_catalogue + " — " + label), "catalogue", body, "..",
                                          _generic_page_seo(cfg, out_dir, path, label + " du catalogue de " + cfg.site_title)));
    links.push_back("<a href=\"./" + path + "\">" + e(label) + "</a>");
  }
  return links;
}

}  // namespace

void build_catalogue_page(const SiteConfig& cfg, const core::Table& books, const fs::path& out_dir) {
  // The set is worked out from out_dir, where copy_covers places the images, so the covers have to
  // be copied before this page is built.
  const std::set<std::string> covers = compute_available_covers(out_dir);
  std::vector<std::string> cards;
  std::set<std::string> collections, formats, years;
  for (std::size_t r = 0; r < books.row_count(); ++r) {
    // The first batch is in the page; the script draws the others from catalogue.json.
    if (r < static_cast<std::size_t>(CARD_PAGE_SIZE)) {
      // Cards from FIRST_SCREEN_CARDS on load their cover lazily; earlier ones load at once
      // because they are the first in view. The options hold a pointer to covers, which must
      // outlive the call.
      CardOptions options{"catalogue-card", _catalogue_card_data(books, r), r >= FIRST_SCREEN_CARDS, true, &covers};
      cards.push_back(_book_card_html(books, r, ".", cfg, options));
    }
    // The filter values come from every row, not just from the first batch, since the filters must
    // cover the books the script adds later. Empty values are left out.
    if (auto c = _cell_text(books, r, "collection"); !c.empty()) collections.insert(c);
    if (auto f = _cell_text(books, r, "format_site"); !f.empty()) formats.insert(f);
    if (auto y = _catalogue_year_value(books.at(r, "year")); !y.empty()) years.insert(y);
  }
  // A set orders by bytes, which would put "Zola" before "alpha". Sorting again on the case-folded
  // text gives Alpha, beta, zèbre, while values that differ only by case remain separate options.
  auto folded = [](const std::set<std::string>& values) {
    std::vector<std::string> out(values.begin(), values.end());
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
      return uni::casefold(a) < uni::casefold(b);
    });
    return out;
  };
  std::vector<std::string> year_values(years.begin(), years.end());
  std::stable_sort(year_values.begin(), year_values.end(), [](const std::string& a, const std::string& b) {
    return _catalogue_year_sort_key(a) > _catalogue_year_sort_key(b);
  });
  // Done before the body is put together, because the links it returns go into the page.
  const std::vector<std::string> lists = write_title_lists(cfg, books, out_dir);

  // What the script needs beside catalogue.json: the card options and the covers shown as originals.
  nlohmann::json settings = {{"data", "./catalogue.json"},
                             {"total", books.row_count()},
                             {"show_price", cfg.show_price},
                             {"show_availability", cfg.show_availability},
                             {"covers_without_thumbnails", nlohmann::json::array()}};
  for (const auto& name : covers) {
    // A cover without an entry in COVER_SIZES is listed for the script as having no thumbnail, so
    // COVER_SIZES has to be filled before this point.
    if (!COVER_SIZES.count(name)) settings["covers_without_thumbnails"].push_back(name);
  }
  std::string settings_text = settings.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The settings sit inside a script element, which the browser would close at the first
  // "</script>", even within a JSON string such as a cover name. "<\\/" reads back as "</" in
  // JSON, so the data don't change.
  settings_text = core::replace_all(settings_text, "</", "<\\/");

  // The toolbar and the "more" button are written hidden, since they need the script. The count
  // shows the whole catalogue, not the cards present in the page. The navigation block is left out
  // when there are no title lists.
  const std::string body =
      "\n<h1>" + e(cfg.menu_label_catalogue) + "</h1>\n" +
      small_p("Recherche par titre, auteur, ISBN, collection ou format, avec filtres par collection, format et année.") +
      "\n<div id=\"catalogue-toolbar\" class=\"toolbar\" hidden>\n"
      "<input id=\"q\" type=\"search\" placeholder=\"Rechercher par titre, auteur, ISBN, collection ou format…\" "
      "aria-label=\"Rechercher dans le catalogue\">\n"
      "<select id=\"f_collection\" aria-label=\"Collection\">\n  " + _catalogue_options(folded(collections), "Toutes les collections") +
      "\n</select>\n<select id=\"f_format\" aria-label=\"Format\">\n  " + _catalogue_options(folded(formats), "Tous les formats") +
      "\n</select>\n<select id=\"f_year\" aria-label=\"Année\">\n  " + _catalogue_options(year_values, "Toutes les années") +
      "\n</select>\n</div>\n"
      "<p class=\"small\" aria-live=\"polite\"><span id=\"count\">" + std::to_string(books.row_count()) + "</span> résultat(s)</p>\n"
      "<div id=\"out\" class=\"grid\">" + _join(cards, "\n") + "\n</div>\n"
      "<p id=\"catalogue-empty\" class=\"small\"" + (cards.empty() ? "" : " hidden") + ">Aucun résultat.</p>\n"
      "<p><button id=\"more\" class=\"btn\" type=\"button\" hidden>Afficher plus</button></p>\n" +
      (lists.empty() ? std::string()
                     : "<nav class=\"title-lists\" aria-label=\"Tous les titres\"><h2 class=\"section-heading\">Tous les titres</h2>\n<p>" +
                           _join(lists, " · ") + "</p></nav>\n") +
      "<script type=\"application/json\" id=\"catalogue-settings\">" + settings_text + "</script>\n"
      "<script>\n" + DEFAULT_JS + "</script>\n";
  write_page(cfg, out_dir, "catalogue.html", cfg.menu_label_catalogue, "catalogue", body,
             _generic_page_seo(cfg, out_dir, "catalogue.html", "Catalogue des ouvrages publiés par " + cfg.site_title));
}

void build_new_titles(const SiteConfig& cfg, const core::Table& recent, const fs::path& out_dir, int new_months) {
  // The number of months only appears in the text: no row is filtered by date here, so the caller
  // must pass a table already limited to that period.
  const std::string months = std::to_string(new_months);
  std::string body = "\n<h1>Nouveautés</h1>\n";
  if (recent.empty()) {
    body += small_p("Aucun titre paru dans les " + months + " derniers mois.") + "\n";
  } else {
    // Without a pub_date column the table order is kept as it comes.
    std::vector<std::size_t> rows = recent.has_column("pub_date") ? rows_by_pub_date(recent, true) : _all_rows(recent);
    if (rows.size() > static_cast<std::size_t>(std::max(0, cfg.new_titles_count))) rows.resize(std::max(0, cfg.new_titles_count));
    std::vector<std::string> cards;
    for (std::size_t r : rows) cards.push_back(_book_card_html(recent, r, ".", cfg, _listing_card_options(cards.size())));
    body += small_p("Titres parus dans les " + months + " derniers mois.") + "\n" + grid(cards) + "\n";
  }
  write_page(cfg, out_dir, "nouveautes.html", "Nouveautés", "nouveautes", body,
             _generic_page_seo(cfg, out_dir, "nouveautes.html", "Nouveautés de " + cfg.site_title));
}

void build_upcoming_page(const SiteConfig& cfg, const core::Table& upcoming, const fs::path& out_dir) {
  std::string body = "\n<h1>" + e(cfg.menu_label_a_paraitre) + "</h1>\n";
  if (upcoming.empty()) {
    body += small_p("Aucun titre “à paraître” détecté.") + "\n";
  } else {
    std::vector<std::size_t> rows;
    if (upcoming.has_column("pub_date")) {
      // Oldest date first, so the nearest publication heads the page. Unlike the new titles, this
      // list has no maximum length.
      rows = rows_by_pub_date(upcoming, false);
    } else {
      rows = _all_rows(upcoming);
      // Without a pub_date column the dates are compared as text. That follows the calendar for
      // year-month-day forms: "2030-01-01" comes before "2031-05-01". Here an empty date comes
      // first, whereas rows without pub_date go last above.
      std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
        return _cell_text(upcoming, a, "date_parution_norm") < _cell_text(upcoming, b, "date_parution_norm");
      });
    }
    std::vector<std::string> cards;
    for (std::size_t r : rows) cards.push_back(_book_card_html(upcoming, r, ".", cfg, _listing_card_options(cards.size())));
    body += small_p("Prochainement en librairie !") + "\n" + grid(cards) + "\n";
  }
  write_page(cfg, out_dir, "a-paraitre.html", cfg.menu_label_a_paraitre, "a_paraitre", body,
             _generic_page_seo(cfg, out_dir, "a-paraitre.html", "Ouvrages à paraître chez " + cfg.site_title));
}

// ---- covers and declared assets ----

void copy_covers(const std::optional<fs::path>& covers_dir, const fs::path& out_dir) {
  std::error_code ec;
  // A missing folder is not an error: the function returns before it creates covers/. The
  // error_code form keeps is_directory from throwing.
  if (!covers_dir || !fs::is_directory(*covers_dir, ec)) return;
  const fs::path dest = out_dir / "covers";
  fs::create_directories(dest);
  // The list is complete before any copy starts, so that the workers can pick files by index. All
  // names come from one folder and are distinct, so no two workers write the same target.
  std::vector<fs::path> sources;
  // Subfolders are not visited, and images already in the target without a source are left in
  // place.
  for (const auto& entry : fs::directory_iterator(*covers_dir)) {
    if (!entry.is_regular_file()) continue;
    // The extension is compared in lower case, so "a.JPG" is accepted; the copy keeps its original
    // spelling.
    if (!ALLOWED_COVER_EXTS.count(uni::to_lower(entry.path().extension().string()))) continue;
    sources.push_back(entry.path());
  }
  // Each changed cover is a file of its own: several are copied at once.
  _parallel_for(sources.size(), [&](std::size_t i) { core::copy_file_if_changed(sources[i], dest / sources[i].filename()); });
}

namespace {

// A declared path from the configuration stays inside the output folder: no absolute path, no "..".
bool stays_inside(const std::string& rel) {
  const fs::path p(rel);
  // On Windows, "C:logo.png" and "\\logo.png" are not absolute, yet they still leave the folder
  // they are joined to. The root name and root directory are therefore tested as well.
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
  // Whole path components are compared: "a/../b.png" is refused, but a file called "a..b.png" is
  // accepted.
  return std::none_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
}

}  // namespace

void copy_declared_assets(const fs::path& excel_path, const fs::path& out_dir, const SiteConfig& cfg) {
  // Sources are looked up from the folder of the workbook, and the copies keep their relative path
  // under out_dir.
  const fs::path excel_dir = excel_path.parent_path();
  fs::create_directories(out_dir / "assets");
  std::vector<std::string> declared = {cfg.logo_left, cfg.logo_right, cfg.favicon, cfg.footer_logo};
  // The social image is copied only when it is a local path. An absolute web address has no file
  // to copy.
  if (const std::string social = public_image_path(cfg.social_image); !social.empty() && absolute_http_url(social).empty()) {
    declared.push_back(social);
  }
  // The order form is needed only in "pdf" mode. Its target lies under assets/, so "docs\\bon.pdf"
  // ends up as assets/docs/bon.pdf.
  if (uni::trim(cfg.order_mode) == "pdf" && !uni::trim(cfg.order_pdf_filename).empty()) {
    declared.push_back("assets/" + order_pdf_rel(cfg.order_pdf_filename));
  }
  for (const std::string& raw : declared) {
    std::string rel = uni::trim(raw);
    // The backslashes must be turned before stays_inside runs. On systems where a backslash is an
    // ordinary character, "..\\x.png" would be a single component and its ".." would go unnoticed.
    std::replace(rel.begin(), rel.end(), '\\', '/');
    if (rel.empty() || !stays_inside(rel)) continue;
    const auto src = resolve_asset_source(excel_dir, rel);
    // A declared file that can't be found is skipped without a message, and the build goes on.
    if (!src) continue;
    const fs::path dst = out_dir / rel;
    fs::create_directories(dst.parent_path());
    core::copy_file_if_changed(*src, dst);
  }
  for (const std::string* icon : {&cfg.social_1_icon, &cfg.social_2_icon, &cfg.social_3_icon, &cfg.social_4_icon,
                                  &cfg.social_5_icon, &cfg.social_6_icon}) {
    const auto src = resolve_social_icon_source(excel_dir, *icon);
    if (!src) continue;
    // Only the file name of an icon is kept, so it lands directly in assets/social/ whatever
    // folder it came from.
    const fs::path dst = out_dir / "assets" / "social" / src->filename();
    fs::create_directories(dst.parent_path());
    core::copy_file_if_changed(*src, dst);
  }
}

}  // namespace fendril
