#pragma once
// libxml2 documents as the engine reads them: never from the network, line numbers kept exact.
#include <libxml/parser.h>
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

// The document up to its root element (the declaration, the DTD, the root with its attributes and
// namespaces); not well-formed up to there throws OnixError.
DocPtr parse_document_head(const std::filesystem::path& path);

// Told of the parser before it reads, to wrap its handlers (a schema validator); returns what undoes
// that once the parse is over.
using ParserHook = std::function<std::function<void()>(xmlParserCtxtPtr parser)>;
// Reads the whole document without building it (only its DTD is kept, for the entities): the
// content reaches only the handlers that `hook` plugs in. Not well-formed throws OnixError, as
// parse_document does.
void stream_document(const std::filesystem::path& path, const ParserHook& hook);

// The source line of a node. libxml2 keeps element lines in 16 bits; parse_document records
// the real line of the elements beyond that.
long source_line(const xmlNode* node);

}  // namespace kalvet
