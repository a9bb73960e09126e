#include "onix_validator/xml_document.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "onix_validator/onix_error.h"

namespace kalvet {

namespace {

// Internal entities are substituted, so that validators see text and never an entity reference
// (XML Schema stops on one with an internal error). Without XML_PARSE_HUGE, libxml2's bounds on
// entity expansion stay in force against entity bombs.
constexpr int PARSE_OPTIONS = XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_COMPACT | XML_PARSE_NOENT;
constexpr long LIBXML_LINE_LIMIT = 65535;

xmlExternalEntityLoader default_loader = nullptr;

bool is_remote(const char* url) {
  if (!url) return false;
  const char* colon = std::strstr(url, "://");
  if (!colon) return false;
  std::string_view scheme(url, static_cast<std::size_t>(colon - url));
  return scheme != "file";
}

// What the parser's callbacks keep: its first error, to explain why a document is not
// well-formed, and who wants to hear of the root element.
struct ParseState {
  std::optional<std::string> first_error;
  const RootSeen* on_root = nullptr;
};

// The document being parsed on this thread; libxml2 hands its state on to the contexts of the
// entities it would load for it.
thread_local const ParseState* document_being_parsed = nullptr;

// A document never gets anything loaded for it (external entities, DTD), not even a local file;
// schemas may include their local parts. libxml2 reports a refused load as a failure to load it.
xmlParserInputPtr local_only_loader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
  if (is_remote(url)) return nullptr;
  if (ctxt && document_being_parsed && ctxt->_private == document_being_parsed) return nullptr;
  return default_loader(url, id, ctxt);
}

void collect_parse_error(void* data, xmlErrorPtr error) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
  auto* state = static_cast<ParseState*>(ctxt->_private);
  if (!state || state->first_error || error->level < XML_ERR_ERROR) return;
  std::string text = error->message ? error->message : "erreur XML";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::replace(text.begin(), text.end(), '\n', ' ');  // one line, as findings are shown
  state->first_error = error->line > 0 ? fmt::format("{}, line {}, column {}", text, error->line, error->int2) : text;
}

ParseState* state_of(void* ctx) { return static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

// Stops the parse with `why` as the reason the document cannot be checked.
void refuse(void* ctx, std::string why) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  ParseState* state = state_of(ctx);
  if (!state->first_error) {
    if (ctxt->input && ctxt->input->line > 0) why += fmt::format(", line {}", ctxt->input->line);
    state->first_error = std::move(why);
  }
  ctxt->wellFormed = 0;
  xmlStopParser(ctxt);
}

bool is_external(const xmlEntity* entity) {
  return entity && (entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY ||
                    entity->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY ||
                    entity->etype == XML_EXTERNAL_PARAMETER_ENTITY);
}

std::string refused_external(const xmlChar* name) {
  return fmt::format("Entité externe « {} » refusée : seules les entités déclarées dans le fichier même sont lues",
                     reinterpret_cast<const char*>(name));
}

xmlEntityPtr get_entity_internal_only(void* ctx, const xmlChar* name) {
  xmlEntityPtr entity = xmlSAX2GetEntity(ctx, name);
  if (is_external(entity) && static_cast<xmlParserCtxtPtr>(ctx)->inSubset == 0) {
    refuse(ctx, refused_external(name));
    return nullptr;
  }
  return entity;
}

xmlEntityPtr get_parameter_entity_internal_only(void* ctx, const xmlChar* name) {
  xmlEntityPtr entity = xmlSAX2GetParameterEntity(ctx, name);
  if (is_external(entity)) {
    refuse(ctx, refused_external(name));
    return nullptr;
  }
  return entity;
}

// Called for an entity that nothing declares (the external DTD, which may define it, is never
// read): the reference would reach the validators as an unexpanded node.
void undefined_entity(void* ctx, const xmlChar* name) {
  refuse(ctx, fmt::format("Entity '{}' not defined (la DTD externe n'est pas lue)", reinterpret_cast<const char*>(name)));
}

void start_element_keeping_line(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                                int nb_namespaces, const xmlChar** namespaces, int nb_attributes, int nb_defaulted,
                                const xmlChar** attributes) {
  xmlSAX2StartElementNs(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes, nb_defaulted,
                        attributes);
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  if (ctxt->node && ctxt->input && ctxt->input->line >= LIBXML_LINE_LIMIT)
    ctxt->node->_private = reinterpret_cast<void*>(static_cast<std::intptr_t>(ctxt->input->line));
  auto* state = static_cast<ParseState*>(ctxt->_private);
  if (state->on_root && ctxt->nodeNr == 1 && ctxt->myDoc) {
    const RootSeen* on_root = std::exchange(state->on_root, nullptr);
    try {
      (*on_root)(ctxt->myDoc);
    } catch (...) {
      // nothing may unwind through libxml2; the caller hears of problems again after the parse
    }
  }
}

// libxml2 reports some problems (bad bytes for the declared encoding) without a parser context,
// through the thread's handler, which would print them on the standard error stream. They join
// the parse's own errors instead.
class ThreadErrorsTo {
 public:
  ThreadErrorsTo(void* data, xmlStructuredErrorFunc handler)
      : previous_(xmlStructuredError), previous_data_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(data, handler);
  }
  ~ThreadErrorsTo() { xmlSetStructuredErrorFunc(previous_data_, previous_); }
  ThreadErrorsTo(const ThreadErrorsTo&) = delete;
  ThreadErrorsTo& operator=(const ThreadErrorsTo&) = delete;

 private:
  xmlStructuredErrorFunc previous_;
  void* previous_data_;
};

struct CtxtFree {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// What a parse keeps of the document.
enum class Keep { whole, head, nothing };

void start_element_ignored(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                           const xmlChar**) {}
void end_element_ignored(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void text_ignored(void*, const xmlChar*, int) {}
void comment_ignored(void*, const xmlChar*) {}
void instruction_ignored(void*, const xmlChar*, const xmlChar*) {}

// The head stops at the root element, once it is built with its attributes.
void start_element_then_stop(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                             int nb_namespaces, const xmlChar** namespaces, int nb_attributes, int nb_defaulted,
                             const xmlChar** attributes) {
  xmlSAX2StartElementNs(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes, nb_defaulted,
                        attributes);
  xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

DocPtr parse_with(xmlParserCtxtPtr raw, const std::string& name, const RootSeen& on_root, Keep keep = Keep::whole,
                  const ParserHook& hook = {}) {
  std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(raw);  // freed after the error handler is restored
  if (!ctxt) throw OnixError(fmt::format("Impossible de lire le fichier {}", name));
  ParseState state;
  if (on_root) state.on_root = &on_root;
  ThreadErrorsTo thread_errors(ctxt.get(), collect_parse_error);
  xmlCtxtUseOptions(ctxt.get(), PARSE_OPTIONS);
  ctxt->_private = &state;
  xmlSAXHandler* sax = ctxt->sax;
  sax->serror = collect_parse_error;
  sax->startElementNs = start_element_keeping_line;
  sax->getEntity = get_entity_internal_only;
  sax->getParameterEntity = get_parameter_entity_internal_only;
  sax->reference = undefined_entity;
  if (keep == Keep::head) sax->startElementNs = start_element_then_stop;
  if (keep == Keep::nothing) {
    // Only the DTD (entities) is built; the content goes to whoever the hook plugs in.
    sax->startElementNs = start_element_ignored;
    sax->endElementNs = end_element_ignored;
    sax->characters = sax->ignorableWhitespace = sax->cdataBlock = text_ignored;
    sax->comment = comment_ignored;
    sax->processingInstruction = instruction_ignored;
  }
  std::function<void()> unhook;
  if (hook) unhook = hook(ctxt.get());
  const ParseState* outer = std::exchange(document_being_parsed, &state);
  xmlParseDocument(ctxt.get());
  document_being_parsed = outer;
  if (unhook) unhook();
  DocPtr doc(ctxt->myDoc);
  ctxt->myDoc = nullptr;
  const bool stopped_at_root = keep == Keep::head && !state.first_error && doc && xmlDocGetRootElement(doc.get());
  if (stopped_at_root) {
    if (!doc->encoding && ctxt->encoding) doc->encoding = xmlStrdup(ctxt->encoding);
    if (!doc->encoding && ctxt->input && ctxt->input->encoding) doc->encoding = xmlStrdup(ctxt->input->encoding);
    return doc;
  }
  if (!ctxt->wellFormed || !doc || (keep != Keep::nothing && !xmlDocGetRootElement(doc.get())))
    throw NotWellFormed(state.first_error.value_or(fmt::format("{} : document XML vide ou illisible", name)));
  return doc;
}

xmlParserCtxtPtr file_parser(const std::filesystem::path& path) {
  prepare_libxml();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    throw OnixError(fmt::format("Fichier introuvable : {}", path.string()));
  return xmlCreateFileParserCtxt(path.c_str());
}

}  // namespace

void prepare_libxml() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    default_loader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(local_only_loader);
  });
}

DocPtr parse_document(const std::filesystem::path& path, const RootSeen& on_root) {
  return parse_with(file_parser(path), path.filename().string(), on_root);
}

DocPtr parse_document_head(const std::filesystem::path& path) {
  return parse_with(file_parser(path), path.filename().string(), {}, Keep::head);
}

void stream_document(const std::filesystem::path& path, const ParserHook& hook) {
  parse_with(file_parser(path), path.filename().string(), {}, Keep::nothing, hook);
}

DocPtr parse_document(std::string_view bytes, const std::string& name, const RootSeen& on_root) {
  prepare_libxml();
  if (bytes.empty()) throw OnixError("Document is empty");
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
    throw OnixError(fmt::format("{} : fichier trop volumineux pour être lu en mémoire", name));
  return parse_with(xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())), name, on_root);
}

long source_line(const xmlNode* node) {
  const xmlNode* element = node;
  while (element && element->type != XML_ELEMENT_NODE) element = element->parent;
  if (element && element->line == LIBXML_LINE_LIMIT && element->_private)
    return static_cast<long>(reinterpret_cast<std::intptr_t>(element->_private));
  return node ? xmlGetLineNo(node) : 0;
}

}  // namespace kalvet
