/*
 * Builds a page's metadata for search engines and social networks: head tags, JSON-LD records, the
 * sitemap and robots.txt. Settings and table cells first pass through cleaning functions that give
 * an empty string for unusable input, and the builders then leave out the tag or property
 * concerned. Much hangs on normalize_site_url: without a valid site URL there are no canonical
 * links, no sitemap entries and no "@id" values. JSON-LD records and the image URL must be ready
 * before seo_head_html runs, since it takes them from PageSeo.
 */
#include "fendril/site/seo.h"

#include <algorithm>
#include <set>

#include "core/html.h"
#include "core/regex.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "fendril/workbook/data_models.h"
#include "fendril/workbook/utils.h"

namespace fendril {
namespace {

namespace uni = core::unicode;
using core::replace_all;
using nlohmann::ordered_json;

constexpr std::string_view SCHEMA_CONTEXT = "https://schema.org";

std::string slashes(std::string_view s) { return replace_all(std::string(s), "\\", "/"); }

std::string strip_leading_slashes(std::string s) {
  s.erase(0, s.find_first_not_of('/'));
  return s;
}

// scheme://host/path?query#fragment, the pieces of an absolute URL.
struct UrlParts {
  std::string scheme, host, path, query, fragment;
  bool has_authority = false;
};

// Needs only a scheme and a colon, so "mailto:x" also splits, with an empty host; relative paths
// give nullopt. The scheme is lowercased for is_http_scheme, while the host keeps its case and any
// port or user part.
std::optional<UrlParts> split_url(std::string_view url) {
  static const core::Regex re(R"(^([A-Za-z][A-Za-z0-9+.\-]*):(//([^/?#]*))?([^?#]*)(?:\?([^#]*))?(?:#(.*))?$)",
                              core::Regex::DotAll);
  auto m = re.search(url);
  if (!m) return std::nullopt;
  UrlParts p;
  p.scheme = core::ascii_lower(m->group(1));
  p.has_authority = m->matched(2);
  p.host = std::string(m->group(3));
  p.path = std::string(m->group(4));
  p.query = std::string(m->group(5));
  p.fragment = std::string(m->group(6));
  return p;
}

bool is_http_scheme(const UrlParts& p) { return p.scheme == "http" || p.scheme == "https"; }

// With a site URL the publisher is a bare reference, so this "@id" must stay identical to the one
// organization_json_ld writes. Without one there is nothing to point to, and the name is embedded
// instead.
ordered_json publisher_of(const std::string& site, const std::string& organization_name) {
  if (!site.empty()) return ordered_json{{"@id", site + "#organization"}};
  return ordered_json{{"@type", "Organization"}, {"name", organization_name}};
}

// Compares bytes, so chars must hold ASCII only; the bytes of a longer UTF-8 character would be
// matched one by one and could split the text.
std::string strip_trailing(std::string s, std::string_view chars) {
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.pop_back();
  return s;
}

bool valid_calendar_date(int y, int m, int d) {
  return y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= core::days_in_month(y, m);
}

}  // namespace

// Keys must be lowercase and unaccented, because schema_book_format looks them up in that form; an
// accented key would never match.
const std::vector<std::pair<std::string, std::string>> SCHEMA_BOOK_FORMATS = {
    {"broche", "https://schema.org/Paperback"},        {"paperback", "https://schema.org/Paperback"},
    {"relie", "https://schema.org/Hardcover"},         {"hardcover", "https://schema.org/Hardcover"},
    {"numerique", "https://schema.org/EBook"},         {"ebook", "https://schema.org/EBook"},
    {"e-book", "https://schema.org/EBook"},            {"livre audio", "https://schema.org/AudiobookFormat"},
    {"audiobook", "https://schema.org/AudiobookFormat"},
};

std::string normalize_site_url(std::string_view value) {
  if (value.empty() || uni::has_space(value)) return {};
  auto parts = split_url(value);
  // Public paths get appended to the result, so a query or fragment would end up in the middle of
  // the URL; such values are refused.
  if (!parts || !is_http_scheme(*parts) || parts->host.empty() || !parts->query.empty() || !parts->fragment.empty()) {
    return {};
  }
  static const core::Regex doubled("/{2,}");
  // Leaves no trailing slash, which callers rely on when adding "/" or "#organization": path
  // "//a//b/" becomes "/a/b", and "/" becomes empty.
  std::string path = doubled.replace(parts->path, "/");
  while (!path.empty() && path.back() == '/') path.pop_back();
  return parts->scheme + "://" + parts->host + path;
}

std::string absolute_http_url(std::string_view value) {
  if (value.empty() || uni::has_space(value)) return {};
  auto parts = split_url(value);
  if (!parts || !is_http_scheme(*parts) || parts->host.empty()) return {};
  return std::string(value);
}

std::string absolute_public_url(std::string_view site_url, std::string_view public_path) {
  const std::string base = normalize_site_url(site_url);
  if (base.empty()) return {};
  const std::string path = strip_leading_slashes(uni::trim(slashes(public_path)));
  // The home page has one address, the base with a final slash. Only the root index is folded:
  // "collections/index.html" keeps its file name.
  if (path.empty() || path == "index.html") return base + "/";
  return base + "/" + path;
}

std::string public_image_path(std::string_view value) {
  std::string path = strip_leading_slashes(slashes(uni::trim(value)));
  if (path.empty()) return {};
  if (!absolute_http_url(path).empty()) return path;
  std::size_t start = 0;
  bool single = true;
  // Walks the segments between slashes. One equal to ".." rejects the path, since it could lead
  // out of the output folder, while "a..b" passes. A bare name gets the assets folder: "couv.jpg"
  // becomes "assets/couv.jpg", and "img/couv.jpg" stays as it is.
  while (true) {
    const auto slash = path.find('/', start);
    const std::string_view part = std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") return {};
    if (slash == std::string::npos) break;
    single = false;
    start = slash + 1;
  }
  return single ? "assets/" + path : path;
}

std::string available_social_image_url(const SiteConfig& cfg, const std::filesystem::path& out_dir) {
  const std::string path = public_image_path(cfg.social_image);
  if (path.empty()) return {};
  if (!absolute_http_url(path).empty()) return path;
  // A local image counts only if it is already in out_dir, so the file must be in place before
  // this call. The error_code overload reports a file system failure as false and doesn't throw.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(out_dir / path, ec)) return {};
  return absolute_public_url(cfg.site_url, path);
}

std::string clean_description(std::string_view value, std::size_t limit) {
  std::string text = uni::trim(value);
  if (text.empty()) return {};
  static const core::Regex scripts(R"(<(script|style)\b[^>]*>.*?</\1\s*>)", core::Regex::CaseInsensitive | core::Regex::DotAll);
  static const core::Regex md_image(R"(!\[([^\]]*)\]\([^)]*\))");
  static const core::Regex md_link(R"(\[([^\]]+)\]\(([^)]+)\))");
  static const core::Regex markup_chars("[`*_#>|]");
  static const core::Regex blanks(R"(\s+)");
  // Script and style blocks go first with their content, while their tags still mark where they
  // end.
  text = scripts.replace(text, "");
  // Images before links: the link pattern also matches the bracketed part of an image and would
  // leave a stray "!".
  text = md_image.replace(text, "$1");
  text = md_link.replace(text, "$1");
  text = html_to_text(text);
  text = markup_chars.replace(text, " ");
  text = core::html_unescape(text);
  text = uni::trim(blanks.replace(text, " "));
  if (uni::length(text) <= limit) return text;
  // Keeps one character free for the ellipsis, then drops everything from the last space. With
  // limit 10, "Un livre, deux voix" gives the head "Un livre,", then "Un" and finally "Un…": the
  // last word goes even when it was whole.
  const std::string head = uni::substr(text, 0, limit > 0 ? limit - 1 : 0);
  std::string cut = head;
  if (const auto space = cut.rfind(' '); space != std::string::npos) cut.erase(space);
  cut = strip_trailing(cut, " ,;:");
  if (cut.empty()) cut = uni::trim_right(head);
  return cut + "…";
}

// Empty cells leave no dangling separators: a full row reads "Titre — Sous-titre — Crédit.
// Collection X ; ISBN N", and a row with only an ISBN reads "ISBN N".
std::string bibliographic_description(const core::Table& books, std::size_t row) {
  std::vector<std::string> heads;
  for (const char* col : {"titre_norm", "sous_titre_norm", "credit_ligne"}) {
    if (auto v = as_str(books.at(row, col)); !v.empty()) heads.push_back(v);
  }
  std::vector<std::string> details;
  if (auto c = as_str(books.at(row, "collection")); !c.empty()) details.push_back("Collection " + c);
  if (auto i = as_str(books.at(row, "id13")); !i.empty()) details.push_back("ISBN " + i);
  auto join = [](const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : std::string(sep)) + p;
    return out;
  };
  const std::string first = join(heads, " — ");
  const std::string rest = join(details, " ; ");
  std::string text = first;
  if (!first.empty() && !rest.empty()) text = first + ". " + rest;
  else if (first.empty()) text = rest;
  return clean_description(text);
}

std::string book_description(const core::Table& books, std::size_t row) {
  for (const char* col : {"Description courte", "Description longue"}) {
    // Tested after cleaning, so a short description made only of markup falls through to the long
    // one.
    if (auto d = clean_description(as_str(books.at(row, col))); !d.empty()) return d;
  }
  return bibliographic_description(books, row);
}

std::string schema_book_format(std::string_view value) {
  // Lowercase, trim, decompose, then drop the accents: " Relié " becomes "relie" and finds
  // Hardcover. The match is exact, so "relié cousu" gives nothing.
  const std::string key = uni::strip_combining_marks(uni::nfd(uni::trim(uni::to_lower(value))));
  for (const auto& [label, url] : SCHEMA_BOOK_FORMATS) {
    if (label == key) return url;
  }
  return {};
}

std::string schema_date_published(const core::Cell& value) {
  if (value.kind() == core::Cell::Kind::DateTime) return core::format_date(value.as_datetime().date());
  if (value.kind() == core::Cell::Kind::Date) return core::format_date(value.as_date());
  // Text must be a full ISO date, with an optional time that is checked and then dropped:
  // "2024-05-01 10:30" gives "2024-05-01", while "2024-02-30" and "2024-05-01T25:00" give nothing.
  const std::string text = as_str(value);
  static const core::Regex iso(
      R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2})(?::(\d{2})(?::(\d{2})(?:[.,]\d{1,6})?)?)?(?:Z|[+-]\d{2}(?::?\d{2})?)?)?$)");
  static const core::Regex shape(R"(^\d{4}-\d{2}-\d{2}(?:$|[T ]))");
  if (!shape.contains(text)) return {};
  auto m = iso.search(text);
  if (!m) return {};
  const int y = std::stoi(std::string(m->group(1))), mo = std::stoi(std::string(m->group(2))),
            d = std::stoi(std::string(m->group(3)));
  if (!valid_calendar_date(y, mo, d)) return {};
  // A group that did not match passes, so a date without seconds, or without a time, is accepted.
  auto in_range = [&](std::size_t g, int max) { return !m->matched(g) || std::stoi(std::string(m->group(g))) <= max; };
  if (!in_range(4, 23) || !in_range(5, 59) || !in_range(6, 59)) return {};
  return std::string(text.substr(0, 10));
}

std::string site_description(const SiteConfig& cfg) {
  if (!uni::trim(cfg.site_description).empty()) return clean_description(cfg.site_description);
  std::string joined;
  for (const std::string& part : {uni::trim(cfg.site_title), uni::trim(cfg.site_subtitle)}) {
    if (!part.empty()) joined += (joined.empty() ? "" : " — ") + part;
  }
  return clean_description(joined);
}

std::string page_title(const SiteConfig& cfg, std::string_view distinctive, bool home) {
  const std::string site = uni::trim(cfg.site_title);
  const std::string own = uni::trim(distinctive);
  if (home || own.empty()) return site;
  return own + " — " + site;
}

std::string json_ld_script(const nlohmann::ordered_json& data) {
  // The replace handler swaps invalid UTF-8 for U+FFFD; the default handler would throw.
  std::string text = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text = replace_all(text, "<", "\\u003c");
  text = replace_all(text, ">", "\\u003e");
  text = replace_all(text, "&", "\\u0026");
  text = replace_all(text, "\u2028", "\\u2028");
  text = replace_all(text, "\u2029", "\\u2029");
  return "<script type=\"application/ld+json\">" + text + "</script>";
}

std::string seo_head_html(const SiteConfig& cfg, std::string_view title, const std::optional<PageSeo>& seo) {
  if (!seo) return {};
  const std::string description = clean_description(seo->description);
  const std::string canonical = absolute_public_url(cfg.site_url, seo->public_path);
  const std::string& image = seo->image_url;
  const std::string& image_alt = seo->image_alt;
  std::vector<std::string> tags;
  auto meta_name = [&](std::string_view name, std::string_view content) {
    tags.push_back("<meta name=\"" + e(name) + "\" content=\"" + e(content) + "\">");
  };
  auto meta_property = [&](std::string_view property, std::string_view content) {
    tags.push_back("<meta property=\"" + e(property) + "\" content=\"" + e(content) + "\">");
  };
  if (!description.empty()) meta_name("description", description);
  if (!canonical.empty()) tags.push_back("<link rel=\"canonical\" href=\"" + e(canonical) + "\">");
  // The description switches the Open Graph and Twitter text on; without it, the canonical link,
  // image tags and JSON-LD can still appear.
  if (!description.empty()) {
    meta_property("og:title", title);
    meta_property("og:description", description);
    meta_property("og:type", seo->og_type);
    meta_property("og:site_name", cfg.site_title);
    meta_property("og:locale", "fr_FR");
    if (!canonical.empty()) meta_property("og:url", canonical);
  }
  // Written as given, so image_url must already be absolute, as available_social_image_url returns
  // it.
  if (!image.empty()) {
    meta_property("og:image", image);
    if (!image_alt.empty()) meta_property("og:image:alt", image_alt);
  }
  if (!description.empty()) {
    meta_name("twitter:card", image.empty() ? "summary" : "summary_large_image");
    meta_name("twitter:title", title);
    meta_name("twitter:description", description);
    if (!image.empty()) {
      meta_name("twitter:image", image);
      if (!image_alt.empty()) meta_name("twitter:image:alt", image_alt);
    }
  }
  for (const auto& record : seo->json_ld) tags.push_back(json_ld_script(record));
  std::string out;
  for (const auto& t : tags) out += (out.empty() ? "" : "\n  ") + t;
  return out;
}

nlohmann::ordered_json organization_json_ld(const SiteConfig& cfg, std::string_view logo_url,
                                            const std::vector<std::string>& social_urls) {
  const std::string site = normalize_site_url(cfg.site_url);
  ordered_json org = {{"@context", SCHEMA_CONTEXT}, {"@type", "Organization"}, {"name", cfg.site_title}};
  if (!site.empty()) {
    org["@id"] = site + "#organization";
    org["url"] = site;
  }
  if (!logo_url.empty()) org["logo"] = logo_url;
  ordered_json same = ordered_json::array();
  for (const auto& url : social_urls) {
    if (!absolute_http_url(url).empty()) same.push_back(url);
  }
  if (!same.empty()) org["sameAs"] = same;
  return org;
}

nlohmann::ordered_json website_json_ld(const SiteConfig& cfg, const nlohmann::ordered_json& organization) {
  const std::string site = normalize_site_url(cfg.site_url);
  ordered_json web = {{"@context", SCHEMA_CONTEXT}, {"@type", "WebSite"}, {"name", cfg.site_title}};
  if (!site.empty()) {
    web["@id"] = site + "#website";
    web["url"] = site;
  }
  // The contains test comes first because operator[] on a const object needs an existing key. The
  // name matters only without a site URL, when it is embedded as publisher.
  const auto name = organization.contains("name") ? organization["name"].get<std::string>() : std::string();
  web["publisher"] = publisher_of(site, name);
  return web;
}

nlohmann::ordered_json book_json_ld(const SiteConfig& cfg, const core::Table& books, std::size_t row,
                                    std::string_view public_path, std::string_view description,
                                    std::string_view image_url,
                                    const std::optional<nlohmann::ordered_json>& part_of) {
  const std::string site = normalize_site_url(cfg.site_url);
  const std::string url = absolute_public_url(cfg.site_url, public_path);
  ordered_json book = {{"@context", SCHEMA_CONTEXT}, {"@type", "Book"}, {"publisher", publisher_of(site, cfg.site_title)}};
  // Skips empty values, so a missing field leaves no key. ordered_json keeps insertion order, so
  // the order of these calls is the order in the output.
  auto put = [&](const char* key, const std::string& value) {
    if (!value.empty()) book[key] = value;
  };
  put("name", as_str(books.at(row, "titre_norm")));
  put("description", std::string(description));
  put("@id", url);
  put("url", url);
  put("alternateName", as_str(books.at(row, "sous_titre_norm")));
  put("isbn", as_str(books.at(row, "id13")));
  put("datePublished", schema_date_published(books.at(row, "date_parution_norm")));
  put("image", std::string(image_url));
  put("bookFormat", schema_book_format(as_str(books.at(row, "format_site"))));
  if (part_of && !part_of->empty()) book["isPartOf"] = *part_of;
  const std::string same_as = absolute_http_url(normalize_external_url(books.at(row, "openedition_url")));
  put("sameAs", same_as);
  return book;
}

std::string sitemap_xml(std::string_view site_url, const std::vector<std::string>& html_paths) {
  // The set removes duplicates and sorts, so the output doesn't depend on the order of html_paths:
  // an empty path and "index.html" give one entry. Without a valid site URL the urlset has no
  // entries.
  std::set<std::string> urls;
  for (const auto& path : html_paths) {
    if (auto url = absolute_public_url(site_url, path); !url.empty()) urls.insert(url);
  }
  auto xml_escape = [](std::string s) {
    // Ampersand first; otherwise the "&" that the next two steps write would itself be escaped.
    s = replace_all(s, "&", "&amp;");
    s = replace_all(s, "<", "&lt;");
    return replace_all(s, ">", "&gt;");
  };
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  for (const auto& url : urls) out += "  <url><loc>" + xml_escape(url) + "</loc></url>\n";
  out += "</urlset>\n";
  return out;
}

std::string robots_txt(std::string_view site_url) {
  std::string out = "User-agent: *\nAllow: /\n";
  // The directive needs an absolute URL, so it is left out without a valid site URL; the crawl
  // rules stay.
  if (auto sitemap = absolute_public_url(site_url, "sitemap.xml"); !sitemap.empty()) out += "\nSitemap: " + sitemap + "\n";
  return out;
}

}  // namespace fendril
