/*
 * Tests the reader on real files: each test writes a workbook into a temporary folder, edits its
 * stored XML where needed, and opens it through Workbook. The writer is closed inside its own
 * block, because the file must be complete before it is patched or read. libxlsxwriter counts rows
 * and columns from 0 and the reader from 1, so a value written at (0, 1) is looked up at (1, 2).
 */
#include "xlsx/workbook.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/test_support.h"
#include "xlsx/test_workbooks.h"

namespace xlsx {
namespace {

using core::Cell;
using core::DateTime;
using testing::XlsxWriter;
using test_support::TempDir;

// Returns a pointer into the caller's vector, so the vector must outlive it; null when the sheet
// gave no such cell.
const RawCell* cell_at(const std::vector<RawCell>& cells, std::size_t row, std::size_t column) {
  for (const auto& c : cells)
    if (c.row == row && c.column == column) return &c;
  return nullptr;
}

// A missing cell becomes a default Cell, so a wrong position shows up as a failed comparison
// rather than a null dereference.
Cell value_at(const std::vector<RawCell>& cells, std::size_t row, std::size_t column) {
  const RawCell* c = cell_at(cells, row, column);
  return c ? c->value : Cell();
}

// The parameter is passed on as XlsxWriter's inline_strings.
class ValuesTest : public ::testing::TestWithParam<bool> {};

// The same values through the shared string table and as inline strings.
TEST_P(ValuesTest, TypedValues) {
  TempDir dir;
  auto path = dir / "values.xlsx";
  {
    XlsxWriter w(path, GetParam());
    auto* ws = w.sheet("Données");
    worksheet_write_string(ws, 0, 0, "Élise — 東京 & <co>", nullptr);
    worksheet_write_number(ws, 0, 1, 42, nullptr);
    worksheet_write_number(ws, 0, 2, 12.5, nullptr);
    worksheet_write_number(ws, 0, 3, -3, nullptr);
    worksheet_write_number(ws, 0, 4, 1e16, nullptr);
    worksheet_write_boolean(ws, 0, 5, 1, nullptr);
    worksheet_write_boolean(ws, 0, 6, 0, nullptr);
    // The last argument is the result stored beside the formula. The reader returns that result,
    // here 42 / 2 = 21, and does not calculate.
    worksheet_write_formula_num(ws, 0, 7, "=B1/2", nullptr, 21);
    worksheet_write_formula_str(ws, 0, 8, "=\"A\"&\"B\"", nullptr, "AB");
    // Outer spaces are part of the text and must come back untrimmed.
    worksheet_write_string(ws, 0, 9, "  espaces  ", nullptr);
    worksheet_write_string(ws, 0, 10, "ABC_x000D_DEF", nullptr);
    w.close();
  }
  auto wb = Workbook::open(path);
  auto cells = wb.read_cells("Données");
  EXPECT_EQ(value_at(cells, 1, 1), Cell::text("Élise — 東京 & <co>"));
  EXPECT_EQ(value_at(cells, 1, 2), Cell::integer(42));
  EXPECT_EQ(value_at(cells, 1, 3), Cell::floating(12.5));
  EXPECT_EQ(value_at(cells, 1, 4), Cell::integer(-3));
  // Compared by text form, so the test does not say whether so large a number is held as an
  // integer or a float.
  EXPECT_EQ(value_at(cells, 1, 5).text_form(), "1e+16");
  EXPECT_EQ(value_at(cells, 1, 6), Cell::boolean(true));
  EXPECT_EQ(value_at(cells, 1, 7), Cell::boolean(false));
  EXPECT_EQ(value_at(cells, 1, 8), Cell::integer(21));
  EXPECT_EQ(value_at(cells, 1, 9), Cell::text("AB"));
  EXPECT_EQ(value_at(cells, 1, 10), Cell::text("  espaces  "));
  // Kept as stored: the escape is not decoded.
  EXPECT_EQ(value_at(cells, 1, 11), Cell::text("ABC_x000D_DEF"));
  // One cell for each of the 11 writes, so the reader has not invented or dropped one.
  EXPECT_EQ(cells.size(), 11u);
}

// Bool() runs the test twice, with false for the shared table and true for inline strings.
INSTANTIATE_TEST_SUITE_P(SharedAndInline, ValuesTest, ::testing::Bool());

TEST(Workbook, DatesFromNumberFormats) {
  TempDir dir;
  auto path = dir / "dates.xlsx";
  struct Case {
    int builtin;  // 0: use code
    const char* code;
    double serial;
    Cell expected;
  };
  // Serials count days from 1899-12-30 and the fraction is the time: 45292 is 2024-01-01, .25 is
  // 06:00 and .75 is 18:00. The last three must stay numbers: quoted text, a colour such as [Red],
  // despite its d, and a currency sign do not make a date format.
  const Case cases[] = {
      {14, "", 45000, Cell::datetime({2023, 3, 15, 0, 0, 0})},
      {22, "", 45000.75, Cell::datetime({2023, 3, 15, 18, 0, 0})},
      {0, "dd/mm/yyyy", 45292, Cell::datetime({2024, 1, 1, 0, 0, 0})},
      {0, "[$-40C]d mmmm yyyy", 45292.25, Cell::datetime({2024, 1, 1, 6, 0, 0})},
      {0, "hh:mm:ss", 0.5, Cell::datetime({1899, 12, 30, 12, 0, 0})},
      {0, "\"jour \"0", 45292, Cell::integer(45292)},
      {0, "[Red]0.00", 45292.5, Cell::floating(45292.5)},
      {0, "#,##0.00 \"€\"", 19.9, Cell::floating(19.9)},
  };
  {
    XlsxWriter w(path);
    auto* ws = w.sheet("Dates");
    int row = 0;
    // Case i goes to row i of column A, so the cells come back in the order of the table and can
    // be compared by index.
    for (const auto& c : cases)
      worksheet_write_number(ws, row++, 0, c.serial, c.builtin ? w.builtin_format(c.builtin) : w.number_format(c.code));
    w.close();
  }
  // A conditional format's own number format reuses id 164 ("dd/mm/yyyy" here): it must not count.
  testing::patch_zip_entry(path, "xl/styles.xml", "<dxfs count=\"0\"/>",
                           "<dxfs count=\"1\"><dxf><numFmt numFmtId=\"164\" formatCode=\"0.00\"/></dxf></dxfs>");
  auto cells = Workbook::open(path).read_cells("Dates");
  // An assertion, not an expectation: the loop below indexes `cases` by cell number and needs
  // equal lengths.
  ASSERT_EQ(cells.size(), std::size(cases));
  for (std::size_t i = 0; i < cells.size(); ++i)
    EXPECT_EQ(cells[i].value, cases[i].expected) << cases[i].code << " -> " << cells[i].value.text_form();
  // Index 2 is the first case with its own code, hence the one given id 164; the code must be the
  // cell format's, not "0.00".
  EXPECT_EQ(cells[2].number_format, "dd/mm/yyyy");
}

TEST(Workbook, Date1904SystemAndIsoCells) {
  TempDir dir;
  auto path = dir / "1904.xlsx";
  {
    XlsxWriter w(path);
    auto* ws = w.sheet("S");
    // Serial 0 is the epoch itself, so it shows directly which date system is in use.
    worksheet_write_number(ws, 0, 0, 0, w.builtin_format(14));
    // In the 1900 system the same serial would read as 2018-12-31 12:00, 1462 days earlier.
    worksheet_write_number(ws, 1, 0, 43465.5, w.number_format("yyyy-mm-dd hh:mm"));
    // Written without a number format, so after the patch below only t="d" can make this cell a
    // date.
    worksheet_write_number(ws, 2, 0, 7, nullptr);
    w.close();
  }
  // libxlsxwriter 1.1.4 cannot write either, so the stored parts are edited.
  testing::patch_zip_entry(path, "xl/workbook.xml", "<workbookPr ", "<workbookPr date1904=\"1\" ");
  testing::patch_zip_entry(path, "xl/worksheets/sheet1.xml", "<c r=\"A3\"><v>7</v>",
                           "<c r=\"A3\" t=\"d\"><v>2009-08-31</v>");
  auto wb = Workbook::open(path);
  EXPECT_TRUE(wb.date1904());
  auto cells = wb.read_cells("S");
  EXPECT_EQ(value_at(cells, 1, 1), Cell::datetime({1904, 1, 1, 0, 0, 0}));
  EXPECT_EQ(value_at(cells, 2, 1), Cell::datetime({2023, 1, 1, 12, 0, 0}));  // 43465.5 days after 1904-01-01
  EXPECT_EQ(value_at(cells, 3, 1), Cell::datetime({2009, 8, 31, 0, 0, 0}));
}

TEST(Workbook, RichPhoneticAndErrorCells) {
  TempDir dir;
  auto path = dir / "rich.xlsx";
  {
    XlsxWriter w(path);
    auto* ws = w.sheet("S");
    lxw_rich_string_tuple a{nullptr, (char*)"Le "}, b{w.bold(), (char*)"gras"}, c{nullptr, (char*)" texte"};
    // libxlsxwriter finds the end of the runs by the null pointer, so it must stay last. A run
    // with a null format is plain text.
    lxw_rich_string_tuple* runs[] = {&a, &b, &c, nullptr};
    worksheet_write_rich_string(ws, 0, 0, runs, nullptr);
    worksheet_write_string(ws, 1, 0, "東京", nullptr);
    // A formula with a string result is stored as t="str". The patch below turns both of these
    // cells into error cells; the shared strings use t="s" and are not touched.
    worksheet_write_formula_str(ws, 2, 0, "=NA()", nullptr, "#N/A");
    worksheet_write_formula_str(ws, 3, 0, "=1/0", nullptr, "#DIV/0!");
    w.close();
  }
  // Adds a phonetic reading to the string, which must not be joined to the cell's text.
  testing::patch_zip_entry(path, "xl/sharedStrings.xml", "<t>東京</t>",
                           "<t>東京</t><rPh sb=\"0\" eb=\"2\"><t>とうきょう</t></rPh>");
  testing::patch_zip_entry(path, "xl/worksheets/sheet1.xml", "t=\"str\"", "t=\"e\"");
  auto cells = Workbook::open(path).read_cells("S");
  EXPECT_EQ(value_at(cells, 1, 1), Cell::text("Le gras texte"));
  EXPECT_EQ(value_at(cells, 2, 1), Cell::text("東京"));
  // The value alone cannot tell one error from another; the code is found in `error`.
  EXPECT_EQ(value_at(cells, 3, 1), Cell::missing_number());
  EXPECT_EQ(cell_at(cells, 3, 1)->error, "#N/A");
  EXPECT_EQ(cell_at(cells, 4, 1)->error, "#DIV/0!");
}

TEST(Workbook, SheetNamesInOrderWithoutChartSheets) {
  TempDir dir;
  auto path = dir / "names.xlsx";
  {
    XlsxWriter w(path);
    w.sheet("CATALOGUE");
    // The accents, the non-Latin names and the & and < of the last sheet check that names survive
    // XML escaping and UTF-8.
    auto* data = w.sheet("Numéros spéciaux");
    worksheet_write_number(data, 0, 0, 1, nullptr);
    w.sheet("ΑΒΓ 東京");
    // XlsxWriter has no wrapper for charts, so the raw workbook is used.
    lxw_chart* chart = workbook_add_chart(w.raw(), LXW_CHART_COLUMN);
    lxw_chart_series* series = chart_add_series(chart, nullptr, "='Numéros spéciaux'!$A$1:$A$1");
    (void)series;
    // Created before the last worksheet, so the test also shows that skipping a chart sheet does
    // not lose the sheet after it.
    lxw_chartsheet* cs = workbook_add_chartsheet(w.raw(), "Graphique");
    chartsheet_set_chart(cs, chart);
    w.sheet("R&D <2024>");
    w.close();
  }
  auto wb = Workbook::open(path);
  EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"CATALOGUE", "Numéros spéciaux", "ΑΒΓ 東京", "R&D <2024>"}));
  EXPECT_TRUE(wb.has_sheet("R&D <2024>"));
  EXPECT_FALSE(wb.has_sheet("Graphique"));
  EXPECT_FALSE(wb.date1904());
  // A sheet without cells gives a table without columns, not an error.
  EXPECT_TRUE(wb.read_sheet("CATALOGUE").columns().empty());
}

TEST(Workbook, TableFromSparseSheet) {
  TempDir dir;
  auto path = dir / "sparse.xlsx";
  {
    XlsxWriter w(path);
    auto* ws = w.sheet("S");
    // The empty string in B is not written at all, while the two spaces in F are written as a real
    // text cell.
    const char* header[] = {"Titre", "", "Titre", " Titre ", "Prix", "  "};
    for (int c = 0; c < 6; ++c)
      if (*header[c]) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), header[c], nullptr);
    // A numeric header: the column is named by its text form, "2024". In G, it is also the last
    // header, so it sets the table's width.
    worksheet_write_number(ws, 0, 6, 2024, nullptr);
    worksheet_write_string(ws, 1, 0, "a", nullptr);
    worksheet_write_number(ws, 1, 4, 9.5, nullptr);
    worksheet_write_string(ws, 3, 1, "b", nullptr);  // row 3 stays blank
    // Column J lies beyond G, so this value has no header and stays out of the table.
    worksheet_write_string(ws, 3, 9, "no header", nullptr);
    worksheet_write_blank(ws, 6, 0, w.bold());       // style only: not a row
    // The last cell Excel allows, XFD1048576. A table sized by the sheet's extent would need
    // 1,048,576 rows of 16,384 columns.
    worksheet_write_string(ws, 1048575, 16383, "stray", nullptr);
    w.close();
  }
  auto wb = Workbook::open(path);
  auto table = wb.read_sheet("S");
  // A blank header over data keeps its column; a blank header over nothing ("  " in F) does not.
  EXPECT_EQ(table.columns(), (std::vector<std::string>{"Titre", "\x01" "col2", "Titre\x01" "1", " Titre \x01" "2",
                                                       "Prix", "2024"}));
  // Blank rows are not rows; each row tells the sheet row it came from.
  ASSERT_EQ(table.row_count(), 2u);
  EXPECT_EQ(table.header_sheet_row(), 1u);
  EXPECT_EQ(table.sheet_row(0), 2u);
  // The second table row comes from index 3 in the writer, sheet row 4; the blank sheet row 3 is
  // not counted.
  EXPECT_EQ(table.sheet_row(1), 4u);
  EXPECT_EQ(table.at(0, "Titre"), Cell::text("a"));
  EXPECT_EQ(table.at(0, "Prix"), Cell::floating(9.5));
  // Column 1 is B, which has no cell in this row.
  EXPECT_TRUE(table.at(0, 1).is_absent());
  EXPECT_EQ(table.at(1, 1), Cell::text("b"));
  EXPECT_TRUE(table.at(1, "Titre").is_absent());
  // The stray cell is one cell in read_cells and nothing in the table.
  auto cells = wb.read_cells("S");
  EXPECT_EQ(value_at(cells, 1048576, 16384), Cell::text("stray"));
  // Six header cells, counting the two spaces in F, plus "a", 9.5, "b", "no header" and "stray"
  // make 11. The styled blank is not among them.
  EXPECT_EQ(cells.size(), 11u);
}

TEST(Workbook, RowLimit) {
  TempDir dir;
  auto path = dir / "limit.xlsx";
  {
    // Inline strings mean constant memory, so the loop below must write its rows in ascending
    // order.
    XlsxWriter w(path, true);
    auto* ws = w.sheet("S");
    worksheet_write_string(ws, 0, 0, "n", nullptr);
    // Enough rows that reading stops while the part is still being inflated ahead.
    for (int r = 1; r <= 40000; ++r) worksheet_write_number(ws, static_cast<lxw_row_t>(r), 0, r, nullptr);
    w.close();
  }
  auto wb = Workbook::open(path);
  EXPECT_EQ(wb.read_sheet("S").row_count(), 40000u);
  auto three = wb.read_sheet("S", 3);
  ASSERT_EQ(three.row_count(), 3u);
  // The writer puts the value r in row index r, so the third data row, sheet row 4, holds 3.
  EXPECT_EQ(three.at(2, "n"), Cell::integer(3));
  // A limit of 0 still reads the header, which gives a table with columns but no rows.
  auto none = wb.read_sheet("S", 0);
  EXPECT_EQ(none.columns(), std::vector<std::string>{"n"});
  EXPECT_EQ(none.row_count(), 0u);
}

// Cells and rows without references, a strict-namespace package and absolute relationship targets.
TEST(Workbook, PackageVariants) {
  TempDir dir;
  auto path = dir / "variants.xlsm";
  {
    XlsxWriter w(path);
    auto* ws = w.sheet("S");
    worksheet_write_string(ws, 0, 0, "h1", nullptr);
    worksheet_write_string(ws, 0, 1, "h2", nullptr);
    // Row index 2 is sheet row 3. Row 2 does not exist, and row 3 keeps its number in the file.
    worksheet_write_number(ws, 2, 1, 5, nullptr);
    worksheet_write_number(ws, 2, 2, 6, nullptr);
    w.close();
  }
  const std::string sheet = "xl/worksheets/sheet1.xml";
  // Without references, the first row must count as row 1 and its two cells as columns A and B.
  testing::patch_zip_entry(path, sheet, "<row r=\"1\"", "<row");
  testing::patch_zip_entry(path, sheet, " r=\"A1\"", "");
  testing::patch_zip_entry(path, sheet, " r=\"B1\"", "");
  // Only this cell loses its reference, so its column must come from the cell before it: B is 2,
  // so this is 3.
  testing::patch_zip_entry(path, sheet, " r=\"C3\"", "");  // follows B3
  for (const char* part : {"xl/workbook.xml", "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"}) {
    testing::patch_zip_entry(path, part, "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
                             "http://purl.oclc.org/ooxml/spreadsheetml/main");
  }
  // The namespace behind the r: prefix, which qualifies the id joining each sheet to its
  // relationship.
  testing::patch_zip_entry(path, "xl/workbook.xml", "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                           "http://purl.oclc.org/ooxml/officeDocument/relationships");
  // The slash that ends both patterns limits the patch to relationship types; the last segment,
  // such as "worksheet", stays.
  for (const char* rels : {"_rels/.rels", "xl/_rels/workbook.xml.rels"})
    testing::patch_zip_entry(path, rels, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/",
                             "http://purl.oclc.org/ooxml/officeDocument/relationships/");
  // Targets are URIs, so the space is written as %20, while the zip entry renamed below has a real
  // space. The reader must decode one to find the other.
  testing::patch_zip_entry(path, "xl/_rels/workbook.xml.rels", "Target=\"worksheets/sheet1.xml",
                           "Target=\"/xl/worksheets/feuille%201.xml");
  testing::rename_zip_entry(path, "xl/worksheets/sheet1.xml", "xl/worksheets/feuille 1.xml");
  // The leading slash and the dot segments must resolve to plain xl/workbook.xml.
  testing::patch_zip_entry(path, "_rels/.rels", "Target=\"xl/workbook.xml\"", "Target=\"/xl/../xl/./workbook.xml\"");

  auto wb = Workbook::open(path);
  ASSERT_EQ(wb.sheet_names(), std::vector<std::string>{"S"});
  auto cells = wb.read_cells("S");
  EXPECT_EQ(value_at(cells, 1, 1), Cell::text("h1"));
  EXPECT_EQ(value_at(cells, 1, 2), Cell::text("h2"));
  EXPECT_EQ(value_at(cells, 3, 2), Cell::integer(5));
  EXPECT_EQ(value_at(cells, 3, 3), Cell::integer(6));
}

std::string write_bytes(const TempDir& dir, const std::string& name, const std::string& bytes) {
  test_support::write_file(dir / name, bytes);
  return (dir / name).string();
}

// Builds just enough of an OLE2 file to be recognised, not a valid container: 8 signature bytes
// and 504 zeros make a 512-byte header, then comes the stream name.
std::string ole2(const std::string& stream_name) {
  std::string bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  bytes += std::string(504, '\0');
  // Stream names are UTF-16LE, so each ASCII character is followed by a zero byte.
  for (char c : stream_name) bytes += std::string{c, '\0'};
  return bytes + std::string(1024, '\0');
}

// Excel's own limit is a valid cell: 32 767 characters, counted as characters, not bytes.
TEST(Workbook, TextAtExcelsCellLimitIsRead) {
  TempDir dir;
  auto path = dir / "limite.xlsx";
  std::string longest;
  // "é" takes two bytes in UTF-8, so this text is 65,534 bytes long and a limit counted in bytes
  // would refuse it.
  for (int i = 0; i < 32767; ++i) longest += "é";
  {
    XlsxWriter w(path);
    auto* ws = w.sheet("S");
    worksheet_write_string(ws, 0, 0, "Texte", nullptr);
    worksheet_write_string(ws, 1, 0, "x", nullptr);
    w.close();
  }
  testing::patch_zip_entry(path, "xl/sharedStrings.xml", "<t>x</t>", "<t>" + longest + "</t>");
  EXPECT_EQ(Workbook::open(path).read_sheet("S").at(0, "Texte"), Cell::text(longest));
}

// A sheet the workbook lists without a part (a veryHidden code sheet, r:id="") has no cells: it is left out
// and the other sheets are read, as Excel does.
TEST(Workbook, SheetWithoutAPartIsLeftOut) {
  TempDir dir;
  auto path = dir / "macros.xlsm";
  {
    XlsxWriter w(path);
    worksheet_write_string(w.sheet("CATALOGUE"), 0, 0, "Titre", nullptr);
    worksheet_write_string(w.sheet("CONFIG"), 0, 0, "key", nullptr);
    w.close();
  }
  // Two ways to lack a part: an empty id on a hidden sheet, and rId99, for which the package has
  // no relationship, on a visible one.
  testing::patch_zip_entry(path, "xl/workbook.xml", "</sheets>",
                           "<sheet name=\"Module1\" sheetId=\"9\" state=\"veryHidden\" r:id=\"\"/>"
                           "<sheet name=\"Ancienne\" sheetId=\"10\" r:id=\"rId99\"/></sheets>");
  auto wb = Workbook::open(path);
  EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"CATALOGUE", "CONFIG"}));
  EXPECT_FALSE(wb.has_sheet("Module1"));
  EXPECT_EQ(wb.read_sheet("CONFIG").columns(), std::vector<std::string>{"key"});
}

TEST(Workbook, ClearErrorsNamingTheFile) {
  TempDir dir;
  // The intact workbook from which the damaged ones are copied, each with one change. It also
  // serves for the missing sheet name.
  auto good = dir / "bon.xlsx";
  {
    XlsxWriter w(good);
    worksheet_write_string(w.sheet("S"), 0, 0, "x", nullptr);
    w.close();
  }
  auto damaged = dir / "abime.xlsx";
  std::filesystem::copy_file(good, damaged);
  // The XML breaks off inside a start tag.
  testing::write_zip_entry(damaged, "xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c");
  auto bad_index = dir / "index.xlsx";
  std::filesystem::copy_file(good, bad_index);
  // The workbook holds a single shared string, so index 0 is valid and 7 points past the table.
  testing::patch_zip_entry(bad_index, "xl/worksheets/sheet1.xml", "<v>0</v>", "<v>7</v>");
  auto bad_encoding = dir / "encodage.xlsx";
  std::filesystem::copy_file(good, bad_encoding);
  // In the declared encoding 0x82 opens a two-byte character that 0xFF cannot complete.
  testing::write_zip_entry(bad_encoding, "xl/worksheets/sheet1.xml",
                           "<?xml version=\"1.0\" encoding=\"SHIFT_JIS\"?><worksheet><sheetData>\x82\xff\xfe\x80"
                           "</sheetData></worksheet>");
  // Past Excel's cell limit, in a shared string and in an inline one; and a zip bomb of small strings.
  auto overlong_shared = dir / "long.xlsx";
  std::filesystem::copy_file(good, overlong_shared);
  // One character more than the limit of 32,767.
  testing::patch_zip_entry(overlong_shared, "xl/sharedStrings.xml", "<t>x</t>", "<t>" + std::string(32768, 'a') + "</t>");
  auto overlong_inline = dir / "long-inline.xlsx";
  std::filesystem::copy_file(good, overlong_inline);
  // Each <t> is within the limit with 20,000 characters, but the cell's joined text has 40,000:
  // the limit must apply to the sum.
  testing::write_zip_entry(overlong_inline, "xl/worksheets/sheet1.xml",
                           "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                               std::string(20000, 'b') + "</t><t>" + std::string(20000, 'c') +
                               "</t></is></c></row></sheetData></worksheet>");
  auto bomb = dir / "bombe.xlsx";
  std::filesystem::copy_file(good, bomb);
  {
    std::string item = "<si><t>a</t></si>", block;
    for (int i = 0; i < 4096; ++i) block += item;
    std::string strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>x</t></si>";
    // An item is 17 bytes and a block 4096 × 17 = 69,632. The loop ends less than one block past
    // 20 MiB, so 24 MiB avoids reallocation. Such repetitive text compresses very well, and its
    // one-character strings stay clear of the cell limit.
    strings.reserve(24u * 1024 * 1024);
    while (strings.size() < 20u * 1024 * 1024) strings += block;
    testing::write_zip_entry(bomb, "xl/sharedStrings.xml", strings + "</sst>");
  }
  auto no_content_types = dir / "paquet.xlsx";
  std::filesystem::copy_file(good, no_content_types);
  // Still a zip with a workbook part inside, but without the content types under their required
  // name.
  testing::rename_zip_entry(no_content_types, "[Content_Types].xml", "types.xml");

  using R = WorkbookError::Reason;
  struct Case {
    std::string path;
    R reason;
    // A fragment of the French message expected by the test, not the whole text.
    const char* says;
    std::string sheet;  // read after opening when set
  };
  // An empty sheet name means that open() itself must throw. With a name, open() must succeed and
  // read_sheet() must throw.
  const Case cases[] = {
      {(dir / "absent.xlsx").string(), R::CannotOpen, "Impossible d'ouvrir", ""},
      {write_bytes(dir, "texte.xlsx", "Titre;Prix\nA;1\n"), R::NotAWorkbook, "pas une archive zip", ""},
      {no_content_types.string(), R::NotAWorkbook, "[Content_Types].xml", ""},
      {write_bytes(dir, "ancien.xlsx", ole2("Workbook")), R::LegacyXls, "enregistrez-le au format .xlsx", ""},
      {write_bytes(dir, "secret.xlsx", ole2("EncryptedPackage")), R::Encrypted, "mot de passe", ""},
      {damaged.string(), R::DamagedPart, "xl/worksheets/sheet1.xml", "S"},
      {bad_index.string(), R::DamagedPart, "chaîne partagée", "S"},
      {bad_encoding.string(), R::DamagedPart, "xl/worksheets/sheet1.xml", "S"},
      {good.string(), R::NoSuchSheet, "« CATALOGUE » n'existe pas", "CATALOGUE"},
      {overlong_shared.string(), R::DamagedPart, "est endommagé : la partie « xl/sharedStrings.xml » est illisible "
                                                 "(un texte de cellule dépasse la limite d'Excel de 32 767 caractères)", "S"},
      {overlong_inline.string(), R::DamagedPart, "dépasse la limite d'Excel de 32 767 caractères", "S"},
      {bomb.string(), R::DamagedPart, "xl/sharedStrings.xml » est illisible (elle se décompresse à plus de 200 fois", "S"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();  // libxml2's own reports must not reach the terminal
    try {
      auto wb = Workbook::open(c.path);
      ASSERT_FALSE(c.sheet.empty()) << c.path << " opened";
      // Shared strings are loaded at the first sheet read, so damage to that part appears here and
      // not in open().
      wb.read_sheet(c.sheet);
      // Reached only when neither call threw; another exception type would leave the loop and fail
      // the test.
      ADD_FAILURE() << c.path << " read without error";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(e.reason(), c.reason) << c.path << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      // Checks the rule that each error names its file, by the file name without the folder.
      EXPECT_NE(std::string(e.what()).find(std::filesystem::path(c.path).filename().string()), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.path;
  }
}

}  // namespace
}  // namespace xlsx
