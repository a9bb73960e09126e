/*
 * Gathers edits to a workbook and produces the bytes of the new package. Sheet and styles editors
 * are created on first request and kept, so later calls return the same editor with its changes so
 * far, while the reader stays as opened. package_bytes() lays the results of changed editors over
 * the parts added by styles() and passes them to the package. write_and_replace() is the separate
 * last step that puts such bytes on disk.
 */
#include "xlsx/workbook_editor.h"

#include <stdexcept>
#include <system_error>

#include "xlsx/package.h"
#include "xlsx/xml_patch.h"

namespace xlsx {

WorkbookEditor::WorkbookEditor(const std::filesystem::path& path) : reader_(Workbook::open(path)) {}
WorkbookEditor::~WorkbookEditor() = default;

SheetEditor& WorkbookEditor::sheet(std::string_view name) {
  if (auto it = sheets_.find(name); it != sheets_.end()) return *it->second;
  // Throws for an unknown name before any editor is created.
  const std::string& part = reader_.sheet_part(name);
  if (part.empty() || !reader_.package().has_part(part))
    throw reader_.package().damaged("xl/_rels/workbook.xml.rels", "la feuille « " + std::string(name) + " » n'y figure pas");
  std::vector<RawCell> cells = reader_.read_cells(name);
  std::unique_ptr<SheetEditor> editor;
  try {
    editor = std::make_unique<SheetEditor>(part, reader_.package().read_part(part), std::move(cells), reader_.date1904());
  } catch (const WorkbookError&) {
    // Already carries its reason and file name, so it passes unchanged; other exceptions are
    // reported as damage to this part.
    throw;
  } catch (const std::exception& e) {
    throw reader_.package().damaged(part, e.what());
  }
  // Stored only once construction has succeeded, so a failed sheet is tried afresh next time. The
  // editor sits behind a pointer, so returned references survive later insertions.
  return *sheets_.emplace(std::string(name), std::move(editor)).first->second;
}

namespace {

const char* const STYLES_CONTENT_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

// The smallest styles part spreadsheet programs accept: one font, the two required fills, one
// border, the Normal style.
std::string minimal_styles(std::string_view ns) {
  // The namespace comes from the workbook part, so both parts use the same one. The xf entries
  // refer to font, fill, border and style by index 0, and each count must match its list.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet xmlns=\"" + std::string(ns) +
         "\"><numFmts count=\"0\"/><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
         "</fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; without a folder, "workbook.xml" gives
// "_rels/workbook.xml.rels".
std::string rels_part_of(const std::string& part) {
  auto slash = part.rfind('/');
  std::string dir = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  return dir + "_rels/" + part.substr(dir.size()) + ".rels";
}

}  // namespace

StylesEditor& WorkbookEditor::styles() {
  if (styles_) return *styles_;
  const Package& package = reader_.package();
  // Set before the try block so that the handler below can name the part; package_bytes() also
  // uses it as the key.
  styles_part_ = reader_.styles_part();
  try {
    if (!styles_part_.empty() && package.has_part(styles_part_)) {
      styles_ = std::make_unique<StylesEditor>(package.read_part(styles_part_));
      return *styles_;
    }
    // No styles part: add one beside the workbook part, declared in its relationships and content types.
    const std::string& workbook = reader_.workbook_part();
    auto slash = workbook.rfind('/');
    std::string dir = slash == std::string::npos ? "" : workbook.substr(0, slash + 1);
    styles_part_ = normalise_part_name(dir + "styles.xml");
    XmlPatch workbook_xml(package.read_part(workbook));
    pugi::xml_node root = workbook_xml.doc().document_element();
    // An unprefixed root declares its namespace in "xmlns". For a root <x:workbook> the prefix is
    // "x:", and dropping the colon gives "xmlns:x".
    std::string ns = root.attribute(name_prefix(root).empty()
                                        ? "xmlns"
                                        : ("xmlns:" + name_prefix(root).substr(0, name_prefix(root).size() - 1)).c_str())
                         .value();
    // The default applies when there is no worksheet relationship. Otherwise the type follows a
    // worksheet's: its last 9 characters, "worksheet", are replaced by "styles", so a strict
    // package gets a strict type.
    std::string styles_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
    for (const auto& rel : package.relationships(workbook))
      if (relationship_kind(rel.type) == "worksheet")
        styles_type = rel.type.substr(0, rel.type.size() - std::string_view("worksheet").size()) + "styles";

    std::string rels = rels_part_of(workbook);
    XmlPatch rels_xml(package.read_part(rels));
    pugi::xml_node rels_root = rels_xml.doc().document_element();
    std::string id = "rIdStyles";
    // Tries "rIdStyles", then "rIdStyles1", "rIdStyles2" and so on until the id is free, since ids
    // must be unique within a relationships part.
    for (int n = 1; rels_root.find_child_by_attribute("Id", id.c_str()); ++n) id = "rIdStyles" + std::to_string(n);
    // The target is relative to the workbook's folder, whereas the content type override below
    // needs the full name with a leading slash.
    rels_xml.insert(rels_xml.content_end(rels_root),
                    "<Relationship Id=\"" + id + "\" Type=\"" + xml_escape(styles_type) + "\" Target=\"styles.xml\"/>");
    XmlPatch types_xml(package.read_part("[Content_Types].xml"));
    pugi::xml_node types_root = types_xml.doc().document_element();
    types_xml.insert(types_xml.content_end(types_root), "<Override PartName=\"/" + dir + "styles.xml\" ContentType=\"" +
                                                            std::string(STYLES_CONTENT_TYPE) + "\"/>");
    added_parts_[normalise_part_name(rels)] = rels_xml.result();
    added_parts_[normalise_part_name("[Content_Types].xml")] = types_xml.result();
    styles_ = std::make_unique<StylesEditor>(minimal_styles(ns));
    // Stored here because package_bytes() takes only editors that report a change. Asking for
    // styles() on a workbook without them therefore makes changed() true.
    added_parts_[styles_part_] = styles_->result();
  } catch (const WorkbookError&) {
    throw;
  } catch (const std::exception& e) {
    throw package.damaged(styles_part_.empty() ? "xl/styles.xml" : styles_part_, e.what());
  }
  return *styles_;
}

bool WorkbookEditor::changed() const {
  if (!added_parts_.empty() || (styles_ && styles_->changed())) return true;
  for (const auto& [name, editor] : sheets_)
    if (editor->changed()) return true;
  return false;
}

std::string WorkbookEditor::package_bytes() const {
  // Starts from the added parts; an edited styles part then replaces the minimal one, as both use
  // the same normalised key.
  std::map<std::string, std::string> parts = added_parts_;
  try {
    for (const auto& [name, editor] : sheets_)
      if (editor->changed()) parts[normalise_part_name(editor->part())] = editor->result();
    if (styles_ && styles_->changed()) parts[normalise_part_name(styles_part_)] = styles_->result();
  } catch (const WorkbookError&) {
    throw;
  } catch (const std::exception& e) {
    throw reader_.package().damaged(styles_part_, e.what());
  }
  return reader_.package().rewritten(parts);
}

void write_and_replace(std::string_view bytes, const std::filesystem::path& temp, const std::filesystem::path& target,
                       core::FileOps& ops) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Read before the rename, while the old file is still there. If this fails, `ec` is set and the
  // new file keeps its own permissions.
  fs::perms mode = fs::status(target, ec).permissions();
  ops.write_file_synced(temp, bytes);
  // Done before the rename, so the target does not appear for a moment with other permissions.
  if (!ec) fs::permissions(temp, mode & fs::perms::mask, fs::perm_options::replace);
  ops.replace_file(temp, target);
  // The rename changes the folder's entries, so the folder is synced after it.
  ops.sync_folder(target.parent_path());
}

}  // namespace xlsx
