/*
 * Finds the ONIX schema files, compiles each one once per run, and validates documents against
 * them with libxml2, either as a parsed tree or as a stream. A caller turns a release, style and
 * type into a relative name, joins it to the schema folder, and gets a validator that shares the
 * compiled schema held in a cache. The streaming path puts its own handlers in front of those that
 * libxml2's schema validator plugs into the parser. They find their state through a thread-local
 * pointer, which must be set before the parse starts and put back when it ends, whether or not it
 * throws.
 */
#include "onix_validator/schema_table.h"

#include <libxml/relaxng.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "core/os.h"
#include "onix_validator/onix_error.h"
#include "onix_validator/xml_document.h"

namespace kalvet {

namespace fs = std::filesystem;

namespace {

// One row of the lookup table: release, style and type are the key, and file is the path relative
// to the schema folder.
struct SchemaEntry {
  const char* release;
  const char* style;
  const char* type;
  const char* file;
};

// ONIX 2.1 was never published as RELAX NG.
constexpr std::array<SchemaEntry, 10> SCHEMA_MAP{{
    {"2.1", "short", "xsd", "xsd2.1/ONIX_BookProduct_Release2.1_short.xsd"},
    {"2.1", "reference", "xsd", "xsd2.1/ONIX_BookProduct_Release2.1_reference.xsd"},
    {"3.0", "short", "xsd", "xsd3.0/ONIX_BookProduct_3.0_short.xsd"},
    {"3.0", "reference", "xsd", "xsd3.0/ONIX_BookProduct_3.0_reference.xsd"},
    {"3.0", "short", "rng", "rng3.0/ONIX_BookProduct_3.0_short.rng"},
    {"3.0", "reference", "rng", "rng3.0/ONIX_BookProduct_3.0_reference.rng"},
    {"3.1", "short", "xsd", "xsd3.1/ONIX_BookProduct_3.1_short.xsd"},
    {"3.1", "reference", "xsd", "xsd3.1/ONIX_BookProduct_3.1_reference.xsd"},
    {"3.1", "short", "rng", "rng3.1/ONIX_BookProduct_3.1_short.rng"},
    {"3.1", "reference", "rng", "rng3.1/ONIX_BookProduct_3.1_reference.rng"},
}};

// Guards dir_override, which any thread may read through schema_dir(); an empty path means that no
// folder was set.
std::mutex dir_mutex;
fs::path dir_override;

// The address of a function compiled into the engine identifies the module that holds it, be it a
// library or the program itself. The current folder is the fallback when the module has no known
// path.
fs::path engine_module_dir() {
  const auto module = core::os::module_path(reinterpret_cast<const void*>(&schema_dir));
  return module ? module->parent_path() : fs::current_path();
}

// An error may be attached to an attribute or a text node, so this climbs to the nearest enclosing
// element and takes its line. Without such an element, libxml2's own line is used.
long exact_line(const xmlError* error) {
  const auto* node = static_cast<const xmlNode*>(error->node);
  while (node && node->type != XML_ELEMENT_NODE) node = node->parent;
  return node ? source_line(node) : error->line;
}

// Called by libxml2 once per error, with `data` being the vector given at registration. libxml2
// keeps the column in int2, and a null message becomes an empty text.
void collect_entry(void* data, xmlErrorPtr error) {
  auto* log = static_cast<std::vector<LogEntry>*>(data);
  log->push_back(LogEntry{error->level, error->domain, error->code, error->message ? error->message : "",
                          exact_line(error), error->int2});
}

// Skips warnings, which rank below XML_ERR_ERROR, and strips the final newlines, because the text
// goes between parentheses in an exception message.
std::string first_problem(const std::vector<LogEntry>& log) {
  for (const auto& entry : log)
    if (entry.level >= XML_ERR_ERROR) {
      std::string text = entry.message;
      while (!text.empty() && text.back() == '\n') text.pop_back();
      return text;
    }
  return "erreur inconnue";
}

}  // namespace

// Six XML Schemas (three releases in two styles) and the Google profile make seven files, listed
// in table order with the profile last.
std::vector<fs::path> missing_schema_files() {
  const fs::path dir = schema_dir();
  std::vector<fs::path> needed;
  for (const SchemaEntry& entry : SCHEMA_MAP)
    if (std::string_view(entry.type) == "xsd") needed.push_back(dir / entry.file);
  needed.push_back(profile_file("google"));
  std::vector<fs::path> missing;
  for (const fs::path& file : needed) {
    // With an error code, a path that cannot be examined counts as missing instead of throwing.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) missing.push_back(file);
  }
  return missing;
}

// Owns the compiled libxml2 schema. A successful compile() fills exactly one of the two pointers,
// and the validator tells from xsd being null that it has to use RELAX NG.
struct CompiledSchema {
  xmlSchemaPtr xsd = nullptr;
  xmlRelaxNGPtr rng = nullptr;
  ~CompiledSchema() {
    if (xsd) xmlSchemaFree(xsd);
    if (rng) xmlRelaxNGFree(rng);
  }
};

namespace {

// Tests for the file first, so that a missing schema and one that does not compile give different
// messages.
std::shared_ptr<CompiledSchema> compile(const fs::path& file, const std::string& schema_type) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec))
    throw SchemaError(fmt::format("Schéma ONIX introuvable : {} (dossier des schémas : {})", file.string(),
                                  schema_dir().string()));
  auto schema = std::make_shared<CompiledSchema>();
  std::vector<LogEntry> log;
  if (schema_type == "xsd") {
    xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewParserCtxt(file.c_str());
    xmlSchemaSetParserStructuredErrors(ctxt, collect_entry, &log);
    schema->xsd = xmlSchemaParse(ctxt);
    // The parser context is freed before the result is tested, so that the throw on the next line
    // does not leak it; the compiled schema lives on without it.
    xmlSchemaFreeParserCtxt(ctxt);
    if (!schema->xsd) throw SchemaError(fmt::format("Schéma ONIX invalide : {} ({})", file.string(), first_problem(log)));
  } else if (schema_type == "rng") {
    xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewParserCtxt(file.c_str());
    xmlRelaxNGSetParserStructuredErrors(ctxt, collect_entry, &log);
    schema->rng = xmlRelaxNGParse(ctxt);
    xmlRelaxNGFreeParserCtxt(ctxt);
    if (!schema->rng) throw SchemaError(fmt::format("Schéma ONIX invalide : {} ({})", file.string(), first_problem(log)));
  } else {
    throw SchemaError(fmt::format("Type de schéma inconnu : {}", schema_type));
  }
  return schema;
}

}  // namespace

// The lock covers just the override. The environment is read again on each call, while the folder
// beside the module is worked out once and kept.
fs::path schema_dir() {
  {
    std::lock_guard lock(dir_mutex);
    if (!dir_override.empty()) return dir_override;
  }
  // A variable that is set but empty counts as not set.
  if (const char* env = std::getenv("KALVET_SCHEMA_DIR"); env && *env) return env;
  static const fs::path beside = engine_module_dir() / "schemas";
  return beside;
}

void set_schema_dir(const fs::path& dir) {
  std::lock_guard lock(dir_mutex);
  dir_override = dir;
}

// All three parts must match exactly: "3.0", "short", "rng" gives
// rng3.0/ONIX_BookProduct_3.0_short.rng, while "2.1", "short", "rng" gives nullopt.
std::optional<std::string> schema_file(const std::string& release, const std::string& style,
                                       const std::string& schema_type) {
  for (const auto& entry : SCHEMA_MAP)
    if (release == entry.release && style == entry.style && schema_type == entry.type) return entry.file;
  return std::nullopt;
}

fs::path profile_file(const std::string& profile) {
  if (profile == "google") return schema_dir() / "google" / "google_onix_30.yaml";
  throw SchemaError(fmt::format("Profil de validation inconnu : {}", profile));
}

SchemaValidator schema_validator(const fs::path& file, const std::string& schema_type) {
  prepare_libxml();
  static std::mutex cache_mutex;
  static std::map<std::pair<fs::path, std::string>, std::shared_ptr<const CompiledSchema>> cache;
  // Held during the compilation too, so that two threads asking for the same schema compile it
  // once, the second waiting for the first.
  std::lock_guard lock(cache_mutex);
  auto key = std::make_pair(file, schema_type);
  auto it = cache.find(key);
  // compile() throws before anything is inserted, so a failed schema is tried again at the next
  // call. The key holds the path, so switching the schema folder does not bring back another
  // folder's schema.
  if (it == cache.end()) it = cache.emplace(key, compile(file, schema_type)).first;
  return SchemaValidator(it->second);
}

namespace {

// The streaming validation's bookkeeping, for the handlers that wrap the validator's.
struct StreamState {
  xmlParserCtxtPtr parser = nullptr;
  xmlSAXHandler plugged{};     // the validator's handlers, which call the parser's own
  const xmlChar* ns = nullptr;  // the namespace given to elements without one
  std::vector<long> lines;      // start lines of the open elements
  std::vector<bool> own_ns;     // whether the open element or one above declares its own default namespace
  struct Open {
    std::string localname, prefix, uri;  // as the validator was told
  };
  std::vector<Open> open;       // the open elements
  void* plug_data = nullptr;    // what the validator's handlers take
  std::vector<LogEntry>* log = nullptr;
};
// The handlers receive the validator's own data as their context, which leaves no room for this
// state; one pointer per thread lets parallel validations keep apart.
thread_local StreamState* streaming = nullptr;

// The default namespace goes only to an element with no prefix, no URI and no default declaration
// of its own or inherited. With ns null the URI stays null, so nothing is patched.
const xmlChar* patched_uri(const xmlChar* prefix, const xmlChar* uri, bool own_ns) {
  return !uri && !prefix && !own_ns ? streaming->ns : uri;
}

void stream_start(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nb_namespaces,
                  const xmlChar** namespaces, int nb_attributes, int nb_defaulted, const xmlChar** attributes) {
  StreamState& s = *streaming;
  // Pushed before the validator is called, so that errors it finds in this start tag already get
  // this line.
  s.lines.push_back(s.parser->input ? s.parser->input->line : 0);
  bool own = !s.own_ns.empty() && s.own_ns.back();
  // libxml2 passes namespaces as prefix and URI pairs, a null prefix being the default one. The
  // root is left out, its flag staying false; a child with xmlns="" sets the flag for itself and
  // its descendants, which then stay without namespace.
  if (!s.lines.empty() && s.lines.size() > 1)
    for (int i = 0; i < nb_namespaces; ++i) own |= namespaces[2 * i] == nullptr;
  s.own_ns.push_back(own);
  const xmlChar* told = patched_uri(prefix, uri, own);
  auto text = [](const xmlChar* t) { return t ? std::string(reinterpret_cast<const char*>(t)) : std::string(); };
  s.open.push_back({text(localname), text(prefix), text(told)});
  s.plugged.startElementNs(ctx, localname, prefix, told, nb_namespaces, namespaces, nb_attributes, nb_defaulted,
                           attributes);
}

// The stacks are popped after the validator's call: errors found at the end, such as a missing
// child, need this element's line, and the URI must be patched as it was at the start.
void stream_end(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
  StreamState& s = *streaming;
  s.plugged.endElementNs(ctx, localname, prefix, patched_uri(prefix, uri, !s.own_ns.empty() && s.own_ns.back()));
  if (!s.lines.empty()) s.lines.pop_back();
  if (!s.own_ns.empty()) s.own_ns.pop_back();
  if (!s.open.empty()) s.open.pop_back();
}

// A parse cut short leaves elements open in the validator, which keeps their state until they end:
// they are ended here (what it finds then is not kept), so that it lets go of it.
void close_open_elements() {
  StreamState& s = *streaming;
  std::vector<LogEntry> dropped;
  s.log = &dropped;
  // stream_start stores a null name as an empty string, so this turns it back into null.
  auto as_xml = [](const std::string& t) { return t.empty() ? nullptr : reinterpret_cast<const xmlChar*>(t.c_str()); };
  // Innermost first, as a parser would end them; after a complete parse nothing is open and the
  // loop does nothing. The pop follows the call because `e` refers into the stack.
  while (!s.open.empty()) {
    const StreamState::Open& e = s.open.back();
    s.plugged.endElementNs(s.plug_data, as_xml(e.localname), as_xml(e.prefix), as_xml(e.uri));
    s.open.pop_back();
    if (!s.lines.empty()) s.lines.pop_back();
  }
}

// As a tree validation reports it: the line of the element's start tag, no column.
void collect_stream_entry(void*, xmlErrorPtr error) {
  StreamState& s = *streaming;
  s.log->push_back(LogEntry{error->level, error->domain, error->code, error->message ? error->message : "",
                            s.lines.empty() ? error->line : s.lines.back(), s.lines.empty() ? error->int2 : 0});
}

}  // namespace

// True for a compiled XML Schema; validate_file throws for any other kind.
bool SchemaValidator::streams() const { return schema_->xsd != nullptr; }

std::vector<LogEntry> SchemaValidator::validate_file(const fs::path& file, const std::string& default_ns) const {
  if (!schema_->xsd) throw SchemaError("Validation en flux : XML Schema seulement");
  std::vector<LogEntry> log;
  StreamState state;
  state.log = &log;
  // Points into default_ns, which has to outlive the parse.
  if (!default_ns.empty()) state.ns = reinterpret_cast<const xmlChar*>(default_ns.c_str());
  std::unique_ptr<xmlSchemaValidCtxt, void (*)(xmlSchemaValidCtxtPtr)> ctxt(xmlSchemaNewValidCtxt(schema_->xsd),
                                                                           xmlSchemaFreeValidCtxt);
  xmlSchemaSetValidStructuredErrors(ctxt.get(), collect_stream_entry, nullptr);
  // The previous pointer is kept and restored on both ways out, since `state` is a local that must
  // not be reached after the return.
  StreamState* outer = std::exchange(streaming, &state);
  try {
    stream_document(file, [&](xmlParserCtxtPtr parser) -> std::function<void()> {
      state.parser = parser;
      xmlSchemaSAXPlugPtr plug = xmlSchemaSAXPlug(ctxt.get(), &parser->sax, &parser->userData);
      if (!plug) throw SchemaError("Validation en flux impossible");
      // Copied after plugging, when the parser's table already holds the validator's handlers;
      // just the two element handlers are then replaced, and the other events go straight to the
      // validator.
      state.plugged = *parser->sax;
      state.plug_data = parser->userData;
      parser->sax->startElementNs = stream_start;
      parser->sax->endElementNs = stream_end;
      return [plug] {
        // Must come before unplugging, because it calls the validator's handlers with the plug's
        // data.
        close_open_elements();
        xmlSchemaSAXUnplug(plug);
      };
    });
  } catch (...) {
    streaming = outer;
    throw;
  }
  streaming = outer;
  return log;
}

// The findings come from the error callback alone, and the validation calls' return values are not
// used.
std::vector<LogEntry> SchemaValidator::validate(xmlDoc* doc) const {
  std::vector<LogEntry> log;
  if (schema_->xsd) {
    xmlSchemaValidCtxtPtr ctxt = xmlSchemaNewValidCtxt(schema_->xsd);
    xmlSchemaSetValidStructuredErrors(ctxt, collect_entry, &log);
    xmlSchemaValidateDoc(ctxt, doc);
    xmlSchemaFreeValidCtxt(ctxt);
  } else {
    xmlRelaxNGValidCtxtPtr ctxt = xmlRelaxNGNewValidCtxt(schema_->rng);
    xmlRelaxNGSetValidStructuredErrors(ctxt, collect_entry, &log);
    xmlRelaxNGValidateDoc(ctxt, doc);
    xmlRelaxNGFreeValidCtxt(ctxt);
  }
  return log;
}

}  // namespace kalvet
