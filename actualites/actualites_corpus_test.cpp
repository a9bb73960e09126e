// The store on real workbooks written by other programs: after adding, editing and deactivating
// news items, every zip entry but the ACTUS sheet and the styles part keeps its compressed bytes,
// the other sheets read as before, and openpyxl (an independent reader) reads the new cells.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "actualites/actualites_store.h"
#include "actualites/actus_sheet_fixture.h"
#include "tests/support/test_support.h"
#include "xlsx/workbook.h"

namespace actualites {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// A zip entry as it sits in the archive. Comparing compressed bytes is stricter than comparing
// content: a part that was inflated and compressed again would show up as changed even if its text
// were the same.
struct Entry {
  std::string name;
  std::string raw;  // compressed bytes as stored
  zip_uint32_t crc = 0;
  zip_uint16_t method = 0;
};

// Returns the entries in archive order, which the test relies on when it compares the lists before
// and after index by index.
std::vector<Entry> raw_entries(const fs::path& path) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) throw std::runtime_error("not a zip");
  std::vector<Entry> entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    // The raw string is sized to the compressed length up front, so that zip_fread can fill it in
    // place.
    Entry e{zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW), std::string(st.comp_size, '\0'), st.crc,
            st.comp_method};
    // ZIP_FL_COMPRESSED makes libzip hand over the stored bytes without inflating them; without it
    // the read would return the uncompressed data.
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED);
    if (st.comp_size) zip_fread(f, e.raw.data(), st.comp_size);
    zip_fclose(f);
    entries.push_back(std::move(e));
  }
  // Discarding closes the archive without writing anything back.
  zip_discard(z);
  return entries;
}

// Files whose cells name cell formats beyond the styles table: the formats appended for the news
// sheet then fill those indices, so only their values are compared.
const std::set<std::string> STYLES_OUT_OF_RANGE = {"cal_minimal_package.xlsx", "sjs_wtf_path.xlsx", "xlnt_large.xlsx"};

// Flattens the sheets other than ACTUS into comparable strings: a cell with row 2, column 3, text
// "x" and format "General" becomes "2:3 x [General]". A sheet without cells gets no key in the
// map, before and after alike.
std::map<std::string, std::vector<std::string>> other_sheets(const fs::path& path, bool with_formats = true) {
  auto wb = xlsx::Workbook::open(path);
  std::map<std::string, std::vector<std::string>> sheets;
  for (const auto& name : wb.sheet_names()) {
    if (name == "ACTUS") continue;
    for (const auto& c : wb.read_cells(name))
      sheets[name].push_back(std::to_string(c.row) + ":" + std::to_string(c.column) + " " + c.value.text_form() +
                             (with_formats ? " [" + c.number_format + "]" : ""));
  }
  return sheets;
}

// Two items that differ where the store could go wrong: row 2 has an active flag and no date, row
// 3 has a date stored as text and no flag cell. The test edits the first and deactivates the
// second, whose text date must survive.
const char* const EXISTING_ROWS =
    "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Ancienne</t></is></c><c r=\"B2\" t=\"inlineStr\"><is><t>corps</t>"
    "</is></c><c r=\"E2\"><v>1</v></c></row>"
    "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>Deuxième</t></is></c><c r=\"C3\" t=\"inlineStr\"><is><t>05/03/2026"
    "</t></is></c></row>";

// Prints, for each file, the ACTUS rows as openpyxl reads them: value, type and number format.
const char* const OPENPYXL_SCRIPT = R"(
import json, sys, datetime, openpyxl
out = {}
for path in sys.argv[1:]:
    ws = openpyxl.load_workbook(path)["ACTUS"]
    rows = []
    for row in ws.iter_rows(min_row=2, max_col=7):
        cells = []
        for c in row:
            v = c.value
            if isinstance(v, (datetime.datetime, datetime.date)):
                v = v.isoformat()
            cells.append([v, type(c.value).__name__, c.number_format])
        rows.append(cells)
    out[path] = rows
print(json.dumps(out))
)";

// Finds the line whose first field is the file name and splits its last field at the commas:
// "a.xlsx", a tab, then "charts,images" gives {charts, images}. A missing manifest or an unlisted
// file gives an empty set, which merely shortens the printed coverage.
std::set<std::string> manifest_feature(const fs::path& corpus, const std::string& file) {
  std::ifstream in(corpus / "MANIFEST.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(file + "\t")) continue;
    std::string features = line.substr(line.rfind('\t') + 1);
    std::set<std::string> out;
    std::stringstream ss(features);
    for (std::string f; std::getline(ss, f, ',');) out.insert(f);
    return out;
  }
  return {};
}

// Works on a copy of each workbook: adds the ACTUS sheet, takes a snapshot, edits through the
// store, takes another and compares. The openpyxl check runs once at the end, over all the copies
// that qualify.
TEST(StoreOnCorpus, ChangesOnlyTheNewsSheetAndStyles) {
  auto corpus = test_support::shared_path("xlsx-corpus");
  if (!corpus) GTEST_SKIP() << "FENDRIL_SHARED_DIR/xlsx-corpus absent";
  // Must outlive the loop, because the openpyxl run reads the edited copies from here.
  TempDir dir;
  std::vector<std::string> for_openpyxl;
  std::map<std::string, std::vector<std::string>> covered;  // feature -> files
  std::vector<std::string> not_workbooks, no_styles;
  for (const auto& entry : fs::directory_iterator(*corpus)) {
    std::string file = entry.path().filename().string();
    if (!file.ends_with(".xlsx") && !file.ends_with(".xlsm")) continue;
    SCOPED_TRACE(file);
    fs::path path = dir / file;
    fs::copy_file(entry.path(), path);
    // The copy takes over the permissions of its source, so a read-only corpus would otherwise
    // give copies that cannot be saved.
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    try {
      // Opened just to find out whether the file is a workbook. An exception of another type is
      // not caught and fails the test.
      xlsx::Workbook::open(path);
    } catch (const xlsx::WorkbookError&) {
      not_workbooks.push_back(file);  // encrypted, ODS or PowerPoint under an .xlsx name
      continue;
    }
    // The sheet goes in before the snapshot, so the differences found later come from the store
    // and not from the fixture.
    const std::string actus_part = testing::add_actus_sheet(path, EXISTING_ROWS);
    const auto before = raw_entries(path);
    // Part names are compared in normalised form, since the name the workbook gives and the name
    // in the zip may be spelled differently.
    std::string styles_part = xlsx::normalise_part_name(xlsx::Workbook::open(path).styles_part());
    bool had_styles = false;
    for (const auto& e : before) had_styles = had_styles || xlsx::normalise_part_name(e.name) == styles_part;
    const bool formats = !STYLES_OUT_OF_RANGE.count(file);
    const auto sheets_before = other_sheets(path, formats);

    {
      // The store lives in its own block and is gone before the file is read again. It saves three
      // times, so state left wrong by one save can show in the next.
      ActualitesStore store(path);
      Actu first{.title = "Salon du livre", .text = "Venez & voyez <nos> livres", .date = core::Date{2026, 12, 31},
                 .id13 = "9782000000001", .link = "https://salon.fr"};
      store.save_actu(first);
      store.save_workbook();
      Actu second{.title = "Brève"};
      store.save_actu(second);
      store.save_workbook();
      // The first item listed is sheet row 2. It keeps its row number, so saving it rewrites that
      // row instead of adding a fifth item.
      Actu old = store.list_actus().at(0);
      old.title = "Ancienne, revue";
      old.date = core::Date{2025, 1, 2};
      store.save_actu(old);
      // The argument is a sheet row, not a list index: row 3 is the second item, checked below as
      // actus[1].
      store.set_active(3, false);
      store.save_workbook();
    }

    const auto after = raw_entries(path);
    // One more entry is allowed only when the workbook had no styles part. The assertion also
    // keeps the indexing of `after` in the loop within bounds.
    ASSERT_EQ(after.size(), before.size() + (had_styles ? 0 : 1));
    std::set<std::string> changed;
    for (std::size_t i = 0; i < before.size(); ++i) {
      ASSERT_EQ(after[i].name, before[i].name);
      if (after[i].raw != before[i].raw || after[i].crc != before[i].crc || after[i].method != before[i].method)
        changed.insert(xlsx::normalise_part_name(after[i].name));
    }
    // The two parts the store may rewrite are taken out, so whatever is left in the set is an
    // unwanted change.
    changed.erase(actus_part);
    changed.erase(styles_part);
    if (!had_styles) {  // a styles part was added, and declared
      EXPECT_EQ(xlsx::normalise_part_name(after.back().name), "xl/styles.xml");
      // Adding a part means declaring its content type and its relationship, so these two entries
      // are excused in this case alone.
      changed.erase("[content_types].xml");
      changed.erase("xl/_rels/workbook.xml.rels");
      no_styles.push_back(file);
    }
    EXPECT_EQ(changed, std::set<std::string>{});
    EXPECT_EQ(other_sheets(path, formats), sheets_before);

    // A new store reads the file again, so these checks see what was saved and not what the first
    // store held in memory.
    auto actus = ActualitesStore(path).list_actus();
    ASSERT_EQ(actus.size(), 4u);
    EXPECT_EQ(actus[0].title, "Ancienne, revue");
    EXPECT_EQ(actus[0].date, (core::Date{2025, 1, 2}));
    EXPECT_FALSE(actus[1].is_active);
    EXPECT_EQ(actus[2].text, "Venez & voyez <nos> livres");
    EXPECT_EQ(actus[2].id13, "9782000000001");
    EXPECT_EQ(actus[3].title, "Brève");

    for (const auto& feature : manifest_feature(*corpus, file))
      for (const char* wanted : {"charts", "pivotTables", "images", "comments", "vbaProject.bin", "strict-ooxml",
                                 "dataValidations", "tables"})
        if (feature == wanted) covered[feature].push_back(file);
    // With exceptions turned off, malformed JSON comes back as a discarded value. Files whose
    // reference is discarded, or holds "error" or "note", are left out of the openpyxl run.
    nlohmann::json reference = nlohmann::json::parse(
        test_support::read_file(*corpus / "reference" / (file + ".json")), nullptr, false);
    if (!reference.is_discarded() && !reference.contains("error") && !reference.contains("note"))
      for_openpyxl.push_back(path.string());
  }
  for (const auto& [feature, files] : covered) {
    std::cout << feature << ":";
    for (const auto& f : files) std::cout << " " << f;
    std::cout << "\n";
  }
  std::cout << "styles part added:";
  for (const auto& f : no_styles) std::cout << " " << f;
  std::cout << "\nnot workbooks:";
  for (const auto& f : not_workbooks) std::cout << " " << f;
  std::cout << "\n";
  // Keeps the last check from passing on next to nothing: at least 51 workbooks must have come
  // this far.
  ASSERT_GT(for_openpyxl.size(), 50u);

  // openpyxl reads the rows as the site generator expects them.
  std::string script = (dir / "read_actus.py").string();
  test_support::write_file(script, OPENPYXL_SCRIPT);
  // One Python run reads all the files. The single quotes keep a path with spaces as one argument.
  std::string command = std::string(OPENPYXL_PYTHON) + " " + script;
  for (const auto& p : for_openpyxl) command += " '" + p + "'";
  command += " > " + (dir / "openpyxl.json").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto read = nlohmann::json::parse(test_support::read_file(dir / "openpyxl.json"));
  // Values and types of every cell; number formats of the cells the store formats (the others keep
  // the workbook's own default format, whatever its spelling).
  const nlohmann::json expected = nlohmann::json::parse(R"([
    [["Ancienne, revue","str"],["corps","str"],["2025-01-02T00:00:00","datetime","DD/MM/YYYY"],[null,"NoneType"],
     [1,"int"],[null,"NoneType","@"],[null,"NoneType"]],
    [["Deuxième","str"],[null,"NoneType"],["05/03/2026","str"],[null,"NoneType"],[0,"int"],[null,"NoneType"],
     [null,"NoneType"]],
    [["Salon du livre","str"],["Venez & voyez <nos> livres","str"],["2026-12-31T00:00:00","datetime","DD/MM/YYYY"],
     [null,"NoneType"],[1,"int"],["9782000000001","str","@"],["https://salon.fr","str"]],
    [["Brève","str"],[null,"NoneType"],[null,"NoneType"],[null,"NoneType"],[1,"int"],[null,"NoneType","@"],
     [null,"NoneType"]]
  ])");
  for (const auto& p : for_openpyxl) {
    nlohmann::json got = read[p];
    ASSERT_EQ(got.size(), expected.size()) << p;
    // An expected cell with two elements has no number format to check, so the third element read
    // is dropped: [1,"int","General"] becomes [1,"int"]. The size check comes first because
    // indexing past the end of a JSON array would add nulls to it.
    for (std::size_t r = 0; r < expected.size(); ++r)
      for (std::size_t c = 0; c < expected[r].size(); ++c)
        if (expected[r][c].size() == 2) got[r][c].erase(2);
    EXPECT_EQ(got, expected) << p;
  }
}

}  // namespace
}  // namespace actualites
