#pragma once
// Collects the text of a string item (<si> or <is>) as its SAX events go by: the <t> of the item
// and of its rich-text runs, never the <t> of a phonetic run (<rPh>).
#include <string>
#include <string_view>

#include "xlsx/xml_sax.h"

namespace xlsx {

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
  std::string take() { return std::move(value_); }

 private:
  std::string value_;
  int in_t_ = 0;
  int in_phonetic_ = 0;
};

}  // namespace xlsx
