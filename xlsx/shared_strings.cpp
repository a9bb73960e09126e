/*
 * Reads the shared string table by feeding the part's SAX events to one RichText, reset for each
 * item, and collecting the finished texts in document order.
 */
#include "xlsx/shared_strings.h"

#include "xlsx/package.h"
#include "xlsx/rich_text.h"
#include "xlsx/xml_sax.h"

namespace xlsx {

namespace {

class SharedStringsHandler : public XmlHandler {
 public:
  SharedStringsHandler(const Package& package, std::string_view part) : package_(package), part_(part) {}
  std::vector<std::string> strings;
  void start(XmlName local, const XmlAttributes&) override {
    if (local == "si") text_.begin();
    text_.start(local);
  }
  void end(XmlName local) override {
    text_.end(local);
    // Pushed even when empty: cells refer to these strings by position, so a skipped item would
    // shift the later ones.
    if (local == "si") strings.push_back(text_.take());
  }
  void text(std::string_view chars) override {
    try {
      text_.add(chars);
    } catch (const CellTextTooLong&) {
      // Adds the file and part names, which RichText does not know.
      throw package_.damaged(part_, kCellTextTooLong);
    }
  }

 private:
  const Package& package_;
  std::string part_;
  RichText text_;
};

}  // namespace

std::vector<std::string> load_shared_strings(const Package& package, std::string_view part) {
  SharedStringsHandler handler(package, part);
  parse_part(package, part, handler);
  return std::move(handler.strings);
}

}  // namespace xlsx
