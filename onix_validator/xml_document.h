#pragma once
// libxml2 documents as the engine reads them: never from the network, line numbers kept exact.
#include <libxml/tree.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kalvet {

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Initialises libxml2 once per process and makes it refuse every URL that is not a local file,
// for documents and schemas alike.
void prepare_libxml();

// Told of the document, still partial, as soon as its root element has been read. Whatever it
// throws is ignored.
using RootSeen = std::function<void(const xmlDoc* partial)>;

// Parses a whole document. A document that is not well-formed throws OnixError with the parser's
// first error and its position.
DocPtr parse_document(const std::filesystem::path& path, const RootSeen& on_root = {});
DocPtr parse_document(std::string_view bytes, const std::string& name, const RootSeen& on_root = {});

// The source line of a node. libxml2 keeps element lines in 16 bits; parse_document records
// the real line of the elements beyond that.
long source_line(const xmlNode* node);

}  // namespace kalvet
