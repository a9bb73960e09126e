#include "xlsx/workbook_editor.h"

#include <stdexcept>
#include <system_error>

#include "xlsx/package.h"

namespace xlsx {

WorkbookEditor::WorkbookEditor(const std::filesystem::path& path) : reader_(Workbook::open(path)) {}
WorkbookEditor::~WorkbookEditor() = default;

SheetEditor& WorkbookEditor::sheet(std::string_view name) {
  if (auto it = sheets_.find(name); it != sheets_.end()) return *it->second;
  const std::string& part = reader_.sheet_part(name);
  if (part.empty() || !reader_.package().has_part(part))
    throw reader_.package().damaged("xl/_rels/workbook.xml.rels", "la feuille « " + std::string(name) + " » n'y figure pas");
  std::vector<RawCell> cells = reader_.read_cells(name);
  std::unique_ptr<SheetEditor> editor;
  try {
    editor = std::make_unique<SheetEditor>(part, reader_.package().read_part(part), std::move(cells), reader_.date1904());
  } catch (const WorkbookError&) {
    throw;
  } catch (const std::exception& e) {
    throw reader_.package().damaged(part, e.what());
  }
  return *sheets_.emplace(std::string(name), std::move(editor)).first->second;
}

StylesEditor& WorkbookEditor::styles() {
  if (styles_) return *styles_;
  const std::string& part = reader_.styles_part();
  if (part.empty() || !reader_.package().has_part(part))
    throw reader_.package().damaged("xl/styles.xml", "partie absente de l'archive");
  try {
    styles_ = std::make_unique<StylesEditor>(reader_.package().read_part(part));
  } catch (const WorkbookError&) {
    throw;
  } catch (const std::exception& e) {
    throw reader_.package().damaged(part, e.what());
  }
  return *styles_;
}

bool WorkbookEditor::changed() const {
  if (styles_ && styles_->changed()) return true;
  for (const auto& [name, editor] : sheets_)
    if (editor->changed()) return true;
  return false;
}

std::string WorkbookEditor::package_bytes() const {
  std::map<std::string, std::string> parts;
  try {
    for (const auto& [name, editor] : sheets_)
      if (editor->changed()) parts[normalise_part_name(editor->part())] = editor->result();
    if (styles_ && styles_->changed()) parts[normalise_part_name(reader_.styles_part())] = styles_->result();
  } catch (const WorkbookError&) {
    throw;
  } catch (const std::exception& e) {
    throw reader_.package().damaged(reader_.styles_part(), e.what());
  }
  return reader_.package().rewritten(parts);
}

void write_and_replace(std::string_view bytes, const std::filesystem::path& temp, const std::filesystem::path& target,
                       core::FileOps& ops) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::perms mode = fs::status(target, ec).permissions();
  ops.write_file_synced(temp, bytes);
  if (!ec) fs::permissions(temp, mode & fs::perms::mask, fs::perm_options::replace);
  ops.replace_file(temp, target);
  ops.sync_folder(target.parent_path());
}

}  // namespace xlsx
