/*
 * Turns workbook cells into clean values and small pieces of HTML: identifiers, slugs, dates,
 * numbers, names, links, editorial text and contact cards. Most functions begin with as_str, which
 * trims the cell and makes a missing one empty, so empty and missing input take the same path.
 * Unusable input gives an empty string or no value, and a few functions fall back to the text as
 * written. The patterns are shared constants built at start-up, and AVAILABLE_COVERS is the only
 * global that can change; compute_available_covers returns its set without storing it there.
 */
#include "fendril/workbook/utils.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/html.h"
#include "core/numbers.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "fendril/workbook/markdown_extra.h"

namespace fendril {

namespace fs = std::filesystem;
namespace uni = core::unicode;
using core::digits_to_int;
using core::ascii_lower;
using core::replace_all;

std::set<std::string> AVAILABLE_COVERS;

// Office Open XML writes a carriage return as _x000D_ and escapes a literal underscore as _x005F_,
// so the lookbehind leaves escaped text alone. A following newline is part of the match, so the
// pair yields one line break and not two.
const core::Regex OOXML_CR_RE("(?<!_x005F)_x000[dD]_[ \\t]*\\n?");
// The lookahead leaves the next tag out of the match, so it can itself begin another match when it
// is a closing tag.
const core::Regex BLOCK_TAG_TRANSITION_RE(
    "(</(?:p|div|ul|ol|li|h[1-6]|table|thead|tbody|tr|td|blockquote)>)\\n{2,}(?=<)", core::Regex::CaseInsensitive);
// Group 1 is the label and group 2 the target. Neither may be empty, and the target ends at the
// first closing parenthesis.
const core::Regex MD_LINK_RE("\\[([^\\]]+)\\]\\(([^)]+)\\)");
const core::Regex TAG_STRIP_RE("(?s)<[^>]*>");

namespace {

// Known as _ACTU_A_OPEN_RE, _ACTU_SPAN_OPEN_RE, _ACTU_HREF_RE and _ACTU_CLASS_RE; C++ reserves names that
// start with an underscore and a capital.
const core::Regex ACTU_A_OPEN_RE("(?is)<a\\b[^>]*>");
const core::Regex ACTU_SPAN_OPEN_RE("(?is)<span\\b[^>]*>");
// Preceded by a blank so that "data-href" or "subclass" are not taken for the attribute.
const core::Regex ACTU_HREF_RE("(?is)\\shref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')");
const core::Regex ACTU_CLASS_RE("(?is)\\sclass\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')");

// The back reference ties the closing tag to the opening one, so a style block is not ended by a
// closing script tag.
const core::Regex SCRIPT_STYLE_RE("(?is)<(script|style).*?>.*?</\\1>");
// Blanks around "=" are allowed by HTML, so they are allowed here too.
const core::Regex EVENT_ATTR_DOUBLE_RE("(?i)\\s+on\\w+\\s*=\\s*\"[^\"]*\"");
const core::Regex EVENT_ATTR_SINGLE_RE("(?i)\\s+on\\w+\\s*=\\s*'[^']*'");
// The word boundary keeps a short name from matching the start of a longer one: <p> counts as HTML
// but <param> does not.
const core::Regex TOC_HTML_RE("(?i)</?(p|ul|ol|li|br|strong|em|h[1-6])\\b");

// Groups 1 to 3 are the date with dashes, 4 to 6 the same without, and 7 to 9 the hour, minute and
// second. parse_pub_date relies on these numbers, so any new group must be non-capturing.
const core::Regex ISO_DATE_RE(
    "^(?:(\\d{4})-(\\d{2})-(\\d{2})|(\\d{4})(\\d{2})(\\d{2}))"
    "(?:[T ](\\d{2})(?::?(\\d{2})(?::?(\\d{2})(?:[.,]\\d+)?)?)?(?:Z|[+-]\\d{2}(?::?\\d{2})?)?)?$");
const core::Regex PARTIAL_DATE_RE("^(\\d{4})(?:-(\\d{2}))?(?:-(\\d{2}))?$");
const core::Regex DISPLAY_DATE_RE("^(\\d{4}-\\d{2}-\\d{2})(?:[ T]\\d{2}:\\d{2}(?::\\d{2})?(?:Z|[+-]\\d{2}:\\d{2})?)?$");
// The last label needs at least two letters and must be followed by a slash or the end, so
// "notes.2" is not taken for a host.
const core::Regex BARE_HOST_RE("(?i)^[a-z0-9.-]+\\.[a-z]{2,}(/|$)");
const core::Regex BLANKS_AROUND_LF_RE("[ \\t]*\\n[ \\t]*");
const core::Regex MANY_LF_RE("\\n{3,}");

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  // The length test comes first because a shorter string cannot hold the prefix.
  return s.size() >= prefix.size() && ascii_lower(s.substr(0, prefix.size())) == ascii_lower(prefix);
}

// Group 1 or group 2 of an attribute match, whichever quoting was used.
std::string quoted_value(const core::RegexMatch& m) {
  return std::string(m.matched(1) ? m.group(1) : m.group(2));
}

std::optional<core::Date> valid_date(int y, int m, int d) {
  // The month is checked before days_in_month is asked about it. The year matters for leap days:
  // 2023-02-29 gives no value, 2024-02-29 is accepted.
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > core::days_in_month(y, m)) return std::nullopt;
  return core::Date{y, m, d};
}

// Fixed decimals, then trailing zeros and a trailing point dropped, decimal comma.
std::string french_decimal(double v, int decimals) {
  std::string s = core::format_fixed(v, decimals);
  // Zeros are stripped only after a decimal point, otherwise 100 with no decimals would shrink to
  // "1". With two decimals, 12.50 becomes "12,5" and 12.00 becomes "12".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

std::string remove_scripts_and_events(std::string s) {
  // Elements go first, with all they contain, and the attribute patterns then run on what is left.
  s = SCRIPT_STYLE_RE.replace(s, "");
  s = EVENT_ATTR_DOUBLE_RE.replace(s, "");
  return EVENT_ATTR_SINGLE_RE.replace(s, "");
}

// Sort key of a contact's order cell: numbers first by value, then texts, missing last.
bool order_before(const core::Cell& a, const core::Cell& b) {
  // Two missing cells compare as equal here, since the result is false both ways round.
  // std::stable_sort needs that strict ordering.
  if (is_na(b)) return !is_na(a);
  if (is_na(a)) return false;
  if (a.is_number() && b.is_number()) return a.as_number() < b.as_number();
  if (a.is_number() != b.is_number()) return a.is_number();
  return as_str(a) < as_str(b);
}

}  // namespace

// --- Values and flags

bool is_na(const core::Cell& v) { return v.is_missing(); }

// The common way from a cell to text for the rest of these helpers. Callers can test for empty
// instead of checking for missing cells or blanks.
std::string as_str(const core::Cell& v) { return is_na(v) ? std::string() : uni::trim(v.text_form()); }

bool norm_bool(const core::Cell& v) {
  using Kind = core::Cell::Kind;
  if (is_na(v)) return false;
  if (v.kind() == Kind::Boolean) return v.as_bool();
  // Only 1 is true, so 2 or -1 counts as false. Floats are cut to their whole part first, so 1.0
  // is true and 0.9 is false.
  if (v.kind() == Kind::Integer) return v.as_integer() == 1;
  if (v.kind() == Kind::Float) return std::trunc(v.as_float()) == 1.0;
  // The text is lower-cased and trimmed before the lookup, so the words in the set have to be
  // stored in lower case.
  return NORM_BOOL_TRUE_WORDS.count(uni::to_lower(uni::trim(v.text_form()))) > 0;
}

// A missing cell becomes an empty text cell; any other cell keeps its kind, so numbers and
// booleans stay what they are.
core::Cell clean_json_value(const core::Cell& v) { return is_na(v) ? core::Cell::text("") : v; }

// --- Identifiers

std::optional<std::string> normalize_id13(const core::Cell& v) {
  std::string s = as_str(v);
  if (s.empty()) return std::nullopt;
  // A spreadsheet may show a long number as "9.781234567897E+12". It must be expanded before the
  // digits are collected, or the exponent's 12 would be added and give 15 digits. A double holds a
  // 13-digit whole number exactly.
  if (uni::to_lower(s).find("e+") != std::string::npos) {
    if (auto f = core::parse_double(s)) s = core::format_fixed(std::trunc(*f), 0);
  }
  // Without this cut, "9781234567897.0" would count 14 digits and be refused.
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  std::string digits;
  for (char c : s)
    if (c >= '0' && c <= '9') digits += c;
  // Only the number of digits is tested, after dashes, spaces and letters have been dropped; the
  // check digit is not verified.
  if (digits.size() != 13) return std::nullopt;
  return digits;
}

// --- Slugs

std::string _slug_or_empty(std::string_view s, std::size_t max_len) {
  std::string slug = uni::ascii_slug(s);
  // The limit is counted in bytes and cuts wherever it falls, even within a word.
  if (slug.size() > max_len) slug.resize(max_len);
  return slug;
}

std::string slugify(std::string_view s, std::size_t max_len) {
  std::string slug = _slug_or_empty(s, max_len);
  // The fallback is one fixed word, so different unusable inputs share the same slug until
  // ensure_unique_slug tells them apart.
  return slug.empty() ? "item" : slug;
}

std::string ensure_unique_slug(const std::string& slug, std::set<std::string>& used) {
  // The set is both checked and updated, so the caller must pass the same one for all slugs that
  // may not clash. Three calls with "a" give "a", "a-2" and "a-3". The suffix comes on top of any
  // length limit applied earlier.
  if (used.insert(slug).second) return slug;
  for (std::size_t n = 2;; ++n) {
    std::string candidate = slug + "-" + std::to_string(n);
    if (used.insert(candidate).second) return candidate;
  }
}

// --- Dates

std::optional<int> parse_year(const core::Cell& date_str) {
  std::string s = as_str(date_str);
  // Only the first four characters are looked at, so "2021-05" and "2021 (réimpr.)" both give
  // 2021. The size test must come first, as the range would otherwise run past the end of a short
  // string.
  if (s.size() < 4 || !std::all_of(s.begin(), s.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return digits_to_int(std::string_view(s).substr(0, 4));
}

std::optional<core::Date> parse_pub_date(const core::Cell& v) {
  std::string s = as_str(v);
  if (s.empty()) return std::nullopt;
  if (auto m = ISO_DATE_RE.search(s)) {
    // Picks the group block of whichever date form matched; month and day follow at base + 1 and
    // base + 2.
    std::size_t base = m->matched(1) ? 1 : 4;
    // Parts of the time that are absent count as valid. The time and its offset only decide
    // whether the text is accepted; the date is returned as written, without conversion to another
    // time zone.
    bool time_ok = (!m->matched(7) || digits_to_int(m->group(7)) < 24) && (!m->matched(8) || digits_to_int(m->group(8)) < 60) &&
                   (!m->matched(9) || digits_to_int(m->group(9)) < 60);
    if (time_ok) {
      if (auto d = valid_date(digits_to_int(m->group(base)), digits_to_int(m->group(base + 1)), digits_to_int(m->group(base + 2))))
        return d;
    }
  }
  // Missing parts become 1, so "2024" gives 2024-01-01 and "2024-05" gives 2024-05-01. A full date
  // refused above is refused here too, and one with a bad time doesn't match this pattern at all.
  if (auto m = PARTIAL_DATE_RE.search(s)) {
    int month = m->matched(2) ? digits_to_int(m->group(2)) : 1;
    int day = m->matched(3) ? digits_to_int(m->group(3)) : 1;
    return valid_date(digits_to_int(m->group(1)), month, day);
  }
  return std::nullopt;
}

std::string fmt_display_date(const core::Cell& v) {
  using Kind = core::Cell::Kind;
  if (is_na(v)) return "";
  if (v.kind() == Kind::Date) return core::format_date(v.as_date());
  if (v.kind() == Kind::DateTime) return core::format_date(v.as_datetime().date());
  std::string s = as_str(v);
  // Keeps the date part and drops the time. The calendar is not checked, and text in any other
  // form is shown as it stands.
  if (auto m = DISPLAY_DATE_RE.search(s)) return std::string(m->group(1));
  return s;
}

core::Date months_ago(const core::Date& d, int months) {
  int y = d.year;
  int m = d.month - months;
  // Brings the month back to 1 to 12: January 2024 less 3 months is month -2, which becomes 10 in
  // 2023. The second loop serves a negative count, which moves forward in time.
  while (m <= 0) {
    m += 12;
    y -= 1;
  }
  while (m > 12) {
    m -= 12;
    y += 1;
  }
  // The day is limited to the length of the target month, so 2024-03-31 less one month is
  // 2024-02-29 and not an invalid date.
  return core::Date{y, m, std::min(d.day, core::days_in_month(y, m))};
}

// --- Numbers

std::optional<double> to_float(const core::Cell& v) {
  std::string s = as_str(v);
  if (s.empty()) return std::nullopt;
  std::string kept;
  for (char c : s) {
    // A comma counts as a decimal point, and spaces and currency signs drop out: "12,50 €" is
    // parsed as "12.50".
    if (c == ',' || c == '.') kept += '.';
    else if (c >= '0' && c <= '9') kept += c;
  }
  return core::parse_double(kept);
}

std::string fmt_eur(const core::Cell& v) {
  auto f = to_float(v);
  if (!f) return "";
  return french_decimal(*f, 2) + " €";
}

std::string fmt_cm_guess(const core::Cell& v) {
  auto f = to_float(v);
  if (!f) return "";
  // Values above 100 are read as millimetres and divided by ten, so 240 gives "24", while 21 is
  // kept as centimetres. Exactly 100 is kept too.
  double cm = *f > 100 ? *f / 10 : *f;
  return french_decimal(cm, 1);
}

std::string fmt_int(const core::Cell& v) {
  auto f = to_float(v);
  if (!f) return "";
  // nearbyint follows the current rounding mode, by default halves to even, so 2.5 gives "2" and
  // 3.5 gives "4".
  return core::format_fixed(std::nearbyint(*f), 0);
}

// --- People and credits

std::string pretty_person_name(std::string_view s) {
  std::string t = uni::trim(s);
  // Splits at the first comma, so "Nom, Prénom" becomes "Prénom Nom". Without a comma, or with one
  // side empty, the trimmed text is returned as it is.
  std::size_t comma = t.find(',');
  if (comma == std::string::npos) return t;
  std::string surname = uni::trim(std::string_view(t).substr(0, comma));
  std::string first = uni::trim(std::string_view(t).substr(comma + 1));
  if (surname.empty() || first.empty()) return t;
  return first + " " + surname;
}

namespace {
std::vector<std::string> split_trimmed(std::string_view s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t pos = s.find(sep, start);
    std::string part = uni::trim(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    // Empty parts are left out, so a trailing separator or a doubled one adds no entry.
    if (!part.empty()) parts.push_back(std::move(part));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return parts;
}
}  // namespace

std::string format_credit_line(const core::Cell& raw) {
  std::string s = as_str(raw);
  if (s.empty()) return "";
  std::string people;
  bool any_role = false;
  bool all_direction = true;
  for (const std::string& chunk : split_trimmed(s, ';')) {
    std::vector<std::string> parts = split_trimmed(chunk, ',');
    std::string name = chunk;
    std::string role;
    if (parts.size() >= 2) {
      // The first two parts are joined with a comma again so that pretty_person_name can swap
      // them. A chunk with fewer than two parts is used whole as the name.
      name = pretty_person_name(parts[0] + ", " + parts[1]);
      if (parts.size() >= 3) role = uni::trim(uni::to_upper(parts[2]));
    }
    if (!role.empty()) any_role = true;
    // One person whose role is not among the direction codes is enough to lose the heading. Roles
    // are upper-cased above, so the codes in the set have to be upper case.
    if (DIRECTION_ROLE_CODES.count(role) == 0) all_direction = false;
    if (!name.empty()) people += (people.empty() ? "" : ", ") + name;
  }
  if (!people.empty() && any_role && all_direction) return "Sous la direction de " + people;
  return people;
}

bool looks_urlencoded(std::string_view s) {
  // Lower-casing first lets one test cover both spellings of the hex digits, such as %0D and %0d.
  std::string lower = ascii_lower(s);
  return lower.find("%0d") != std::string::npos || lower.find("%0a") != std::string::npos ||
         lower.find("%20") != std::string::npos;
}

// --- Editorial text

std::string normalize_excel_text(const core::Cell& v) {
  std::string s = as_str(v);
  if (s.empty()) return "";
  // Text without any line break or escaped one returns here, already trimmed by as_str. The steps
  // below all concern line breaks.
  if (s.find('\r') == std::string::npos && s.find('\n') == std::string::npos && s.find("_x000") == std::string::npos)
    return s;
  // Pairs must be merged before single carriage returns are changed, otherwise each Windows line
  // end would become two newlines.
  s = replace_all(std::move(s), "\r\n", "\n");
  std::replace(s.begin(), s.end(), '\r', '\n');
  s = OOXML_CR_RE.replace(s, "\n");
  // Blanks are removed around newlines before runs are counted, so lines holding only spaces count
  // as empty. Text such as "a\n \n \nb" then has three newlines in a row, which the next step cuts
  // to two.
  s = BLANKS_AROUND_LF_RE.replace(s, "\n");
  s = MANY_LF_RE.replace(s, "\n\n");
  s = BLOCK_TAG_TRANSITION_RE.replace(s, "$1\n");
  return uni::trim(s);
}

core::Table& normalize_editorial_columns(core::Table& df, const std::vector<std::string>& cols) {
  for (const std::string& name : cols) {
    auto col = df.column_index(name);
    if (!col) continue;
    for (std::size_t r = 0; r < df.row_count(); ++r) {
      core::Cell& cell = df.at(r, *col);
      // Every cell in the column is rewritten as text, so a missing one becomes an empty string
      // and a number loses its kind. Columns the table lacks are skipped. The table is changed in
      // place and returned for chaining.
      cell = core::Cell::text(normalize_excel_text(cell));
    }
  }
  return df;
}

// --- HTML output

std::string e(const core::Cell& s) { return core::html_escape(as_str(s)); }
std::string e(std::string_view s) { return e(core::Cell::text(std::string(s))); }

std::string md_to_html(const core::Cell& text) {
  std::string s = as_str(text);
  if (s.empty()) return "";
  // When the converter fails, the text is shown escaped in one paragraph. Escaping has to come
  // before the newlines become <br>, or those tags would be escaped as well.
  if (auto html = markdown_extra_to_html(s)) return *html;
  return "<p>" + replace_all(core::html_escape(s), "\n", "<br>") + "</p>";
}
std::string md_to_html(std::string_view text) { return md_to_html(core::Cell::text(std::string(text))); }

std::string sanitize_html_fragment(std::string_view s) {
  if (s.empty()) return "";
  return remove_scripts_and_events(std::string(s));
}

std::string sanitize_actu_html(std::string_view s) {
  std::string out = sanitize_html_fragment(s);
  out = ACTU_A_OPEN_RE.replace(out, [](const core::RegexMatch& tag) -> std::string {
    auto href = ACTU_HREF_RE.search(tag.group());
    // A refused link becomes a bare <a> and is not removed, because its closing tag is still in
    // the text and needs a partner.
    if (!href) return "<a>";
    // Entities are decoded before the address is tested and encoded again by e() when it is
    // written, so &amp; in the source doesn't come out as &amp;amp;.
    std::string target = uni::trim(core::html_unescape(quoted_value(*href)));
    bool web = starts_with_nocase(target, "http://") || starts_with_nocase(target, "https://");
    if (!web || uni::has_space(target)) return "<a>";
    // The tag is built anew from the address alone, so any other attribute of the source tag is
    // gone.
    return "<a href='" + e(target) + "' target='_blank' rel='noopener'>";
  });
  return ACTU_SPAN_OPEN_RE.replace(out, [](const core::RegexMatch& tag) -> std::string {
    auto cls = ACTU_CLASS_RE.search(tag.group());
    // The class must be exactly small-caps once trimmed; a list of classes that includes it gives
    // a plain span.
    if (cls && uni::trim(quoted_value(*cls)) == "small-caps") return "<span class='small-caps'>";
    return "<span>";
  });
}

std::string html_to_text(std::string_view s) {
  // Line breaks become blanks before tags are removed, so the words around them stay apart:
  // "un<br>deux" gives "un deux", while "un<b>deux</b>" gives "undeux".
  std::string t = replace_all(replace_all(replace_all(std::string(s), "<br>", "\n"), "<br/>", "\n"), "<br />", "\n");
  t = TAG_STRIP_RE.replace(t, "");
  std::u32string collapsed;
  bool in_space = false;
  for (char32_t cp : uni::decode(t)) {
    if (uni::is_space(cp)) {
      in_space = true;
      continue;
    }
    // A space is written only when a visible character follows and something came before it, which
    // trims both ends and reduces each run to one space. Working on code points lets blanks
    // outside ASCII count as well.
    if (in_space && !collapsed.empty()) collapsed += U' ';
    in_space = false;
    collapsed += cp;
  }
  return uni::encode(collapsed);
}

std::string toc_to_html(const core::Cell& toc) {
  std::string s = as_str(toc);
  if (s.empty()) return "";
  // One known tag is enough to treat the whole text as HTML. Anything else is escaped and put in a
  // pre element, which keeps its line breaks and indentation.
  if (TOC_HTML_RE.contains(s)) return "<div class='toc'>" + remove_scripts_and_events(s) + "</div>";
  return "<pre>" + e(s) + "</pre>";
}

// --- Links

std::string normalize_external_url(const core::Cell& v) {
  std::string u = as_str(v);
  // A blank anywhere inside means the cell holds a phrase and not an address.
  if (u.empty() || uni::has_space(u)) return "";
  if (starts_with_nocase(u, "http://") || starts_with_nocase(u, "https://") || starts_with_nocase(u, "mailto:"))
    return u;
  // A host written without a scheme gets https. Other text, including relative paths and other
  // schemes, gives an empty string.
  if (u.rfind("www.", 0) == 0 || BARE_HOST_RE.contains(u)) return "https://" + u;
  return "";
}

std::string _href_with_rel(std::string_view href, std::string_view rel) {
  std::string h = uni::trim(href);
  if (h.empty()) return "";
  for (std::string_view prefix : {"http://", "https://", "mailto:", "#"})
    if (h.rfind(prefix, 0) == 0) return h;
  // With rel "..", "page.html" becomes "../page.html"; with an empty rel it becomes "./page.html".
  return std::string(rel.empty() ? "." : rel) + "/" + h;
}

std::string footer_rich(const core::Cell& s, std::string_view rel) {
  std::string text = as_str(s);
  if (text.empty()) return "";
  std::string out;
  std::size_t last = 0;
  for (const core::RegexMatch& m : MD_LINK_RE.find_all(text)) {
    // last is the end of the previous link, so this piece is the plain text between two links.
    // Text and links are escaped separately because the whole can't be escaped once the tags are
    // in it.
    out += core::html_escape(std::string_view(text).substr(last, m.start() - last), false);
    std::string target = _href_with_rel(m.group(2), rel);
    // With a relative rel, a local page whose name starts with "http" is not taken for an external
    // link, since _href_with_rel has already put rel in front of it.
    std::string extra = target.rfind("http", 0) == 0 ? " target='_blank' rel='noopener'" : "";
    out += "<a href='" + core::html_escape(target) + "'" + extra + ">" + core::html_escape(m.group(1), false) + "</a>";
    last = m.end();
  }
  out += core::html_escape(std::string_view(text).substr(last), false);
  // Done last, on the finished HTML, so the <br> tags are not escaped.
  return replace_all(std::move(out), "\n", "<br>");
}

std::string render_contacts_block(const core::Table& contacts, std::string_view heading) {
  // Row numbers are filtered and sorted instead of the rows, so the table is left untouched.
  // Without an is_active column every row is shown.
  std::vector<std::size_t> rows;
  bool has_active = contacts.has_column("is_active");
  for (std::size_t r = 0; r < contacts.row_count(); ++r)
    if (!has_active || norm_bool(contacts.at(r, "is_active"))) rows.push_back(r);
  if (contacts.has_column("order")) {
    // Contacts with equal or missing order values keep the order they have in the sheet.
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
      return order_before(contacts.at(a, "order"), contacts.at(b, "order"));
    });
  }
  std::string cards;
  for (std::size_t r : rows) {
    auto field = [&](const char* column) { return as_str(contacts.at(r, column)); };
    std::string label = field("label"), name = field("name"), role = field("role"), email = field("email"),
                phone = field("phone"), address = field("address");
    std::string lines;
    if (!name.empty()) lines += "<div><strong>" + e(name) + "</strong></div>";
    if (!role.empty()) lines += "<div class='small'>" + e(role) + "</div>";
    if (!email.empty()) lines += "<div class='small'><a href='mailto:" + e(email) + "'>" + e(email) + "</a></div>";
    if (!phone.empty()) lines += "<div class='small'>" + e(phone) + "</div>";
    if (!address.empty()) lines += "<div class='small'>" + e(address) + "</div>";
    // Empty fields leave no element behind, but a row without any field still gives a card.
    std::string badge = label.empty() ? "" : "<div class='badge'>" + e(label) + "</div>";
    cards += "<div class='card'><div class='meta'>" + badge + lines + "</div></div>";
  }
  std::string head = "<h3>" + e(heading) + "</h3>";
  if (cards.empty()) return head + "<p class='small'>Aucun contact renseigné.</p>";
  return head + "<div class='grid'>" + cards + "</div>";
}

// --- Files

std::set<std::string> compute_available_covers(const fs::path& out_dir) {
  std::set<std::string> names;
  fs::path covers = out_dir / "covers";
  // A missing folder is not an error and gives an empty set.
  if (!fs::is_directory(covers)) return names;
  for (const fs::directory_entry& entry : fs::directory_iterator(covers)) {
    if (!entry.is_regular_file()) continue;
    // The extension is compared in lower case with its leading dot, so the allowed list must be
    // written that way. The file name itself keeps its case, and lookups in the set must match it
    // exactly. Subfolders are not searched.
    if (ALLOWED_COVER_EXTS.count(ascii_lower(entry.path().extension().string())))
      names.insert(entry.path().filename().string());
  }
  return names;
}

std::optional<fs::path> resolve_asset_source(const fs::path& excel_dir, std::string_view asset_rel) {
  if (asset_rel.empty()) return std::nullopt;
  std::string rel(asset_rel);
  // Workbook paths may use backslashes, which are not separators outside Windows; filename() would
  // then return the whole path as the name.
  std::replace(rel.begin(), rel.end(), '\\', '/');
  std::string name = fs::path(rel).filename().string();
  // The first existing file wins, from the path as written to looser guesses. For
  // "assets/img/a.png" the order under excel_dir is assets/img/a.png, img/a.png, a.png and
  // assets/a.png. The 7 below is the length of "assets/".
  std::vector<fs::path> candidates = {excel_dir / rel};
  if (rel.rfind("assets/", 0) == 0) candidates.push_back(excel_dir / rel.substr(7));
  candidates.push_back(excel_dir / name);
  candidates.push_back(excel_dir / "assets" / name);
  for (const fs::path& p : candidates)
    if (fs::is_regular_file(p)) return p;
  return std::nullopt;
}

}  // namespace fendril
