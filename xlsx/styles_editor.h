#pragma once
// The styles part held for editing: new number formats and new cell formats are appended (each a
// copy of an existing cell format with another number format); existing entries are never touched.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xlsx {

class XmlPatch;

class StylesEditor {
 public:
  // Throws std::runtime_error when the part is not well-formed or has no cell formats (cellXfs).
  explicit StylesEditor(std::string xml);
  ~StylesEditor();
  StylesEditor(const StylesEditor&) = delete;
  StylesEditor& operator=(const StylesEditor&) = delete;

  // The index of a cell format equal to `base` except for its number format, which is `code`;
  // `base` itself when it already has it, else a copy added once (later calls reuse it).
  std::size_t with_number_format(std::size_t base, std::string_view code);
  bool changed() const { return !added_xfs_.empty(); }
  std::string result() const;

 private:
  int number_format_id(std::string_view code);
  std::unique_ptr<XmlPatch> xml_;
  std::string prefix_;
  std::vector<std::string> xfs_;             // the existing cell formats' XML, in order
  std::vector<int> xf_number_formats_;       // their numFmtId
  std::map<std::string, int> custom_codes_;  // format code -> id, existing and added
  int next_custom_id_ = 164;
  std::vector<std::pair<int, std::string>> added_formats_;
  std::vector<std::string> added_xfs_;
  std::map<std::pair<std::size_t, int>, std::size_t> copies_;
};

}  // namespace xlsx
