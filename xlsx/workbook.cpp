/*
 * Opens an .xlsx package and streams the cells of its sheets. open() follows relationships to the
 * workbook part, parses the sheet list and date system, and resolves each declared sheet to a
 * part, without reading cells. Cell reads go through Impl::read, which loads shared strings and
 * styles on first use and passes each cell to a sink whose result says whether to go on.
 * visit_cells forwards the cells, read_cells collects them, and read_sheet turns them into a table
 * with named columns.
 */
#include "xlsx/workbook.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/unicode.h"
#include "xlsx/package.h"
#include "xlsx/shared_strings.h"
#include "xlsx/sheet_reader.h"
#include "xlsx/styles.h"
#include "xlsx/xml_sax.h"

namespace xlsx {

namespace {

struct SheetEntry {
  std::string name;
  std::string part;
};

struct DeclaredSheet {
  std::string name, relationship_id;
};

// Collects what open() needs in one pass. `root` keeps the first element's name, by which open()
// rejects a main part of another kind, such as a Word document.
class WorkbookPartHandler : public XmlHandler {
 public:
  std::string root;
  bool date1904 = false;
  std::vector<DeclaredSheet> sheets;

  void start(XmlName local, const XmlAttributes& a) override {
    if (root.empty()) root = local.str();
    if (local == "workbookPr") {
      // Extension elements share the local name; only one that carries the flag counts.
      if (auto v = a.get("date1904")) date1904 = *v == "1" || *v == "true";
    } else if (local == "sheets") {
      // Elements are matched by local name alone, so `sheet` counts only between the start and end
      // of `sheets`.
      in_sheets_ = true;
    } else if (local == "sheet" && in_sheets_) {
      // A missing id is stored as an empty string; open() leaves the sheet out when no
      // relationship has that id.
      sheets.push_back({a.get_text("name").value_or(""), std::string(a.get_qualified("id").value_or(""))});
    }
  }
  void end(XmlName local) override {
    if (local == "sheets") in_sheets_ = false;
  }
  void text(std::string_view) override {}

 private:
  bool in_sheets_ = false;
};

std::string not_a_workbook(const std::filesystem::path& path, std::string_view why) {
  return fmt::format("Le fichier « {} » n'est pas un classeur Excel .xlsx : {}.", path.string(), why);
}

// Header names: the text form of each header cell, for the columns kept. An empty (or blank) header cell is
// named "\x01col<N>" (N the 1-based column number) and the k-th repeat of a name gets "\x01<k>" appended
// ("Titre", "Titre\x01" "1"). U+0001 cannot occur in workbook text (XML forbids it), so such a name
// can never equal a real or expected column name.
std::vector<std::string> header_names(const std::map<std::size_t, core::Cell>& header,
                                      const std::vector<std::size_t>& columns) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (std::size_t column : columns) {
    auto it = header.find(column);
    std::string name = it == header.end() ? std::string() : it->second.text_form();
    // Names are compared trimmed but returned untrimmed. "Titre", "Titre", " Titre " become
    // "Titre", "Titre" with suffix 1 and " Titre " with suffix 2: the third finds both "Titre" and
    // its first suffixed key taken.
    std::string key = core::unicode::trim(name);
    if (key.empty()) {
      name = "\x01" "col" + std::to_string(column);
      key = name;
    } else if (taken.count(key)) {
      std::size_t k = 1;
      while (taken.count(key + "\x01" + std::to_string(k))) ++k;
      name += "\x01" + std::to_string(k);
      key += "\x01" + std::to_string(k);
    }
    taken.insert(key);
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

struct Workbook::Impl {
  std::unique_ptr<Package> package;
  std::vector<SheetEntry> sheets;
  std::vector<std::string> names;
  bool date1904 = false;
  std::string workbook_part, shared_strings_part, styles_part;

  // Filled by the first read, which is const, hence mutable.
  mutable bool loaded = false;
  mutable std::vector<std::string> shared_strings;
  mutable Styles styles;

  void load_common_parts() const {
    if (loaded) return;
    if (!shared_strings_part.empty() && package->has_part(shared_strings_part))
      shared_strings = load_shared_strings(*package, shared_strings_part);
    if (!styles_part.empty() && package->has_part(styles_part)) styles = Styles::load(*package, styles_part);
    // Set last: if a part fails to load, the next read tries again instead of using half-filled
    // tables.
    loaded = true;
  }

  // The first sheet of that name wins. The reference stays good for the life of the Impl, because
  // `sheets` grows only in open().
  const SheetEntry& sheet(std::string_view name) const {
    for (const auto& s : sheets)
      if (s.name == name) return s;
    std::string list;
    for (const auto& s : sheets) list += (list.empty() ? "« " : ", « ") + s.name + " »";
    throw WorkbookError(WorkbookError::Reason::NoSuchSheet,
                        fmt::format("La feuille « {} » n'existe pas dans le classeur « {} » (feuilles : {}).",
                                    name, package->path().string(), list.empty() ? "aucune" : list));
  }

  void read(std::string_view name, const CellSink& sink) const {
    const SheetEntry& entry = sheet(name);
    // Comes after the name lookup, so an unknown sheet fails without loading anything, and before
    // the read, because the context only points at these tables.
    load_common_parts();
    SheetContext context{&shared_strings, &styles, date1904};
    read_sheet_cells(*package, entry.part, context, sink);
  }
};

Workbook::Workbook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

Workbook Workbook::open(const std::filesystem::path& path) {
  auto impl = std::make_unique<Impl>();
  impl->package = Package::open(path);
  const Package& package = *impl->package;

  std::string workbook_part;
  // External targets lie outside the package and are passed over; if several relationships
  // qualify, the last one wins.
  for (const auto& rel : package.relationships(""))
    if (!rel.external && relationship_kind(rel.type) == "officeDocument") workbook_part = rel.target;
  if (workbook_part.empty() || !package.has_part(workbook_part))
    throw WorkbookError(WorkbookError::Reason::NotAWorkbook, not_a_workbook(path, "aucune partie classeur"));

  impl->workbook_part = workbook_part;
  WorkbookPartHandler handler;
  parse_part(package, workbook_part, handler);
  if (handler.root != "workbook")
    throw WorkbookError(WorkbookError::Reason::NotAWorkbook,
                        not_a_workbook(path, "le document principal n'est pas un classeur"));
  impl->date1904 = handler.date1904;

  std::map<std::string, Relationship> by_id;
  for (auto& rel : package.relationships(workbook_part)) {
    auto kind = relationship_kind(rel.type);
    // The targets are copied here because the emplace below moves `rel` away. For a repeated id,
    // emplace keeps the first relationship.
    if (kind == "sharedStrings") impl->shared_strings_part = rel.target;
    else if (kind == "styles") impl->styles_part = rel.target;
    by_id.emplace(rel.id, std::move(rel));
  }
  for (const auto& declared : handler.sheets) {
    auto it = by_id.find(declared.relationship_id);
    // A sheet without a part (a veryHidden macro or code sheet with r:id="", common in .xlsm files) has
    // no cells to read, as Excel sees it: it is left out and the other sheets are read.
    if (it == by_id.end() || it->second.external || !package.has_part(it->second.target)) continue;
    if (relationship_kind(it->second.type) == "chartsheet") continue;  // no cells
    // Filled in step with `names`, which exists so that sheet_names() can return a reference.
    impl->sheets.push_back({declared.name, it->second.target});
    impl->names.push_back(declared.name);
  }
  return Workbook(std::move(impl));
}

const std::filesystem::path& Workbook::path() const { return impl_->package->path(); }
const std::vector<std::string>& Workbook::sheet_names() const { return impl_->names; }
bool Workbook::date1904() const { return impl_->date1904; }

const Package& Workbook::package() const { return *impl_->package; }
const std::string& Workbook::sheet_part(std::string_view name) const { return impl_->sheet(name).part; }
const std::string& Workbook::styles_part() const { return impl_->styles_part; }
const std::string& Workbook::workbook_part() const { return impl_->workbook_part; }

bool Workbook::has_sheet(std::string_view name) const {
  for (const auto& n : impl_->names)
    if (n == name) return true;
  return false;
}

std::vector<RawCell> Workbook::read_cells(std::string_view name) const {
  std::vector<RawCell> cells;
  visit_cells(name, [&](RawCell&& cell) { cells.push_back(std::move(cell)); });
  return cells;
}

void Workbook::visit_cells(std::string_view name, const std::function<void(RawCell&&)>& visit) const {
  // The sink returns true each time, so a visitor cannot end the read early. The format code is
  // copied out of the styles table into the RawCell.
  impl_->read(name, [&](SheetCell&& c) {
    visit({c.row, c.column, std::move(c.value), c.format->code, std::string(c.error)});
    return true;
  });
}

core::Table Workbook::read_sheet(std::string_view name, std::optional<std::size_t> max_rows) const {
  // Memory follows the non-empty cells, never the sheet's extent: cells are gathered as they come, and
  // only the rows and columns that hold something become part of the table.
  struct Placed {
    std::size_t row, column;
    core::Cell value;
  };
  // Sheet rows start at 1, so 0 means that no cell has been seen yet. The first cell delivered
  // fixes the header row, whatever its number.
  std::size_t header_row = 0, width = 0;
  bool header_done = false;
  std::map<std::size_t, core::Cell> header;
  std::vector<Placed> cells;
  std::set<std::size_t> data_columns;
  // Freezes the header at the first later row, or after the read when there is none. The map is
  // sorted, so its last key is the rightmost header column.
  auto finish_header = [&] {
    header_done = true;
    width = header.empty() ? 0 : header.rbegin()->first;
  };
  impl_->read(name, [&](SheetCell&& c) {
    if (header_row == 0) header_row = c.row;
    // A cell at or above the header row never becomes data, and a header cell arriving after data
    // has begun is ignored. Beyond this test the subtraction below cannot go under zero.
    if (c.row <= header_row) {
      if (c.row == header_row && !header_done) header[c.column] = std::move(c.value);
      return true;
    }
    if (!header_done) finish_header();
    // Counts sheet rows, blank ones included. With the header in row 1 and a limit of 3, row 4
    // gives 2 and is kept, while row 5 gives 3 and stops the read.
    if (max_rows && c.row - header_row - 1 >= *max_rows) return false;
    if (c.column > width) return true;  // no header names this column
    data_columns.insert(c.column);
    cells.push_back({c.row, c.column, std::move(c.value)});
    return true;
  });
  if (!header_done) finish_header();

  // A column is kept when its header or one of its cells holds something.
  std::vector<std::size_t> columns;
  // Joins the columns with a non-blank header to those with data; the set removes duplicates and
  // keeps sheet order. Headers in A and C with data in B give columns 1, 2, 3 in slots 0, 1, 2.
  for (const auto& [column, value] : header)
    if (!core::unicode::trim(value.text_form()).empty()) data_columns.insert(column);
  columns.assign(data_columns.begin(), data_columns.end());
  std::map<std::size_t, std::size_t> slot;
  for (std::size_t i = 0; i < columns.size(); ++i) slot[columns[i]] = i;

  // Brings the cells of one row together even if rows arrive out of order. Stability keeps arrival
  // order within a row, so the later of two cells at one position wins below.
  std::stable_sort(cells.begin(), cells.end(), [](const Placed& a, const Placed& b) { return a.row < b.row; });
  core::Table table(header_names(header, columns));
  std::vector<std::size_t> sheet_rows;
  for (std::size_t i = 0; i < cells.size();) {
    const std::size_t row = cells[i].row;
    core::Table::Row values(columns.size());
    // The inner loop advances `i` past the whole row, which is why the outer loop has no step.
    // Slots without a cell keep their default value.
    for (; i < cells.size() && cells[i].row == row; ++i) values[slot[cells[i].column]] = std::move(cells[i].value);
    table.add_row(std::move(values));
    sheet_rows.push_back(row);
  }
  table.set_sheet_rows(header_row, std::move(sheet_rows));
  return table;
}

}  // namespace xlsx
