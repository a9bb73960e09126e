/*
 * Streams one package part through libxml2's SAX interface and passes its events to an XmlHandler.
 * parse_part sets up the input and the parser; libxml2 then pulls bytes through read_callback and
 * reports elements and text to the on_ callbacks, which reach the handler through guarded. One
 * ParseState, living for a single parse, ties these together. It also carries the first exception
 * and the first error message back over the C code, where parse_part rethrows or reports them once
 * the parser has returned.
 */
#include "xlsx/xml_sax.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cctype>
#include <cstring>
#include <exception>
#include <string>

#include "xlsx/inflate_ahead.h"
#include "xlsx/package.h"

namespace xlsx {

// Each attribute takes five pointers in raw_. The value has no terminating null, so its length
// comes from the end pointer, and the view points into parser memory, to be used during the start
// callback. The flag selects attributes with or without a namespace; which namespace it is goes
// unchecked.
std::optional<std::string_view> XmlAttributes::find(const char* local, bool qualified) const {
  for (int i = 0; i < count_; ++i) {
    const unsigned char** a = raw_ + 5 * i;  // localname, prefix, URI, value, end
    bool has_namespace = a[2] != nullptr;
    if (has_namespace != qualified) continue;
    if (XmlName(reinterpret_cast<const char*>(a[0])) == local)
      return std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3]));
  }
  return std::nullopt;
}

std::optional<std::string> XmlAttributes::get_text(const char* local) const {
  auto raw = get(local);
  if (!raw) return std::nullopt;
  std::string out;
  out.reserve(raw->size());
  for (std::size_t i = 0; i < raw->size(); ++i) {
    // Without entity substitution libxml2 hands over an ampersand in an attribute value as
    // "&#38;". In "A&#38;B" the match at 1 adds "&", and the next pass resumes at 6, on "B".
    // Output is not rescanned, so "&#38;#38;" yields the text "&#38;".
    if (raw->compare(i, 5, "&#38;") == 0) {
      out += '&';
      i += 4;
    } else {
      out += (*raw)[i];
    }
  }
  return out;
}

namespace {

struct ParseState {
  XmlHandler* handler = nullptr;
  InflateAhead* input = nullptr;
  xmlParserCtxtPtr ctxt = nullptr;
  std::exception_ptr failure;
  std::string first_error;
};

// C callbacks must not let an exception cross libxml2: keep it and stop the parser.
template <typename F>
void guarded(void* ctx, F&& f) {
  auto* state = static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
  // Once a failure is kept, any further event is dropped, so the handler is not called again after
  // throwing and the first exception is the one reported.
  if (state->failure) return;
  try {
    f(*state->handler);
    if (state->handler->stopped()) xmlStopParser(state->ctxt);
  } catch (...) {
    state->failure = std::current_exception();
    xmlStopParser(state->ctxt);
  }
}

// Prefix and namespace URI are ignored: the handler sees local names.
void on_start(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar*, int, const xmlChar**,
              int nb_attributes, int, const xmlChar** attributes) {
  guarded(ctx, [&](XmlHandler& h) {
    h.start(XmlName(reinterpret_cast<const char*>(local)), XmlAttributes(attributes, nb_attributes));
  });
}

void on_end(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar*) {
  guarded(ctx, [&](XmlHandler& h) { h.end(XmlName(reinterpret_cast<const char*>(local))); });
}

// libxml2 may deliver one run of text in several calls, so a handler has to join the pieces until
// the next tag.
void on_text(void* ctx, const xmlChar* chars, int len) {
  guarded(ctx, [&](XmlHandler& h) {
    h.text(std::string_view(reinterpret_cast<const char*>(chars), static_cast<std::size_t>(len)));
  });
}

void on_error(void* ctx, xmlError* error) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  auto* state = static_cast<ParseState*>(ctxt->_private);
  // The first message is kept because later ones are often mere consequences of it.
  if (!state || !state->first_error.empty() || !error || !error->message) return;
  state->first_error = error->message;
  while (!state->first_error.empty() && (state->first_error.back() == '\n' || state->first_error.back() == ' '))
    state->first_error.pop_back();
  state->first_error += " (ligne " + std::to_string(error->line) + ")";
}

// Encoding and I/O errors bypass the parser's handler and go to libxml2's per-thread structured
// handler: this thread's is ours for the time of one parse, then the caller's again.
class ThreadErrorsToState {
 public:
  explicit ThreadErrorsToState(ParseState& state)
      : previous_(xmlStructuredError), previous_context_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(&state, record);
  }
  // Runs on exceptions too, so the thread's handler does not keep pointing at a dead ParseState.
  ~ThreadErrorsToState() { xmlSetStructuredErrorFunc(previous_context_, previous_); }

 private:
  static void record(void* context, xmlError* error) {
    auto* state = static_cast<ParseState*>(context);
    if (state->first_error.empty() && error && error->message) {
      state->first_error = error->message;
      while (!state->first_error.empty() && std::isspace(static_cast<unsigned char>(state->first_error.back())))
        state->first_error.pop_back();
    }
  }
  xmlStructuredErrorFunc previous_;
  void* previous_context_;
};

xmlSAXHandler make_sax() {
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  // Without this magic number libxml2 ignores the namespace-aware callbacks. Callbacks left null
  // are skipped, so no document tree is built.
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = on_start;
  sax.endElementNs = on_end;
  sax.characters = on_text;
  sax.cdataBlock = on_text;
  sax.ignorableWhitespace = on_text;
  sax.serror = on_error;
  return sax;
}

struct CtxtDeleter {
  void operator()(xmlParserCtxtPtr c) const { xmlFreeParserCtxt(c); }
};

// For libxml2 a result of 0 means end of input and -1 an error. An exception from the input is
// kept for parse_part to rethrow.
int read_callback(void* context, char* buffer, int len) {
  auto* state = static_cast<ParseState*>(context);
  if (state->failure) return -1;
  try {
    return static_cast<int>(state->input->read(buffer, static_cast<std::size_t>(len)));
  } catch (...) {
    state->failure = std::current_exception();
    return -1;
  }
}

// Nothing to close: parse_part owns the stream.
int close_callback(void*) { return 0; }

}  // namespace

void parse_part(const Package& package, std::string_view part, XmlHandler& handler) {
  auto stream = package.open_part(part);
  InflateAhead input(*stream);
  static xmlSAXHandler sax = make_sax();
  ParseState state;
  state.handler = &handler;
  state.input = &input;
  // Declared after state, so it is destroyed first and the thread's handler is restored while
  // state still exists.
  ThreadErrorsToState errors(state);
  // libxml2 pulls the inflated bytes through the read callback: the part is never held whole, and
  // the encoding (UTF-8 or UTF-16 with its byte-order mark) is detected from the first bytes.
  std::unique_ptr<xmlParserCtxt, CtxtDeleter> ctxt(
      xmlCreateIOParserCtxt(&sax, nullptr, read_callback, close_callback, &state, XML_CHAR_ENCODING_NONE));
  if (!ctxt) throw package.damaged(part, "analyseur XML indisponible");
  state.ctxt = ctxt.get();
  // Must be set before parsing starts, as guarded uses the pointer without a null check.
  ctxt->_private = &state;
  // No network, no external entities; the size limits of libxml2 stay on.
  xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_NOCDATA);
  int rc = xmlParseDocument(ctxt.get());
  // The order of these tests matters. A kept exception and a deliberate stop both cut the parse
  // short, so rc and wellFormed say something about the XML only after both are ruled out. A
  // stopped handler counts as success, and the rest of the part goes unchecked.
  if (state.failure) std::rethrow_exception(state.failure);
  if (handler.stopped()) return;
  if (rc != 0 || !ctxt->wellFormed)
    throw package.damaged(part, state.first_error.empty() ? "XML mal formé" : state.first_error);
}

}  // namespace xlsx
