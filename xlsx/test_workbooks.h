/*
 * Creates small workbooks on disk for tests and then edits single zip entries in them. The
 * workbook must be closed, through close() or the destructor, before a zip helper opens the path,
 * because libxlsxwriter writes the file in workbook_close. patch_zip_entry reads an entry whole,
 * replaces text in memory and writes it back; each helper reopens the archive, so successive edits
 * build on one another.
 */
#pragma once
// Test workbooks: written by libxlsxwriter (an independent writer), and where it cannot express a
// case (error cells, the 1904 system, strict namespaces), one part rewritten afterwards with libzip.
#include <xlsxwriter.h>
#include <zip.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace xlsx::testing {

class XlsxWriter {
 public:
  explicit XlsxWriter(const std::filesystem::path& path, bool inline_strings = false) {
    lxw_workbook_options options{};
    // In this mode libxlsxwriter writes out a row once a later one starts, so tests must fill rows
    // in ascending order.
    options.constant_memory = inline_strings ? LXW_TRUE : LXW_FALSE;  // constant memory writes inline strings
    workbook_ = workbook_new_opt(path.c_str(), &options);
    if (!workbook_) throw std::runtime_error("libxlsxwriter cannot create " + path.string());
  }
  ~XlsxWriter() {
    // Runs only when close() has not, and drops the error code because a destructor should not
    // throw.
    if (workbook_) workbook_close(workbook_);
  }
  lxw_worksheet* sheet(const std::string& name) { return workbook_add_worksheet(workbook_, name.c_str()); }
  lxw_format* number_format(const std::string& code) {
    lxw_format* f = workbook_add_format(workbook_);
    format_set_num_format(f, code.c_str());
    return f;
  }
  lxw_format* builtin_format(int id) {
    lxw_format* f = workbook_add_format(workbook_);
    format_set_num_format_index(f, static_cast<uint8_t>(id));
    return f;
  }
  lxw_format* bold() {
    lxw_format* f = workbook_add_format(workbook_);
    format_set_bold(f);
    return f;
  }
  lxw_workbook* raw() { return workbook_; }
  void close() {
    lxw_error e = workbook_close(workbook_);
    // Cleared before the throw, so that the destructor does not close the freed workbook again.
    workbook_ = nullptr;
    if (e != LXW_NO_ERROR) throw std::runtime_error(lxw_strerror(e));
  }

 private:
  lxw_workbook* workbook_ = nullptr;
};

inline std::string read_zip_entry(const std::filesystem::path& path, const std::string& name) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) throw std::runtime_error("not a zip");
  zip_stat_t st;
  zip_stat(z, name.c_str(), 0, &st);
  zip_file_t* f = zip_fopen(z, name.c_str(), 0);
  if (!f) throw std::runtime_error("no entry " + name);
  std::string out(st.size, '\0');
  zip_fread(f, out.data(), st.size);
  zip_fclose(f);
  zip_discard(z);
  return out;
}

// Replaces (or adds) one entry of a written workbook.
inline void write_zip_entry(const std::filesystem::path& path, const std::string& name, const std::string& content) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), 0, &err);
  if (!z) throw std::runtime_error("not a zip");
  // The final 0 leaves ownership with the caller: libzip reads `content` during zip_close, so the
  // string must outlive that call.
  zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
  if (zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error("zip add");
  if (zip_close(z) != 0) throw std::runtime_error("zip close");
}

inline void rename_zip_entry(const std::filesystem::path& path, const std::string& from, const std::string& to) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), 0, &err);
  zip_int64_t i = zip_name_locate(z, from.c_str(), 0);
  if (i < 0 || zip_file_rename(z, static_cast<zip_uint64_t>(i), to.c_str(), 0) < 0) throw std::runtime_error("rename");
  zip_close(z);
}

// Every occurrence of `from` in one entry becomes `to`.
inline void patch_zip_entry(const std::filesystem::path& path, const std::string& name, const std::string& from,
                            const std::string& to) {
  std::string text = read_zip_entry(path, name);
  std::size_t pos = 0, count = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Skips the inserted text, so a `to` that contains `from` is not matched again without end.
    pos += to.size();
    ++count;
  }
  // A patch that matches nothing would leave the test running on an unedited file, so it fails
  // here.
  if (count == 0) throw std::runtime_error("patch: '" + from + "' not found in " + name);
  write_zip_entry(path, name, text);
}

}  // namespace xlsx::testing
