/*
 * Checks the ONIX export end to end by writing real .xlsx workbooks, running the exporter on them
 * and reading the XML and the CSV report back. The pure helpers are tested on Cell values, without
 * a workbook. The whole-export tests share the Export fixture, whose run() writes the workbook,
 * exports it and loads the message into doc_, so product() and the XPath readers give results only
 * after run(). Several of these tests end with validation against the reference schema through
 * libxml2. That check must be the last statement, because it skips the test when the schema is not
 * installed.
 */
#include "fendril/onix_export/export_onix_py.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>
#include <xlsxwriter.h>

#include <memory>
#include <pugixml.hpp>
#include <variant>

#include "tests/support/test_support.h"

namespace fendril::export_onix_py {

// Readable failure messages.
void PrintTo(const OnixReportEntry& e, std::ostream* os) {
  *os << "{" << e.row_index << ", \"" << e.isbn13 << "\", \"" << e.title << "\", \"" << e.issue << "\"}";
}
// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must stay in the
// namespace of the types they print; inside the anonymous namespace below they would not be found.
// A contributor with two roles prints as {"Martin, Paul", B01 B06}.
void PrintTo(const Contributor& c, std::ostream* os) {
  *os << "{\"" << c.name_inverted << "\",";
  for (const auto& r : c.roles) *os << " " << r;
  *os << "}";
}

namespace {

namespace fs = std::filesystem;
using core::Cell;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---------------------------------------------------------------------------------------------
// Test workbooks, written by libxlsxwriter.

struct XDate {
  // Month and day count from 1, as lxw_datetime expects; the time of day is set to midnight when
  // the cell is written.
  int y, m, d;
};
using XCell = std::variant<std::monostate, std::string, double, XDate>;

// Cells match headers by position: rows[r][c] lands under headers[c], and rows[0] is the first
// line below the header line.
struct XSheet {
  std::string name;
  std::vector<std::string> headers;
  std::vector<std::vector<XCell>> rows;
};

// Returns void because the ASSERT macros need it. A failed assertion leaves only this function, so
// the calling test goes on with whatever file exists.
void write_workbook(const fs::path& path, const std::vector<XSheet>& sheets) {
  lxw_workbook* wb = workbook_new(path.c_str());
  ASSERT_NE(wb, nullptr);
  lxw_format* date_format = workbook_add_format(wb);
  // Excel stores a date as a plain number, and only the cell's number format marks it as a date.
  // Without this format an XDate would be read back as a number.
  format_set_num_format(date_format, "yyyy-mm-dd");
  for (const auto& sheet : sheets) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.c_str());
    for (std::size_t c = 0; c < sheet.headers.size(); ++c)
      worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), sheet.headers[c].c_str(), nullptr);
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
      for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
        // Sheet row 0 holds the headers, so data row 0 goes to sheet row 1.
        auto row = static_cast<lxw_row_t>(r + 1);
        auto col = static_cast<lxw_col_t>(c);
        const XCell& v = sheet.rows[r][c];
        // A variant holds one alternative, so at most one of these three branches writes. A
        // monostate matches none of them and leaves the cell out of the sheet, which is how tests
        // produce a blank cell.
        if (auto* s = std::get_if<std::string>(&v)) worksheet_write_string(ws, row, col, s->c_str(), nullptr);
        if (auto* d = std::get_if<double>(&v)) worksheet_write_number(ws, row, col, *d, nullptr);
        if (auto* d = std::get_if<XDate>(&v)) {
          lxw_datetime dt{d->y, d->m, d->d, 0, 0, 0};
          worksheet_write_datetime(ws, row, col, &dt, date_format);
        }
      }
    }
  }
  // Closing is what writes the file to disk and frees the workbook with its sheets and formats, so
  // it comes last and its result tells whether the file exists.
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// A catalogue sheet built from (column, value) pairs per row, so each test names only what it needs.
using XRow = std::vector<std::pair<std::string, XCell>>;

// Works in two passes. The first collects the column names in order of first appearance, the
// second places the values. Rows {a, b} and {b, c} give headers a, b, c, and the second row
// becomes blank, b, c. If a row names a column twice, the later value wins.
XSheet catalogue(const std::vector<XRow>& rows, const std::string& name = "Master_Site") {
  XSheet sheet{name, {}, {}};
  for (const auto& row : rows)
    for (const auto& [column, value] : row)
      if (std::find(sheet.headers.begin(), sheet.headers.end(), column) == sheet.headers.end())
        sheet.headers.push_back(column);
  for (const auto& row : rows) {
    // Sized to the full header list, so a column named only by another row stays monostate here.
    // This needs the first pass to be finished, which also guarantees that the lookup below finds
    // its column.
    std::vector<XCell> cells(sheet.headers.size());
    for (const auto& [column, value] : row)
      cells[std::find(sheet.headers.begin(), sheet.headers.end(), column) - sheet.headers.begin()] = value;
    sheet.rows.push_back(std::move(cells));
  }
  return sheet;
}

// Uses the headers "key" and "value"; tests that need other headers or extra columns build the
// XSheet by hand.
XSheet config_sheet(const std::vector<std::pair<std::string, XCell>>& pairs) {
  XSheet sheet{"CONFIG", {"key", "value"}, {}};
  for (const auto& [k, v] : pairs) sheet.rows.push_back({k, v});
  return sheet;
}

// ---------------------------------------------------------------------------------------------
// The published reference schema, compiled once; libxml2 never goes to the network.

class OnixSchema {
 public:
  // The static is initialised once per process, so the schema is compiled a single time. A null
  // result is kept as well: a schema that was not found is not searched for again.
  static OnixSchema* instance() {
    static std::unique_ptr<OnixSchema> schema = load();
    return schema.get();
  }

  // An empty result means the document is valid. Messages carry the line number in the exported
  // file, which makes a failure easy to locate.
  std::vector<std::string> validate(const fs::path& xml) const {
    std::vector<std::string> errors;
    xmlDocPtr doc = xmlReadFile(xml.c_str(), nullptr, XML_PARSE_NONET);
    if (!doc) return {"not well-formed XML"};
    xmlSchemaValidCtxtPtr ctx = xmlSchemaNewValidCtxt(schema_);
    // libxml2 takes a C callback, so the lambda captures nothing and receives the error list
    // through the context pointer. The list must therefore outlive the validation call.
    xmlSchemaSetValidStructuredErrors(
        ctx,
        [](void* out, xmlErrorPtr e) {
          static_cast<std::vector<std::string>*>(out)->push_back("line " + std::to_string(e->line) + ": " +
                                                                 (e->message ? e->message : ""));
        },
        &errors);
    // A non-zero result also covers internal failures that may report no message. The fallback
    // entry keeps such a run from looking like a valid document.
    if (xmlSchemaValidateDoc(ctx, doc) != 0 && errors.empty()) errors.push_back("invalid");
    xmlSchemaFreeValidCtxt(ctx);
    xmlFreeDoc(doc);
    return errors;
  }

  ~OnixSchema() { xmlSchemaFree(schema_); }

 private:
  // Gives null when the shared folder or the XSD is absent, or when the schema does not compile;
  // EXPECT_VALID_ONIX turns null into a skipped test.
  static std::unique_ptr<OnixSchema> load() {
    auto dir = test_support::shared_path("onix-schemas");
    if (!dir) return nullptr;
    fs::path xsd = *dir / "xsd3.0" / "ONIX_BookProduct_3.0_reference.xsd";
    if (!fs::exists(xsd)) return nullptr;
    // Must be set before parsing, because files the schema includes are fetched through this
    // loader. The setting is global to the process, so it stays in force for later libxml2 calls.
    xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(xsd.c_str());
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    if (!schema) return nullptr;
    auto s = std::unique_ptr<OnixSchema>(new OnixSchema);
    s->schema_ = schema;
    return s;
  }
  xmlSchemaPtr schema_ = nullptr;
};

// Last statement of a test: the export must be valid ONIX 3.0, or the test is skipped with the reason.
#define EXPECT_VALID_ONIX(path)                                                                          \
  do {                                                                                                   \
    if (!OnixSchema::instance())                                                                         \
      GTEST_SKIP() << "ONIX 3.0 reference schema not found under $FENDRIL_SHARED_DIR/onix-schemas/xsd3.0;" \
                      " schema validation skipped";                                                      \
    EXPECT_THAT(OnixSchema::instance()->validate(path), IsEmpty());                                      \
  } while (0)

// ---------------------------------------------------------------------------------------------
// Reading the message back.

std::vector<std::string> texts(pugi::xml_node node, const char* xpath) {
  // A matched element without text still adds an empty string, so the size of the result equals
  // the number of matches.
  std::vector<std::string> out;
  for (const auto& n : node.select_nodes(xpath)) out.emplace_back(n.node().text().get());
  return out;
}

// When nothing matches, pugixml hands on null nodes and the result is "". An absent element and an
// empty one look the same here, so tests of absence use select_nodes or the node itself.
std::string text(pugi::xml_node node, const char* xpath) { return node.select_node(xpath).node().text().get(); }

class Export : public ::testing::Test {
 protected:
  fs::path workbook() const { return dir_ / "catalogue.xlsx"; }
  // The fixture never creates the "onix" folder, so a passing export also shows that the exporter
  // makes the missing parent directory.
  fs::path xml() const { return dir_ / "onix" / "zelq_onix.xml"; }
  fs::path csv() const { return dir_ / "onix" / "zelq_onix_QA.csv"; }

  // Always asks for the CSV report, so csv() can be read after any run. The returned result holds
  // the same entries in memory.
  OnixExportResult run(const std::vector<XSheet>& sheets) {
    write_workbook(workbook(), sheets);
    auto result = export_onix_from_excel(workbook(), xml(), "Master_Site", false, csv());
    // An EXPECT and not an ASSERT, since a function that returns a value cannot use the fatal
    // form. Loading replaces the former content of doc_, so nodes taken from an earlier run become
    // invalid.
    EXPECT_TRUE(doc_.load_file(xml().c_str())) << "the export is not readable XML";
    return result;
  }

  // Finds a product by its normalised ISBN and gives a null node when there is none. pugixml
  // compares element names as written, so the default xmlns of the message needs no prefix in the
  // XPath.
  pugi::xml_node product(const std::string& isbn) const {
    auto xpath = "/ONIXMessage/Product[RecordReference='" + isbn + "']";
    return doc_.select_node(xpath.c_str()).node();
  }

  test_support::TempDir dir_;
  pugi::xml_document doc_;
};

// ---------------------------------------------------------------------------------------------
// Pure helpers.

TEST(OnixHelpers, Isbn13DigitsReadsSpreadsheetForms) {
  struct Case {
    Cell in;
    std::optional<std::string> out;
  };
  // Numeric forms have to be read as numbers before digits are picked out: keeping only the digits
  // of "9.782000000000e+12" would give fifteen of them, and "9782000000000.0" would give fourteen.
  // Length decides acceptance and the check digit is not compared: 978200000000 would call for a
  // final 6, yet the value ending in 0 is accepted.
  const std::vector<Case> cases = {
      {Cell::text("9.782000000000e+12"), "9782000000000"},
      {Cell::text("9782000000000.0"), "9782000000000"},
      {Cell::floating(9782000000000.0), "9782000000000"},
      {Cell::integer(9782000000000), "9782000000000"},
      {Cell::text(" 978-2-07-036002-4 "), "9782070360024"},
      {Cell::text("978207036002"), std::nullopt},  // twelve digits
      {Cell::text("2-07-036002-X"), std::nullopt},
      {Cell::missing_number(), std::nullopt},
      {Cell(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(isbn13_digits(c.in), c.out) << c.in.text_form();
}

TEST(OnixHelpers, TruthyAndCleanText) {
  // Numbers are true when they are not zero, while text must be one of the accepted words after
  // trimming and ignoring case. That is why the number 2.5 is true and the text "1.0" below is
  // false.
  for (const Cell& yes : {Cell::integer(1), Cell::floating(2.5), Cell::boolean(true), Cell::text(" Oui "),
                          Cell::text("X"), Cell::text("vrai"), Cell::text("YES"), Cell::text("y")})
    EXPECT_TRUE(truthy(yes)) << yes.text_form();
  for (const Cell& no : {Cell(), Cell::missing_number(), Cell::integer(0), Cell::floating(0.0),
                         Cell::boolean(false), Cell::text("non"), Cell::text("1.0"), Cell::text("")})
    EXPECT_FALSE(truthy(no)) << no.text_form();

  EXPECT_EQ(clean_text(Cell::text("  Titre  ")), "Titre");
  // A number keeps its decimal form here. The export writes measures and prices differently: a
  // height of 24.0 comes out as "24" in the message.
  EXPECT_EQ(clean_text(Cell::floating(24.0)), "24.0");
  for (const Cell& none : {Cell(), Cell::missing_date(), Cell::text("   "), Cell::text("NaN"), Cell::text(" nan ")})
    EXPECT_EQ(clean_text(none), std::nullopt) << none.text_form();
}

TEST(OnixHelpers, DateToYyyymmddTriesEachFormatThenDayFirst) {
  struct Case {
    Cell in;
    std::optional<std::string> out;
  };
  // Day first wins whenever it gives a real date: "05/03/2024" is 5 March. "03/25/2024" would need
  // month 25, so it is read again as month first and gives 25 March. Impossible dates are refused,
  // not rolled over: "2024-02-30" does not become 1 March, and "29/02/2023" fails in both orders.
  const std::vector<Case> cases = {
      {Cell::date({2024, 3, 5}), "20240305"},
      {Cell::datetime({2023, 11, 5, 14, 30, 0}), "20231105"},
      {Cell::text("2024-03-05"), "20240305"},
      {Cell::text("2024-3-5"), "20240305"},
      {Cell::text("05/03/2024"), "20240305"},
      {Cell::text("2024/03/05"), "20240305"},
      {Cell::text("05-03-2024"), "20240305"},
      {Cell::text("20240305"), "20240305"},
      {Cell::integer(20240305), "20240305"},
      {Cell::text("2024-03-05 00:00:00"), "20240305"},  // a date-time written as text
      {Cell::text("05.03.2024"), "20240305"},
      {Cell::text("5 3 24"), "20240305"},
      {Cell::text("03/25/2024"), "20240325"},  // impossible day first: month first
      {Cell::text("2024-02-30"), std::nullopt},
      {Cell::text("29/02/2023"), std::nullopt},
      {Cell::text("29/02/2024"), "20240229"},
      {Cell::text("Printemps 2024"), std::nullopt},
      {Cell::text("nan"), std::nullopt},
      {Cell(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(date_to_yyyymmdd(c.in), c.out) << c.in.text_form();
}

TEST(OnixHelpers, SplitCodesAndContributors) {
  // Semicolons and commas both separate codes, and the empty pieces between ",," or after the last
  // comma are dropped.
  EXPECT_THAT(split_codes(Cell::text("B304; B305,B506 ,, ")), ElementsAre("B304", "B305", "B506"));
  EXPECT_THAT(split_codes(Cell()), IsEmpty());

  // Semicolons separate people and commas separate the parts of one entry. The last part counts as
  // roles only if it looks like role codes: in "Martin, Paul, B01+B06" it does, while in "Dupont,
  // Marie" it is "Marie", so the whole entry is the name and the role defaults to A01.
  EXPECT_THAT(parse_contributors(Cell::text("Dupont, Marie; Martin, Paul, B01+B06 ;;")),
              ElementsAre(Contributor{"Dupont, Marie", {"A01"}}, Contributor{"Martin, Paul", {"B01", "B06"}}));
  // Only the last part is tested for codes, so a name may itself contain several commas. A slash
  // separates roles just as a plus does, and the space after it is trimmed.
  EXPECT_THAT(parse_contributors(Cell::text("de la Tour, Anne, Marie, A01/ B06")),
              ElementsAre(Contributor{"de la Tour, Anne, Marie", {"A01", "B06"}}));
  EXPECT_THAT(parse_contributors(Cell::text("Collectif")), ElementsAre(Contributor{"Collectif", {"A01"}}));
  // The empty piece after the trailing comma is neither a role nor part of the name, so the comma
  // disappears and the default role applies.
  EXPECT_THAT(parse_contributors(Cell::text("Durand, Luc, ")), ElementsAre(Contributor{"Durand, Luc", {"A01"}}));
  EXPECT_THAT(parse_contributors(Cell::text(" nan ")), IsEmpty());
}

TEST(OnixHelpers, AddTextSkipsEmptyValuesAndKeepsTheXmlWellFormed) {
  pugi::xml_document doc;
  auto parent = doc.append_child("Parent");
  add_text(parent, "Empty", Cell::text("  "));
  add_text(parent, "Nan", Cell::text("nan"));
  add_text(parent, "Missing", Cell());
  // XML 1.0 forbids most control characters even when escaped. The vertical tab becomes a line
  // break, the \x01 is dropped, and <&> survives because it is escaped on writing.
  add_text(parent, "Kept", Cell::text("  Un\vdeux\x01 <&> "));
  add_text(parent, "Number", Cell::floating(12.5));
  // Counts the elements themselves: a skipped value must leave no tag at all, since an empty
  // element could break the schema.
  EXPECT_EQ(parent.select_nodes("*").size(), 2u);
  EXPECT_STREQ(parent.child("Kept").text().get(), "Un\ndeux <&>");
  EXPECT_STREQ(parent.child("Number").text().get(), "12.5");
}

TEST(OnixHelpers, AvailabilityLabelsMapToList65) {
  // An empty label means available (20), but an unknown one means unavailable (40). "Indisponible"
  // contains "disponible", so a plain search for that word would give 20; the negative forms have
  // to be settled first. Case and accents do not matter, as "Épuisé" and "EPUISE" show.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "20"},           {"À paraître", "10"}, {"En stock", "21"},     {"Sur commande", "22"},
      {"POD", "23"},        {"Impression à la demande", "23"},          {"Épuisé", "43"},
      {"EPUISE", "43"},     {"Plus fourni", "43"}, {"Retiré", "46"},     {"Indisponible", "40"},
      {"Disponible", "20"}, {"autre chose", "40"},
      // A negated label is never "available".
      {"Non disponible", "40"}, {"Plus disponible", "40"}, {"Pas disponible", "40"}, {"non-disponible", "40"},
  };
  for (const auto& [label, code] : cases) EXPECT_EQ(availability_to_code(Cell::text(label)), code) << label;
  EXPECT_EQ(availability_to_code(Cell()), "20");
}

// ---------------------------------------------------------------------------------------------
// Whole exports.

TEST_F(Export, CatalogueEdgeCasesGiveValidProductsAndTheirReport) {
  // Each ISBN arrives in another spreadsheet form: scientific notation as text, a true number, and
  // text ending in ".0". The row with active_onix set to "non" and the two incomplete rows must
  // give no product.
  const std::string isbn_sci = "9782000000000", isbn_num = "9782000000017", isbn_text = "9782000000024";
  auto result = run({
      config_sheet({{"onix_sender_name", std::string("Éditions ZELQ")},
                    {"onix_default_tax_rate_percent", std::string("5,5")}}),
      catalogue({
          {{"active_onix", std::string("oui")}, {"id13", std::string("9.782000000000e+12")},
           {"titre_norm", std::string("Premier titre")}, {"sous_titre_norm", std::string("Essai")},
           {"contributeurs_onix", std::string("Dupont, Marie; Martin, Paul, B01+B06")},
           {"auteurs_onix", std::string("Ignoré, Quand, A01")},
           {"Largeur", 15.5}, {"Hauteur", 24.0}, {"Epaisseur", std::string("1,8")}, {"Poids", std::string("350")},
           {"Product form detail", std::string("B304; B305")},
           {"Nombre de pages (pages totales imprimées)", 312.0},
           {"Sujet THEMA principal", std::string("JPA")}, {"Sujet BISAC principal", std::string("POL000000")},
           {"Description courte", std::string("Court **&** net")},
           {"Description longue", std::string("Ligne un\nLigne deux")},
           {"URL image de couverture", std::string("https://example.org/covers/9782000000000.jpg")},
           {"date_parution_norm", XDate{2024, 3, 5}}, {"availability_label", std::string("Épuisé")},
           {"price", std::string("12,50")}},
          {{"active_onix", std::string("non")}, {"id13", std::string("9782000000031")},
           {"titre_norm", std::string("Retiré du flux")}},
          {{"id13", 9782000000017.0}, {"titre_norm", std::string("Deuxième titre")},
           {"auteurs_onix", std::string("Durand, Luc")}, {"traduction_onix", std::string("Smith, Ann, B06")},
           {"Largeur", std::string("15,5")}, {"availability_label", std::string("À paraître")},
           {"price", std::string("12,50 €")}, {"prix_ttc", 20.0},
           {"URL image de couverture", std::string("https://example.org/une couverture.jpg")},
           {"date_parution_norm", std::string("05/03/2024")}},
          {{"active_site", 1.0}, {"id13", std::string("9782000000024.0")},
           {"titre_norm", std::string("Troisième titre")}, {"prix_ttc", 9.0},
           {"Sujet CLIL principal", std::string("3080")}, {"availability", std::string("")},
           {"URL image de couverture", std::string("covers/local.jpg")}},
          {{"id13", std::string("978200000003")}, {"titre_norm", std::string("ISBN trop court")}},
          {{"id13", std::string("9782000000048")}},
      }),
  });

  EXPECT_EQ(result.xml_path, xml());
  EXPECT_THAT(texts(doc_, "/ONIXMessage/Product/RecordReference"), ElementsAre(isbn_sci, isbn_num, isbn_text));
  EXPECT_EQ(text(doc_, "/ONIXMessage/Header/Sender/SenderName"), "Éditions ZELQ");

  auto first = product(isbn_sci);
  EXPECT_EQ(text(first, "ProductIdentifier/IDValue"), isbn_sci);
  EXPECT_THAT(texts(first, "DescriptiveDetail/ProductFormDetail"), ElementsAre("B304", "B305"));
  // The message gives width before height, whatever the column order. The thickness "1,8" yields
  // no Measure, while the weight "350" is accepted although it is text.
  EXPECT_THAT(texts(first, "DescriptiveDetail/Measure/MeasureType"), ElementsAre("02", "01", "08"));
  EXPECT_THAT(texts(first, "DescriptiveDetail/Measure/Measurement"), ElementsAre("15.5", "24", "350"));
  EXPECT_THAT(texts(first, "DescriptiveDetail/Measure/MeasureUnitCode"), ElementsAre("cm", "cm", "gr"));
  EXPECT_EQ(text(first, "DescriptiveDetail/TitleDetail/TitleElement/Subtitle"), "Essai");
  EXPECT_THAT(texts(first, "DescriptiveDetail/Contributor/SequenceNumber"), ElementsAre("1", "2"));
  // The contributeurs_onix column takes precedence: the auteurs_onix value of this row, "Ignoré,
  // Quand, A01", must not appear among the contributors.
  EXPECT_THAT(texts(first, "DescriptiveDetail/Contributor[1]/ContributorRole"), ElementsAre("A01"));
  EXPECT_THAT(texts(first, "DescriptiveDetail/Contributor[2]/ContributorRole"), ElementsAre("B01", "B06"));
  EXPECT_EQ(text(first, "DescriptiveDetail/Contributor[2]/PersonNameInverted"), "Martin, Paul");
  EXPECT_EQ(text(first, "DescriptiveDetail/Extent/ExtentValue"), "312");
  EXPECT_THAT(texts(first, "DescriptiveDetail/Subject/SubjectSchemeIdentifier"), ElementsAre("93", "10"));
  EXPECT_EQ(first.select_nodes("DescriptiveDetail/Subject/MainSubject").size(), 1u);
  // The schema fixes the order of child elements, so the MainSubject flag has to come before the
  // scheme identifier. Only one subject of a product carries the flag.
  EXPECT_STREQ(first.select_node("DescriptiveDetail/Subject[1]").node().first_child().name(), "MainSubject");
  EXPECT_THAT(texts(first, "CollateralDetail/TextContent/TextType"), ElementsAre("02", "03"));
  // Markdown reaches retailers as the HTML it stands for, declared as such, never as typed.
  EXPECT_EQ(text(first, "CollateralDetail/TextContent[1]/Text"), "<p>Court <strong>&amp;</strong> net</p>\n");
  // The parser has already undone the XML escaping, so the &amp; in the first text belongs to the
  // HTML itself. A single line break in the source stays inside one paragraph.
  EXPECT_EQ(text(first, "CollateralDetail/TextContent[2]/Text"), "<p>Ligne un\nLigne deux</p>\n");
  EXPECT_EQ(text(first, "CollateralDetail/SupportingResource/ResourceVersion/ResourceLink"),
            "https://example.org/covers/9782000000000.jpg");
  EXPECT_EQ(text(first, "PublishingDetail/PublishingDate/Date"), "20240305");
  // Only the sender name is configured here, so the imprint and the supplier take their name from
  // it.
  EXPECT_EQ(text(first, "PublishingDetail/Imprint/ImprintName"), "Éditions ZELQ");
  EXPECT_EQ(text(first, "ProductSupply/SupplyDetail/Supplier/SupplierName"), "Éditions ZELQ");
  EXPECT_EQ(text(first, "ProductSupply/SupplyDetail/ProductAvailability"), "43");
  // Prices and the tax rate accept a decimal comma, and trailing zeros are dropped: "12,50" gives
  // 12.5.
  EXPECT_EQ(text(first, "ProductSupply/SupplyDetail/Price/PriceAmount"), "12.5");
  EXPECT_EQ(text(first, "ProductSupply/SupplyDetail/Price/Tax/TaxRatePercent"), "5.5");
  EXPECT_EQ(text(first, "ProductSupply/SupplyDetail/Price/CurrencyCode"), "EUR");

  auto second = product(isbn_num);
  // The width "15,5" is not read as a measure, although the same comma is accepted in a price.
  EXPECT_TRUE(second.select_nodes("DescriptiveDetail/Measure").empty());
  // With contributeurs_onix blank, the authors come from auteurs_onix, followed by the translators
  // from traduction_onix.
  EXPECT_THAT(texts(second, "DescriptiveDetail/Contributor/PersonNameInverted"),
              ElementsAre("Durand, Luc", "Smith, Ann"));
  EXPECT_THAT(texts(second, "DescriptiveDetail/Contributor/ContributorRole"), ElementsAre("A01", "B06"));
  EXPECT_TRUE(second.select_nodes("CollateralDetail/SupportingResource").empty());
  EXPECT_EQ(text(second, "ProductSupply/SupplyDetail/ProductAvailability"), "10");
  // The price cell "12,50 €" is filled but unreadable, and prix_ttc does not stand in for it
  // although it holds 20. The third product has a blank price cell, and there prix_ttc is used and
  // gives 9.
  EXPECT_EQ(text(second, "ProductSupply/SupplyDetail/UnpricedItemType"), "02");
  EXPECT_TRUE(second.select_nodes("ProductSupply/SupplyDetail/Price").empty());
  EXPECT_EQ(text(second, "PublishingDetail/PublishingDate/Date"), "20240305");

  auto third = product(isbn_text);
  EXPECT_EQ(text(third, "DescriptiveDetail/Subject/SubjectSchemeIdentifier"), "29");
  // A CLIL subject becomes the main one when there is neither a THEMA nor a BISAC subject.
  EXPECT_EQ(third.select_nodes("DescriptiveDetail/Subject/MainSubject").size(), 1u);
  EXPECT_EQ(text(third, "ProductSupply/SupplyDetail/Price/PriceAmount"), "9");
  EXPECT_EQ(text(third, "ProductSupply/SupplyDetail/ProductAvailability"), "20");

  // Entries follow the sheet, and within a row the cover issue comes before the price issue.
  // Indexes count the inactive row too, so the second exported product is row 2. An ISBN that
  // cannot be normalised is reported as "", while the title is kept.
  const std::vector<OnixReportEntry> expected = {
      {2, isbn_num, "Deuxième titre", "invalid cover URL (skip): https://example.org/une couverture.jpg"},
      {2, isbn_num, "Deuxième titre", "WARN: missing/invalid price -> UnpricedItemType=02"},
      {3, isbn_text, "Troisième titre", "invalid cover URL (skip): covers/local.jpg"},
      {4, "", "ISBN trop court", "missing id13/title"},
      {5, "9782000000048", "", "missing id13/title"},
  };
  EXPECT_EQ(result.errors, expected);
  // The report uses CRLF line ends, and a missing ISBN leaves an empty field, hence the ",," of
  // row 4.
  EXPECT_EQ(test_support::read_file(csv()),
            "row_index,isbn13,title,issue\r\n"
            "2,9782000000017,Deuxième titre,invalid cover URL (skip): https://example.org/une couverture.jpg\r\n"
            "2,9782000000017,Deuxième titre,WARN: missing/invalid price -> UnpricedItemType=02\r\n"
            "3,9782000000024,Troisième titre,invalid cover URL (skip): covers/local.jpg\r\n"
            "4,,ISBN trop court,missing id13/title\r\n"
            "5,9782000000048,,missing id13/title\r\n");
  EXPECT_VALID_ONIX(xml());
}

TEST_F(Export, BareWorkbookWithoutConfigTakesEveryDefaultAndStaysValid) {
  auto result = run({catalogue({{{"id13", std::string("9782000000055")}, {"titre_norm", std::string("Seul")}}})});

  std::string raw = test_support::read_file(xml());
  // Compared on the raw bytes, because the parsed document no longer shows the declaration or the
  // indentation. A byte order mark before the declaration would fail this check.
  EXPECT_TRUE(raw.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) << raw.substr(0, 60);
  EXPECT_NE(raw.find("<ONIXMessage xmlns=\"http://ns.editeur.org/onix/3.0/reference\" release=\"3.0\">\n"
                     "  <Header>\n    <Sender>\n      <SenderName>Publisher</SenderName>"),
            std::string::npos)
      << raw;
  // Only its presence is tested, since the value changes from run to run.
  EXPECT_TRUE(pugi::xml_node(doc_.select_node("/ONIXMessage/Header/SentDateTime").node()));
  auto p = product("9782000000055");
  EXPECT_EQ(text(p, "DescriptiveDetail/ProductForm"), "BC");
  // A title without contributors must say so with NoContributor; simply leaving contributors out
  // is not the same statement.
  EXPECT_TRUE(p.select_node("DescriptiveDetail/NoContributor").node());
  EXPECT_TRUE(p.select_nodes("DescriptiveDetail/Contributor").empty());
  EXPECT_EQ(text(p, "DescriptiveDetail/Language/LanguageCode"), "fre");
  EXPECT_TRUE(p.select_nodes("DescriptiveDetail/Measure").empty());
  EXPECT_TRUE(p.select_nodes("DescriptiveDetail/Extent").empty());
  EXPECT_TRUE(p.select_node("CollateralDetail").node());
  EXPECT_TRUE(p.select_nodes("PublishingDetail/PublishingDate").empty());
  EXPECT_EQ(text(p, "PublishingDetail/Publisher/PublisherName"), "Publisher");
  EXPECT_EQ(text(p, "PublishingDetail/CountryOfPublication"), "FR");
  EXPECT_EQ(text(p, "ProductSupply/Market/Territory/CountriesIncluded"), "FR");
  EXPECT_EQ(text(p, "ProductSupply/SupplyDetail/ProductAvailability"), "20");
  EXPECT_EQ(text(p, "ProductSupply/SupplyDetail/UnpricedItemType"), "02");
  EXPECT_THAT(result.errors, ElementsAre(OnixReportEntry{0, "9782000000055", "Seul",
                                                         "WARN: missing/invalid price -> UnpricedItemType=02"}));
  EXPECT_VALID_ONIX(xml());
}

TEST_F(Export, ConfiguredNamesCodesAndUnpricedType) {
  // The key and value columns are found by their French headers, so the comment column between
  // them is ignored. Keys and values are trimmed, and a value of spaces only counts as not set,
  // which leaves the country at FR.
  run({
      XSheet{"CONFIG", {"Clé", "Commentaire", "Valeur"},
             {{std::string(" onix_publisher_name "), std::string("ignoré"), std::string("  Presses ZELQ ")},
              {std::string("onix_default_currency"), std::monostate{}, std::string("CHF")},
              {std::string("onix_default_unpriced_item_type"), std::monostate{}, std::string("01")},
              {std::string("onix_default_tax_rate_percent"), std::monostate{}, std::string("beaucoup")},
              {std::string("onix_country_of_publication"), std::monostate{}, std::string("   ")}}},
      catalogue({{{"id13", std::string("9782000000062")}, {"titre_norm", std::string("Prix")},
                  {"price", 18.0}},
                 {{"id13", std::string("9782000000079")}, {"titre_norm", std::string("Sans prix")},
                  {"price", std::string("0")}, {"prix_ttc", 12.0}}}),
  });
  auto priced = product("9782000000062");
  // The fallback runs one way: the publisher takes the sender's name when it has none, but a
  // configured publisher name leaves the sender at its default.
  EXPECT_EQ(text(doc_, "/ONIXMessage/Header/Sender/SenderName"), "Publisher");
  EXPECT_EQ(text(priced, "PublishingDetail/Publisher/PublisherName"), "Presses ZELQ");
  EXPECT_EQ(text(priced, "PublishingDetail/Imprint/ImprintName"), "Presses ZELQ");
  EXPECT_EQ(text(priced, "PublishingDetail/CountryOfPublication"), "FR");
  EXPECT_EQ(text(priced, "ProductSupply/SupplyDetail/Price/CurrencyCode"), "CHF");
  EXPECT_EQ(text(priced, "ProductSupply/SupplyDetail/Price/PriceAmount"), "18");
  EXPECT_TRUE(priced.select_nodes("ProductSupply/SupplyDetail/Price/Tax").empty());  // unreadable rate
  // A price of "0" counts as no price, and the 12.0 in prix_ttc is not used because the price cell
  // is filled. The configured type 01 replaces the default 02.
  EXPECT_EQ(text(product("9782000000079"), "ProductSupply/SupplyDetail/UnpricedItemType"), "01");
  EXPECT_VALID_ONIX(xml());
}

// Codes typed as numbers keep their code list's two digits; a book hidden from the site by its
// "Actif pour site" column is not offered to retailers either, unless active_onix says so.
TEST_F(Export, NumericCodesAndTheSitesActivityColumn) {
  run({
      XSheet{"CONFIG", {"Clé", "Valeur"},
             {{std::string("onix_default_price_type"), 4.0}, {std::string("onix_default_tax_type"), 1.0},
              {std::string("onix_default_tax_rate_percent"), 5.5}}},
      catalogue({{{"Actif pour site", std::string("non")}, {"id13", std::string("9782000000062")},
                  {"titre_norm", std::string("Caché")}, {"price", 18.0}},
                 {{"Actif pour site", std::string("non")}, {"active_onix", std::string("oui")},
                  {"id13", std::string("9782000000079")}, {"titre_norm", std::string("Libraires seulement")},
                  {"price", 12.0}},
                 {{"Actif pour site", std::string("oui")}, {"id13", std::string("9782000000093")},
                  {"titre_norm", std::string("Visible")}, {"price", 10.0}}}),
  });
  // The active_onix column exists in this sheet because the second row names it, but it is blank
  // for this row. A blank cell decides nothing, so "Actif pour site" applies and hides the book.
  EXPECT_TRUE(product("9782000000062").empty());
  auto shown = product("9782000000093");
  EXPECT_EQ(text(shown, "ProductSupply/SupplyDetail/Price/PriceType"), "04");
  EXPECT_EQ(text(shown, "ProductSupply/SupplyDetail/Price/Tax/TaxType"), "01");
  EXPECT_FALSE(product("9782000000079").empty());
  EXPECT_VALID_ONIX(xml());
}

TEST_F(Export, NothingExportableGivesNoProductAndSkipsInactiveRowsSilently) {
  auto result = run({catalogue({{{"id13", std::string("123")}, {"titre_norm", std::string("A")}},
                                {{"active_onix", 0.0}, {"id13", std::string("9782000000086")},
                                 {"titre_norm", std::string("B")}}})});
  // The schema does not accept a message with neither products nor a NoProduct element, so an
  // empty export has to state it.
  EXPECT_TRUE(doc_.select_node("/ONIXMessage/NoProduct").node());
  // The activity test comes before the ISBN and title checks, so the inactive row leaves no entry;
  // the row with ISBN "123" does.
  EXPECT_THAT(result.errors, ElementsAre(OnixReportEntry{0, "", "A", "missing id13/title"}));
  EXPECT_VALID_ONIX(xml());
}

TEST_F(Export, ARepeatedIsbnIsReportedOnce) {
  // Duplicates are compared after normalisation: "978-2-00-000009-3" becomes 9782000000093, the
  // ISBN of the first row. The first row is exported, and the report names the index and title of
  // the repeated one.
  auto result = run({catalogue({{{"id13", std::string("9782000000093")}, {"titre_norm", std::string("A")},
                                 {"price", 10.0}},
                                {{"id13", std::string("978-2-00-000009-3")}, {"titre_norm", std::string("A bis")},
                                 {"price", 10.0}}})});
  EXPECT_EQ(doc_.select_nodes("/ONIXMessage/Product").size(), 1u);
  EXPECT_THAT(result.errors, ElementsAre(OnixReportEntry{1, "9782000000093", "A bis", "duplicate id13 (skip)"}));
  EXPECT_VALID_ONIX(xml());
}

TEST_F(Export, UnreadableCatalogueAndUnwritableOutputReachTheCaller) {
  // The only sheet is called "Autre", so the default name "Master_Site" is not found, while
  // passing "Autre" later gets past the reading step to the output errors.
  write_workbook(workbook(), {catalogue({{{"id13", std::string("9782000000109")}}}, "Autre")});
  try {
    export_onix_from_excel(workbook(), xml());
    FAIL() << "a missing catalogue sheet must be reported";
  } catch (const OnixExportError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("« Master_Site »"));
  }
  // Reading comes before writing, so a workbook that cannot be read leaves no output file behind.
  EXPECT_FALSE(fs::exists(xml()));
  EXPECT_THROW(export_onix_from_excel(dir_ / "absent.xlsx", xml(), "Autre"), OnixExportError);

  // "fichier" is an ordinary file, so no path below it can be created. This fails whatever rights
  // the user running the tests has, unlike a read-only folder.
  test_support::write_file(dir_ / "fichier", "x");
  try {
    export_onix_from_excel(workbook(), dir_ / "fichier" / "onix.xml", "Autre");
    FAIL() << "an unwritable output must be reported";
  } catch (const OnixExportError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("Impossible d'écrire le fichier ONIX"));
  }
  try {
    // The XML path is usable here, so the error can only come from the report, and its message
    // must name the report and not the ONIX file.
    export_onix_from_excel(workbook(), xml(), "Autre", false, dir_ / "fichier" / "qa.csv");
    FAIL() << "an unwritable report must be reported";
  } catch (const OnixExportError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("rapport qualité ONIX"));
  }
}

TEST(OnixConfig, KeyAndValueColumnsByHeaderOrFirstTwo) {
  test_support::TempDir dir;
  auto path = dir / "config.xlsx";
  // Three layouts: value before key with the key header in capitals, headers that are not
  // recognised so that the first two columns serve as key and value, and a single column that
  // cannot form pairs.
  write_workbook(path, {XSheet{"CONFIG", {"Valeur", "KEY"}, {{std::string("v1"), std::string(" k1 ")},
                                                             {std::string("v2"), std::monostate{}},
                                                             {20.0, std::string("k3")}}},
                        XSheet{"Réglages", {"nom", "contenu"}, {{std::string("a"), std::string("b")}}},
                        XSheet{"Une", {"seule"}, {{std::string("colonne")}}}});
  auto config = read_config(path);
  // The row without a key is dropped, which leaves two of three. The size is checked before the
  // lookups because operator[] on a map inserts a missing key.
  EXPECT_EQ(config.size(), 2u);
  EXPECT_EQ(config["k1"], Cell::text("v1"));
  // Fatal on purpose: as_number is only meaningful once the cell is known to hold a number. The
  // value keeps its type and is not turned into text.
  ASSERT_TRUE(config["k3"].is_number());
  EXPECT_EQ(config["k3"].as_number(), 20.0);
  EXPECT_EQ(read_config(path, "Réglages"), (std::map<std::string, Cell>{{"a", Cell::text("b")}}));
  EXPECT_THAT(read_config(path, "Une"), IsEmpty());
  EXPECT_THAT(read_config(path, "Absente"), IsEmpty());
  EXPECT_THAT(read_config(dir / "absent.xlsx"), IsEmpty());
}

}  // namespace
}  // namespace fendril::export_onix_py
