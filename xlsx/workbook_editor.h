#pragma once
// A workbook opened for editing: the reader for every sheet as it is on disk, editors for the
// sheets and the styles part that change, and the new package in which only those parts differ.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/file_ops.h"
#include "xlsx/sheet_editor.h"
#include "xlsx/styles_editor.h"
#include "xlsx/workbook.h"

namespace xlsx {

class WorkbookEditor {
 public:
  // Throws WorkbookError as Workbook::open does.
  explicit WorkbookEditor(const std::filesystem::path& path);
  ~WorkbookEditor();
  WorkbookEditor(const WorkbookEditor&) = delete;
  WorkbookEditor& operator=(const WorkbookEditor&) = delete;

  // The workbook as it was opened; sheets being edited read their changes through sheet().
  const Workbook& reader() const { return reader_; }
  const std::vector<std::string>& sheet_names() const { return reader_.sheet_names(); }
  // Loaded on first use. Throws WorkbookError (NoSuchSheet, DamagedPart).
  SheetEditor& sheet(std::string_view name);
  // A workbook without a styles part gets a minimal one (with its relationship and content type).
  // Throws WorkbookError(DamagedPart) when the styles part cannot be read.
  StylesEditor& styles();

  bool changed() const;
  // The complete package with the changed parts; every other entry keeps its compressed bytes.
  std::string package_bytes() const;

 private:
  Workbook reader_;
  std::map<std::string, std::unique_ptr<SheetEditor>, std::less<>> sheets_;
  std::unique_ptr<StylesEditor> styles_;
  std::string styles_part_;
  std::map<std::string, std::string> added_parts_;  // new parts, and the parts patched to declare them
};

// Writes the bytes to `temp` (in the target's folder), flushes them to disk and renames the file onto
// `target` in one step, so the target is always either the old file or the new one. The new file
// keeps the target's permission bits. Throws std::filesystem::filesystem_error.
void write_and_replace(std::string_view bytes, const std::filesystem::path& temp, const std::filesystem::path& target,
                       core::FileOps& ops);

}  // namespace xlsx
