/*
 * Exports the active rows of a workbook sheet as one ONIX message in XML, with an optional CSV
 * report of the problems met. export_onix_from_excel loads the settings, reads the master sheet,
 * filters its rows and gives each remaining one to a ProductWriter, which appends a Product and
 * adds its issues to the shared error list. Cell values mostly pass through clean_text and
 * add_text, so a blank cell leaves its element out. The document is built in memory and reaches
 * the disk at the end through write_output.
 */
#include "fendril/onix_export/export_onix_py.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "core/csv.h"
#include "core/files.h"
#include "core/numbers.h"
#include "core/os.h"
#include "core/regex.h"
#include "core/table.h"
#include "core/unicode.h"
#include "fendril/workbook/utils.h"
#include "xlsx/workbook.h"

namespace fendril::export_onix_py {

namespace fs = std::filesystem;
using core::Cell;
using core::digits_to_int;

namespace {

const std::vector<std::string> REPORT_COLUMNS = {"row_index", "isbn13", "title", "issue"};

// What a measure or a page count cell means as a number; "15,5" is not one.
std::optional<double> cell_number(const Cell& v) {
  if (v.is_number()) {
    double d = v.as_number();
    // An infinite value would be printed as "inf" in a measure, so it counts as no number.
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  if (!v.is_text()) return std::nullopt;
  return core::parse_double(core::unicode::trim(v.as_text()));
}

// Shortest fixed-point text that reads back to the number: 24, 15.5, 0.00001 (never an exponent,
// which the schema's decimals refuse).
std::string decimal_text(double v) {
  // 400 characters hold any finite double in fixed form: the largest has 309 digits before the
  // point, the smallest need a little over 320 after it. A failed conversion would give an empty
  // text, for which add_text writes no element.
  std::array<char, 400> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
  return std::string(buf.data(), ec == std::errc() ? end : buf.data());
}

std::string strip_trailing_zeros(std::string s) {
  // Without a point the zeros are significant: "100" stays as it is, while "12.50" becomes "12.5"
  // and "12.00" becomes "12".
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

bool has_white_space(std::string_view s) {
  // Works on code points, since a blank outside ASCII takes several bytes in UTF-8.
  for (char32_t cp : core::unicode::decode(s))
    if (core::unicode::is_space(cp)) return true;
  return false;
}

bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes) {
  for (auto p : prefixes)
    if (s.starts_with(p)) return true;
  return false;
}

bool contains_any(std::string_view s, std::initializer_list<std::string_view> parts) {
  for (auto p : parts)
    if (s.find(p) != std::string_view::npos) return true;
  return false;
}

std::optional<std::string> yyyymmdd(int y, int m, int d) {
  // The month is tested before days_in_month receives it. A day that does not exist, such as 31
  // April, gives nothing instead of rolling over into May.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > core::days_in_month(y, m)) return std::nullopt;
  return fmt::format("{:04d}{:02d}{:02d}", y, m, d);
}

std::tm local_now() { return core::os::local_time(); }

// A two-digit year lands within fifty years of the current one, as spreadsheet users mean it.
int expand_two_digit_year(int yy) {
  int current = local_now().tm_year + 1900;
  // Starts from the current century, then shifts by a hundred years if that is too far off. In
  // 2025, 30 gives 2030, while 80 gives 2080, 55 years ahead, and so becomes 1980. In 2060, 05
  // gives 2005, 55 years back, and so becomes 2105.
  int year = current / 100 * 100 + yy;
  if (year - current >= 50) year -= 100;
  if (current - year >= 50) year += 100;
  return year;
}

// Last resort for hand-typed dates: three numbers separated by dots, slashes, hyphens or blanks,
// day first unless the year leads, an optional time after them ignored.
std::optional<std::string> lenient_day_first(std::string_view s) {
  static const core::Regex NUMERIC(
      R"(^(\d{1,4})[\s./-]+(\d{1,2})[\s./-]+(\d{1,4})(?:(?:\s+|T)\d{1,2}(?::\d{2}){1,2}(?:\.\d+)?(?:Z|[+-]\d{2}:?\d{2})?)?$)",
      core::Regex::CaseInsensitive);
  auto m = NUMERIC.search(s);
  if (!m) return std::nullopt;
  std::string_view a = m->group(1), b = m->group(2), c = m->group(3);
  // Four leading digits are the year, and the last number must then be a day of one or two digits.
  if (a.size() == 4) return c.size() <= 2 ? yyyymmdd(digits_to_int(a), digits_to_int(b), digits_to_int(c)) : std::nullopt;
  // Three digits cannot be told apart as a day or a year, so such a text gives no date.
  if (a.size() > 2 || c.size() == 3) return std::nullopt;
  int year = c.size() == 4 ? digits_to_int(c) : expand_two_digit_year(digits_to_int(c));
  // "03.04.2024" is 3 April. "04/25/2024" would need a month 25, so it falls to the next line and
  // becomes 25 April.
  if (auto day_first = yyyymmdd(year, digits_to_int(b), digits_to_int(a))) return day_first;
  return yyyymmdd(year, digits_to_int(a), digits_to_int(b));  // month first when the day-first reading is impossible
}

std::optional<std::string> strict_formats(std::string_view s) {
  struct Format {
    core::Regex re;
    int year, month, day;  // group numbers
  };
  // The group numbers let one loop read both year-first and day-first patterns. The array is
  // static so that the expressions are compiled once.
  static const std::array<Format, 5> FORMATS = {
      Format{core::Regex(R"(^(\d{4})-(\d{1,2})-(\d{1,2})$)"), 1, 2, 3},
      Format{core::Regex(R"(^(\d{1,2})/(\d{1,2})/(\d{4})$)"), 3, 2, 1},
      Format{core::Regex(R"(^(\d{4})/(\d{1,2})/(\d{1,2})$)"), 1, 2, 3},
      Format{core::Regex(R"(^(\d{1,2})-(\d{1,2})-(\d{4})$)"), 3, 2, 1},
      Format{core::Regex(R"(^(\d{4})(\d{2})(\d{2})$)"), 1, 2, 3},
  };
  for (const auto& f : FORMATS) {
    auto m = f.re.search(s);
    if (!m) continue;
    // A pattern that fits but names no real day does not end the search: "04/25/2024" fits
    // day/month/year, is refused by yyyymmdd and finally reaches lenient_day_first.
    if (auto d = yyyymmdd(digits_to_int(m->group(f.year)), digits_to_int(m->group(f.month)), digits_to_int(m->group(f.day)))) return d;
  }
  return std::nullopt;
}

// "12,50" and "12.5" are amounts; "12,50 €" is not (the sign stays). None for zero or less.
std::optional<std::string> price_amount(const Cell& source) {
  std::string s = core::unicode::trim(as_str(source));
  // French thousands separators are often no-break or narrow no-break spaces. They go here and
  // plain spaces just below, so "1 234,50" is parsed as 1234.50 whichever blank was typed.
  for (std::string_view nbsp : {"\u00A0", "\u202F"}) {
    for (auto pos = s.find(nbsp); pos != std::string::npos; pos = s.find(nbsp)) s.erase(pos, nbsp.size());
  }
  std::erase(s, ' ');
  std::replace(s.begin(), s.end(), ',', '.');
  auto amount = core::parse_double(s);
  if (!amount || *amount <= 0) return std::nullopt;
  // Rounded to two decimals, then shortened: 12.50 gives "12.5" and 12 gives "12". An amount of
  // 0.004 gives "0.00", then "0", which the next line turns away.
  std::string text = strip_trailing_zeros(core::format_fixed(*amount, 2));
  if (text == "0") return std::nullopt;  // rounds to nothing: the schema wants a positive amount
  return text;
}

// The configured tax rate as a percentage the schema accepts (0 to 100); "5,5" is read as 5.5.
std::optional<std::string> tax_rate_percent(const Cell& raw) {
  auto text = clean_text(raw);
  if (!text) return std::nullopt;
  std::replace(text->begin(), text->end(), ',', '.');
  auto rate = core::parse_double(*text);
  if (!rate || *rate < 0 || *rate > 100) return std::nullopt;
  // The parsed number serves as a check; what is returned is the cell's own text with commas
  // turned into points, so "5,50" comes out as "5.50".
  return text;
}

std::string sent_date_time() {
  std::tm local = local_now();
  // Local time to the minute, with no zone offset: 9 March 2025 at 14:05 gives "20250309T1405". tm
  // counts years from 1900 and months from 0, hence the two additions.
  return fmt::format("{:04d}{:02d}{:02d}T{:02d}{:02d}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min);
}

// Message-wide values, read once from the settings sheet and shared by the writers of all
// products. Each text setting has a fallback, so an empty map still gives a usable set; only the
// tax rate may be absent.
struct Settings {
  std::string release, sender_name, publisher_name, imprint_name, language, currency, price_type, tax_type,
      tax_rate_code, countries_included, country_of_publication, unpriced_item_type;
  std::optional<std::string> tax_rate_percent;

  static std::string two_digit_code(std::string code) {
    if (code.size() == 1 && code[0] >= '0' && code[0] <= '9') code.insert(code.begin(), '0');
    return code;
  }

  explicit Settings(const std::map<std::string, Cell>& cfg) {
    auto get = [&](const std::string& key, const std::string& fallback) {
      auto it = cfg.find(key);
      if (it == cfg.end()) return fallback;
      // A key whose cell is blank gets the fallback too, just like a key that is not there.
      return clean_text(it->second).value_or(fallback);
    };
    release = get("onix_release", "3.0");
    // These three lines depend on their order: the sender's name is the fallback for the
    // publisher, and the publisher's for the imprint. Filling in onix_sender_name alone sets all
    // three.
    sender_name = get("onix_sender_name", "Publisher");
    publisher_name = get("onix_publisher_name", sender_name);
    imprint_name = get("onix_imprint_name", publisher_name);
    language = get("onix_default_language_of_text", "fre");
    currency = get("onix_default_currency", "EUR");
    // A code typed as a number (4) is its code list's two digits ("04").
    price_type = two_digit_code(get("onix_default_price_type", "04"));
    tax_type = two_digit_code(get("onix_default_tax_type", "01"));
    tax_rate_code = get("onix_default_tax_rate_code", "R");
    countries_included = get("onix_default_market_countries_included", "FR");
    country_of_publication = get("onix_country_of_publication", "FR");
    unpriced_item_type = two_digit_code(get("onix_default_unpriced_item_type", "02"));
    // An absent or unusable rate leaves the optional empty, and price() then writes no Tax
    // element. The call is qualified because the member of the same name hides the function.
    if (auto it = cfg.find("onix_default_tax_rate_percent"); it != cfg.end())
      tax_rate_percent = export_onix_py::tax_rate_percent(it->second);
  }
};

// Writes one sheet row as a Product. It keeps references to the sheet, the settings and the error
// list, so it must not outlive them; the export creates a temporary one for each row.
class ProductWriter {
 public:
  ProductWriter(const core::Table& sheet, std::size_t row, const Settings& settings,
                std::vector<OnixReportEntry>& errors)
      : sheet_(sheet), row_(row), settings_(settings), errors_(errors) {}

  void write(pugi::xml_node message, const std::string& isbn, const std::string& title) {
    // Stored before the sections are written: report() puts both in its entries, and
    // descriptive_detail writes title_ as the title text.
    isbn_ = isbn;
    title_ = title;
    auto product = message.append_child("Product");
    add_text(product, "RecordReference", isbn);
    add_text(product, "NotificationType", "03");
    auto id = product.append_child("ProductIdentifier");
    add_text(id, "ProductIDType", "15");
    add_text(id, "IDValue", isbn);
    // The ONIX schema fixes the order of elements, so these four calls, and the appends inside
    // them, must keep theirs.
    descriptive_detail(product.append_child("DescriptiveDetail"));
    collateral_detail(product.append_child("CollateralDetail"));
    publishing_detail(product.append_child("PublishingDetail"));
    product_supply(product.append_child("ProductSupply"));
  }

 private:
  const Cell& cell(std::string_view column) const { return sheet_.at(row_, column); }

  void report(std::string issue) { errors_.push_back({row_, isbn_, title_, std::move(issue)}); }

  void descriptive_detail(pugi::xml_node detail) {
    add_text(detail, "ProductComposition", "00");
    add_text(detail, "ProductForm", clean_text(cell("Code support")).value_or("BC"));
    for (const auto& code : split_codes(cell("Product form detail"))) add_text(detail, "ProductFormDetail", code);
    struct MeasureColumn {
      std::string_view column, type, unit;
    };
    static constexpr std::array<MeasureColumn, 4> MEASURES = {MeasureColumn{"Largeur", "02", "cm"},
                                                            MeasureColumn{"Hauteur", "01", "cm"},
                                                            MeasureColumn{"Epaisseur", "03", "cm"},
                                                            MeasureColumn{"Poids", "08", "gr"}};
    for (const auto& m : MEASURES) {
      auto value = cell_number(cell(m.column));
      // A measure that is blank, unreadable, zero or negative is left out without a report entry.
      // A text cell "15,5" falls in this case, since cell_number does not read the comma.
      if (!value || *value <= 0) continue;
      auto measure = detail.append_child("Measure");
      add_text(measure, "MeasureType", std::string(m.type));
      add_text(measure, "Measurement", decimal_text(*value));
      add_text(measure, "MeasureUnitCode", std::string(m.unit));
    }
    auto title_detail = detail.append_child("TitleDetail");
    add_text(title_detail, "TitleType", "01");
    auto element = title_detail.append_child("TitleElement");
    add_text(element, "TitleElementLevel", "01");
    add_text(element, "TitleText", title_);
    add_text(element, "Subtitle", cell("sous_titre_norm"));
    contributors(detail);
    auto language = detail.append_child("Language");
    add_text(language, "LanguageRole", "01");
    add_text(language, "LanguageCode", settings_.language);
    // The count is truncated below, so at least 1 is asked for to avoid writing 0: 0.5 is left out
    // and 96.8 becomes 96.
    if (auto pages = cell_number(cell("Nombre de pages (pages totales imprimées)")); pages && *pages >= 1) {
      auto extent = detail.append_child("Extent");
      add_text(extent, "ExtentType", "00");
      add_text(extent, "ExtentValue", std::to_string(static_cast<long long>(*pages)));
      add_text(extent, "ExtentUnit", "03");
    }
    subjects(detail);
  }

  void contributors(pugi::xml_node detail) {
    std::vector<Contributor> people;
    // The combined column replaces the four separate ones when it has text. Otherwise their lists
    // are joined in the order given below, which also sets the sequence numbers.
    if (clean_text(cell("contributeurs_onix"))) {
      people = parse_contributors(cell("contributeurs_onix"));
    } else {
      for (std::string_view column : {"auteurs_onix", "direction_onix", "traduction_onix", "compilation_onix"}) {
        auto more = parse_contributors(cell(column));
        people.insert(people.end(), more.begin(), more.end());
      }
    }
    if (people.empty()) {
      // ONIX has an explicit element for a book without contributors, written instead of an empty
      // list.
      detail.append_child("NoContributor");
      return;
    }
    for (std::size_t i = 0; i < people.size(); ++i) {
      auto contributor = detail.append_child("Contributor");
      // Numbered from 1 across the joined list, so a translator after two authors gets 3.
      add_text(contributor, "SequenceNumber", std::to_string(i + 1));
      for (const auto& role : people[i].roles) add_text(contributor, "ContributorRole", role);
      add_text(contributor, "PersonNameInverted", people[i].name_inverted);
    }
  }

  void subjects(pugi::xml_node detail) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> SCHEMES = {
        std::pair{"Sujet THEMA principal", "93"}, std::pair{"Sujet CLIL principal", "29"},
        std::pair{"Sujet BISAC principal", "10"}};
    bool first = true;
    for (const auto& [column, scheme] : SCHEMES) {
      auto code = clean_text(cell(column));
      if (!code) continue;
      auto subject = detail.append_child("Subject");
      // Marks the first subject actually written, whatever its scheme: if the THEMA cell is blank,
      // the CLIL subject gets the mark.
      if (first) subject.append_child("MainSubject");
      first = false;
      add_text(subject, "SubjectSchemeIdentifier", std::string(scheme));
      add_text(subject, "SubjectCode", *code);
    }
  }

  void collateral_detail(pugi::xml_node collateral) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> TEXTS = {
        std::pair{"Description courte", "02"}, std::pair{"Description longue", "03"},
        std::pair{"Table des matières", "04"}};
    for (const auto& [column, type] : TEXTS) {
      auto text = clean_text(cell(column));
      if (!text) continue;
      auto content = collateral.append_child("TextContent");
      add_text(content, "TextType", std::string(type));
      add_text(content, "ContentAudience", "00");
      // The workbook's descriptions are Markdown: retailers get them as the HTML they stand for, declared.
      auto body = content.append_child("Text");
      body.append_attribute("textformat") = "02";
      // Set as plain text, so pugixml escapes the angle brackets and the HTML travels as
      // characters, not as child elements.
      body.text().set(md_to_html(*text).c_str());
    }
    auto url = clean_text(cell("URL image de couverture"));
    if (!url) return;
    // The URL must be absolute, with its scheme in lower case, and hold no blank. A refused one is
    // reported and costs the product its cover alone: this is the last block of the method, and
    // the other sections are still written.
    if (!starts_with_any(*url, {"http://", "https://"}) || has_white_space(*url)) {
      report("invalid cover URL (skip): " + *url);
      return;
    }
    auto resource = collateral.append_child("SupportingResource");
    add_text(resource, "ResourceContentType", "01");
    add_text(resource, "ContentAudience", "00");
    add_text(resource, "ResourceMode", "03");
    auto version = resource.append_child("ResourceVersion");
    add_text(version, "ResourceForm", "02");
    add_text(version, "ResourceLink", *url);
  }

  void publishing_detail(pugi::xml_node publishing) {
    add_text(publishing.append_child("Imprint"), "ImprintName", settings_.imprint_name);
    auto publisher = publishing.append_child("Publisher");
    add_text(publisher, "PublishingRole", "01");
    add_text(publisher, "PublisherName", settings_.publisher_name);
    add_text(publishing, "CountryOfPublication", settings_.country_of_publication);
    // A blank or unreadable date leaves PublishingDate out, without a report entry.
    if (auto date = date_to_yyyymmdd(cell("date_parution_norm"))) {
      auto publishing_date = publishing.append_child("PublishingDate");
      add_text(publishing_date, "PublishingDateRole", "01");
      add_text(publishing_date, "Date", *date);
    }
  }

  void product_supply(pugi::xml_node supply) {
    add_text(supply.append_child("Market").append_child("Territory"), "CountriesIncluded",
             settings_.countries_included);
    auto detail = supply.append_child("SupplyDetail");
    auto supplier = detail.append_child("Supplier");
    add_text(supplier, "SupplierRole", "09");
    add_text(supplier, "SupplierName", settings_.publisher_name);
    // The label column is read when availability has no text. If both are blank,
    // availability_to_code still returns a code, so the element is written either way.
    const Cell& availability = clean_text(cell("availability")) ? cell("availability") : cell("availability_label");
    add_text(detail, "ProductAvailability", availability_to_code(availability));
    price(detail);
  }

  void price(pugi::xml_node detail) {
    // prix_ttc is read when the price cell is missing. A price that is present but unreadable does
    // not lead to it, and is treated as no price below.
    const Cell& source = cell("price").is_missing() ? cell("prix_ttc") : cell("price");
    auto amount = price_amount(source);
    if (!amount) {
      // The product stays in the message without a price; the report entry, marked WARN, is what
      // tells it apart from rows that were skipped.
      add_text(detail, "UnpricedItemType", settings_.unpriced_item_type);
      report("WARN: missing/invalid price -> UnpricedItemType=" + settings_.unpriced_item_type);
      return;
    }
    auto price = detail.append_child("Price");
    add_text(price, "PriceType", settings_.price_type);
    add_text(price, "PriceAmount", *amount);
    if (settings_.tax_rate_percent) {
      auto tax = price.append_child("Tax");
      add_text(tax, "TaxType", settings_.tax_type);
      add_text(tax, "TaxRateCode", settings_.tax_rate_code);
      add_text(tax, "TaxRatePercent", *settings_.tax_rate_percent);
    }
    // Comes after Tax because the schema puts the currency there.
    add_text(price, "CurrencyCode", settings_.currency);
  }

  const core::Table& sheet_;
  std::size_t row_;
  const Settings& settings_;
  std::vector<OnixReportEntry>& errors_;
  std::string isbn_, title_;
};

// The cleaned activity cell decides; a row without one is exported. Without an active_onix value, the
// site's own activity column decides, under each header the catalogue loader reads.
bool row_is_active(const core::Table& sheet, std::size_t row) {
  // The first of these columns that holds text decides alone: a "0" in active_onix keeps the row
  // out even when active_site says yes.
  for (std::string_view column : {"active_onix", "active_site", "Actif pour site"}) {
    if (auto flag = clean_text(sheet.at(row, column))) return truthy(Cell::text(*flag));
  }
  return true;
}

// Whole or not at all: the bytes go to a temporary name beside the file, reach the disk, then take the
// final name in one rename, so a full disk never leaves a truncated file under the name retailers fetch.
void write_output(const fs::path& path, const std::string& content, std::string_view what) {
  // Kept in the target's own directory because a rename replaces a file in one step only within
  // one file system. "onix.xml" is first written as ".onix.xml.tmp".
  const fs::path temporary = path.parent_path() / ("." + path.filename().string() + ".tmp");
  try {
    // A bare file name has no parent, and there is then no directory to create.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    core::os::write_file_synced(temporary, content);
    core::os::replace_file(temporary, path);
  } catch (const fs::filesystem_error& ex) {
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed clean-up cannot take the place
    // of the error being reported.
    fs::remove(temporary, ignored);
    throw OnixExportError(
        fmt::format("Impossible d'écrire {} « {} » : {}.", what, path.string(), core::french_error_cause(ex.code())));
  }
}

std::string report_csv(const std::vector<OnixReportEntry>& errors) {
  std::string csv = core::csv_line(REPORT_COLUMNS);
  // row_index is the table's own index and starts at 0, so it differs from the row number a
  // spreadsheet shows.
  for (const auto& e : errors) csv += core::csv_line({std::to_string(e.row_index), e.isbn13, e.title, e.issue});
  return csv;
}

}  // namespace

bool truthy(const Cell& v) {
  if (v.is_missing()) return false;
  if (v.is_number()) return v.as_number() != 0;  // a not-a-number arrives as a missing cell
  if (v.kind() == Cell::Kind::Boolean) return v.as_bool();
  // Trimmed and lowered before the lookup, so letter case and outer blanks do not matter.
  // row_is_active passes its flag as text, so there the word list decides, not the numeric test
  // above.
  std::string word = core::unicode::to_lower(core::unicode::trim(v.text_form()));
  return NORM_BOOL_TRUE_WORDS.contains(word);  // the same seven words as the site's flags
}

std::optional<std::string> clean_text(const Cell& v) {
  std::string s = as_str(v);
  // The word "nan" in any letter case counts as an empty cell. This applies wherever the function
  // is used, titles and keys included.
  if (s.empty() || core::unicode::to_lower(s) == "nan") return std::nullopt;
  return s;
}

std::optional<std::string> isbn13_digits(const Cell& v) { return normalize_id13(v); }

std::optional<std::string> date_to_yyyymmdd(const Cell& v) {
  // Typed dates go through the same range check as text and lose their time of day. Text tries the
  // strict patterns first; "20240305", which has no separators, can be read only by them.
  if (v.kind() == Cell::Kind::Date) {
    auto d = v.as_date();
    return yyyymmdd(d.year, d.month, d.day);
  }
  if (v.kind() == Cell::Kind::DateTime) {
    auto d = v.as_datetime();
    return yyyymmdd(d.year, d.month, d.day);
  }
  auto s = clean_text(v);
  if (!s) return std::nullopt;
  if (auto d = strict_formats(*s)) return d;
  return lenient_day_first(*s);
}

void add_text(pugi::xml_node parent, const char* tag, const Cell& text) {
  auto s = clean_text(text);
  if (!s) return;
  // Control characters cannot appear in XML 1.0 at all; the vertical tab and form feed that a word
  // processor leaves for a manual break become line breaks, the others go.
  std::replace_if(s->begin(), s->end(), [](char c) { return c == '\v' || c == '\f'; }, '\n');
  // The cast matters where char is signed: the bytes of an accented letter in UTF-8 would be
  // negative, so below 0x20, and would be erased.
  std::erase_if(*s, [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r'; });
  // Tested again because a text made of control characters alone is empty by now, and an empty
  // element must not be written.
  if (!s->empty()) parent.append_child(tag).text().set(s->c_str());
}

void add_text(pugi::xml_node parent, const char* tag, const std::string& text) {
  // Wrapped in a cell so that plain strings follow the same rules; an empty setting therefore
  // writes no element.
  add_text(parent, tag, Cell::text(text));
}

std::vector<std::string> split_codes(const Cell& v) {
  static const core::Regex SEPARATOR(R"([;,]\s*)");
  std::vector<std::string> codes;
  auto s = clean_text(v);
  if (!s) return codes;
  for (const auto& piece : SEPARATOR.split(*s)) {
    std::string code = core::unicode::trim(piece);
    // Doubled or trailing separators leave empty pieces, which are dropped: "A101; B206;" gives
    // two codes.
    if (!code.empty()) codes.push_back(std::move(code));
  }
  return codes;
}

// Semicolons separate people, commas the parts of one person. "Nom, Prénom, A01+B06; Nom, Prénom"
// gives a first person with roles A01 and B06, and a second with the default A01.
std::vector<Contributor> parse_contributors(const Cell& v) {
  static const core::Regex ITEM_SEPARATOR(";");
  static const core::Regex PART_SEPARATOR(",");
  static const core::Regex ROLE_SEPARATOR(R"([+/\s]+)");
  std::vector<Contributor> people;
  auto s = clean_text(v);
  if (!s) return people;
  for (const auto& raw_item : ITEM_SEPARATOR.split(*s)) {
    std::string item = core::unicode::trim(raw_item);
    if (item.empty()) continue;
    std::vector<std::string> parts;
    for (const auto& p : PART_SEPARATOR.split(item)) parts.push_back(core::unicode::trim(p));
    Contributor person;
    // Three parts are needed before the last is read as roles; with two, both belong to the name.
    // With four, the first three are joined again: "Nom, Prénom, Jr, A01" gives the name "Nom,
    // Prénom, Jr".
    if (parts.size() >= 3) {
      for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        person.name_inverted += (i ? ", " : "") + parts[i];
      for (const auto& code : ROLE_SEPARATOR.split(parts.back()))
        if (!code.empty()) person.roles.push_back(code);
    } else {
      person.name_inverted = item;
    }
    // Gives each person at least one role, so contributors() can write them without a check.
    if (person.roles.empty()) person.roles.push_back("A01");
    people.push_back(std::move(person));
  }
  return people;
}

std::string availability_to_code(const Cell& label) {
  std::string s = core::unicode::to_lower(clean_text(label).value_or(""));
  // A blank cell gives "20", whereas a text that matches none of the words below gives "40".
  if (s.empty()) return "20";
  // The tests look for a part of the lowered text and the first hit wins, so their order counts.
  // "À paraître" contains "para" and gives "10".
  if (contains_any(s, {"para"})) return "10";
  if (contains_any(s, {"stock"})) return "21";
  if (contains_any(s, {"commande"})) return "22";
  if (contains_any(s, {"pod", "impression"})) return "23";
  if (contains_any(s, {"épuis", "epuis", "plus fourni"})) return "43";
  if (contains_any(s, {"retir"})) return "46";
  // Must stay ahead of the "dispo" test: "indisponible" contains "dispo" and none of the negations
  // listed there, so it would come out as "20".
  if (contains_any(s, {"indis"})) return "40";
  // "Disponible" must not fall through to "not available", and "Non disponible" must never read as available.
  if (contains_any(s, {"dispo"}))
    return contains_any(s, {"non ", "non-", "plus ", "pas ", "aucun", "jamais"}) ? "40" : "20";
  return "40";
}

std::map<std::string, Cell> read_config(const fs::path& excel_path, const std::string& sheet) {
  core::Table table;
  try {
    table = xlsx::Workbook::open(excel_path).read_sheet(sheet);
  } catch (const std::exception&) {
    // A settings sheet that cannot be read is not an error: the empty map makes Settings use its
    // fallbacks. If the workbook itself cannot be opened, the export fails when it reads the
    // master sheet.
    return {};
  }
  auto find_column = [&](std::initializer_list<std::string_view> names) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < table.column_count(); ++i) {
      std::string header = core::unicode::to_lower(core::unicode::trim(table.columns()[i]));
      for (auto n : names)
        if (header == n) return i;
    }
    return std::nullopt;
  };
  auto key_column = find_column({"key", "clé", "cle"});
  auto value_column = find_column({"value", "valeur"});
  // When either header is not recognised, the first two columns are taken as key and value, even
  // if the other one was found.
  if (!key_column || !value_column) {
    if (table.column_count() < 2) return {};
    key_column = 0;
    value_column = 1;
  }
  std::map<std::string, Cell> config;
  for (std::size_t r = 0; r < table.row_count(); ++r) {
    // Rows without a key are skipped, and the last of several rows with the same key wins. Blank
    // values are stored as they are and handled by Settings.
    if (auto key = clean_text(table.at(r, *key_column))) config[*key] = table.at(r, *value_column);
  }
  return config;
}

OnixExportResult export_onix_from_excel(const fs::path& excel_path, const fs::path& out_xml_path,
                                        const std::string& sheet_master, bool /*strict*/,
                                        const std::optional<fs::path>& report_csv_path) {
  const Settings settings(read_config(excel_path));
  core::Table sheet;
  try {
    sheet = xlsx::Workbook::open(excel_path).read_sheet(sheet_master);
  } catch (const std::exception& ex) {
    throw OnixExportError(fmt::format("Export ONIX impossible : la feuille « {} » n'a pas pu être lue. {}",
                                      sheet_master, ex.what()));
  }

  pugi::xml_document doc;
  auto declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  auto message = doc.append_child("ONIXMessage");
  message.append_attribute("xmlns") = std::string(NS).c_str();
  message.append_attribute("release") = settings.release.c_str();
  auto header = message.append_child("Header");
  add_text(header.append_child("Sender"), "SenderName", settings.sender_name);
  add_text(header, "SentDateTime", sent_date_time());

  OnixExportResult result{out_xml_path, {}};
  std::set<std::string> exported;
  for (std::size_t row = 0; row < sheet.row_count(); ++row) {
    // Inactive rows are passed over without a report entry, unlike the incomplete and duplicate
    // ones below.
    if (!row_is_active(sheet, row)) continue;
    auto isbn = isbn13_digits(sheet.at(row, "id13"));
    auto title = clean_text(sheet.at(row, "titre_norm"));
    if (!isbn || !title) {
      // Records whichever of the two values was found, so the row can be located in the workbook.
      result.errors.push_back({row, isbn.value_or(""), title.value_or(""), "missing id13/title"});
      continue;
    }
    // The schema wants every RecordReference once; a second row would void the whole message.
    if (!exported.insert(*isbn).second) {
      result.errors.push_back({row, *isbn, *title, "duplicate id13 (skip)"});
      continue;
    }
    ProductWriter(sheet, row, settings, result.errors).write(message, *isbn, *title);
  }
  // The schema does not accept a message with a header alone; NoProduct states that there is
  // nothing to send.
  if (exported.empty()) message.append_child("NoProduct");

  std::ostringstream xml;
  doc.save(xml, "  ", pugi::format_indent, pugi::encoding_utf8);
  write_output(out_xml_path, xml.str(), "le fichier ONIX");
  // Written last: if this fails, the exception leaves an ONIX file that is already in place. With
  // no problems met, the report holds just its header line.
  if (report_csv_path) write_output(*report_csv_path, report_csv(result.errors), "le rapport qualité ONIX");
  return result;
}

}  // namespace fendril::export_onix_py
