#pragma once
// Collects the text of a string item (<si> or <is>) as its SAX events go by: the <t> of the item
// and of its rich-text runs, never the <t> of a phonetic run (<rPh>).
#include <cstddef>
#include <string>
#include <string_view>

#include "xlsx/xml_sax.h"

namespace xlsx {

// Excel holds at most this many characters in one cell; a longer text means a damaged file.
inline constexpr std::size_t kMaxCellCharacters = 32767;
// Thrown by the text collectors; the part's reader turns it into its "classeur endommagé" error.
struct CellTextTooLong {};
inline constexpr std::string_view kCellTextTooLong =
    "un texte de cellule dépasse la limite d'Excel de 32 767 caractères";

// Counts characters (not bytes) of UTF-8 text as it is appended, and refuses to grow past the limit.
class BoundedText {
 public:
  void clear() {
    text_.clear();
    characters_ = 0;
  }
  void append(std::string_view chars) {
    for (unsigned char c : chars) characters_ += (c & 0xC0) != 0x80;
    if (characters_ > kMaxCellCharacters) throw CellTextTooLong{};
    text_.append(chars);
  }
  const std::string& str() const { return text_; }
  std::string take() {
    characters_ = 0;
    return std::move(text_);
  }

 private:
  std::string text_;
  std::size_t characters_ = 0;
};

class RichText {
 public:
  void begin() {
    value_.clear();
    in_t_ = 0;
    in_phonetic_ = 0;
  }
  void start(XmlName local) {
    if (local == "t") ++in_t_;
    else if (local == "rPh") ++in_phonetic_;
  }
  void end(XmlName local) {
    if (local == "t" && in_t_ > 0) --in_t_;
    else if (local == "rPh" && in_phonetic_ > 0) --in_phonetic_;
  }
  void add(std::string_view chars) {
    if (in_t_ > 0 && in_phonetic_ == 0) value_.append(chars);
  }
  std::string take() { return value_.take(); }

 private:
  BoundedText value_;
  int in_t_ = 0;
  int in_phonetic_ = 0;
};

}  // namespace xlsx
