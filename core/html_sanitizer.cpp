/*
 * Parses the fragment into a libxml2 tree, edits that tree in place and serialises what is left of
 * it. sanitize_html wraps the text in a small document whose body holds one div, finds that div
 * again, lets a Cleaner work below it and dumps its children. The Cleaner sends a child to
 * removal, to the iframe rules or to attribute filtering, and goes deeper only after the last of
 * these. Names are lowered before they are looked up, so the tables must stay in lower case.
 */
#include "core/html_sanitizer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>

namespace core {
namespace {

constexpr std::array DROPPED_ELEMENTS = {"script", "style",  "frame", "frameset", "object", "embed",
                                         "applet", "base",   "meta",   "link",  "template", "noscript", "svg",
                                         "math",   "form",   "input",  "button", "textarea", "select"};
constexpr std::array URL_ATTRIBUTES = {"href", "src", "action", "formaction", "poster", "background",
                                       "cite", "data", "xlink:href", "srcset", "lowsrc", "dynsrc"};

// The lambda takes unsigned char because std::tolower is undefined for the negative values a plain
// char can give for UTF-8 bytes. The name must not be null.
std::string lower(const xmlChar* s) {
  std::string out(reinterpret_cast<const char*>(s));
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// What an embedded page (video, map) may keep; it always runs sandboxed and loads lazily.
constexpr std::array IFRAME_ATTRIBUTES = {"src", "width", "height", "title", "allow", "allowfullscreen", "referrerpolicy",
                                          "class", "style"};
constexpr const char* IFRAME_SANDBOX = "allow-scripts allow-same-origin allow-popups allow-presentation";

template <std::size_t N>
bool among(const std::string& name, const std::array<const char*, N>& names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// Browsers ignore blanks and control characters inside a scheme ("java\tscript:"), so they are
// ignored here too before the scheme is read.
bool safe_url(const std::string& value) {
  std::string compact;
  for (unsigned char c : value) {
    // Bytes up to and including 0x20 are left out, so "JaVa\tScRiPt:alert(3)" is judged as
    // "javascript:alert(3)".
    if (c > 0x20) compact += static_cast<char>(std::tolower(c));
  }
  const auto colon = compact.find(':');
  if (colon == std::string::npos) return true;
  // A scheme ends before the first slash, question mark or hash. In "docs/a:b.html" the slash is
  // at 4 and the colon at 6, so the colon starts no scheme and the link is relative.
  const auto stop = compact.find_first_of("/?#");
  if (stop != std::string::npos && stop < colon) return true;  // a colon inside a relative path
  const std::string scheme = compact.substr(0, colon);
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

std::string attr_value(xmlNodePtr node, xmlAttrPtr attr) {
  // The last argument asks for entity references to be replaced, so the check sees the text
  // itself. The result is a separate allocation that must be freed here; null, as for an attribute
  // without a value, becomes an empty string.
  xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
  std::string out = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return out;
}

bool https_url(const std::string& value) {
  std::string start;
  for (unsigned char c : value) {
    if (c > 0x20) start += static_cast<char>(std::tolower(c));
    if (start.size() == 8) break;
  }
  return start == "https://";
}

// The list of removals is borrowed: it may be null, and otherwise must outlive the Cleaner.
class Cleaner {
 public:
  explicit Cleaner(std::vector<std::string>* removed) : removed_(removed) {}

  // Looks at the children of node, not at node itself, so the caller's root stays in the tree.
  // Recursion goes as deep as the kept elements are nested.
  void clean(xmlNodePtr node) {
    for (xmlNodePtr child = node->children; child != nullptr;) {
      // Taken first because the branches below may free child, and its next pointer with it.
      xmlNodePtr next = child->next;
      if (child->type == XML_COMMENT_NODE || child->type == XML_PI_NODE) {
        // The empty description makes note() record nothing, which is how comments and processing
        // instructions go unreported.
        drop(child, {});
      } else if (child->type == XML_ELEMENT_NODE && lower(child->name) == "iframe") {
        iframe(child);
      } else if (child->type == XML_ELEMENT_NODE && among(lower(child->name), DROPPED_ELEMENTS)) {
        // The message is built before drop() runs, while the node and its name still exist.
        drop(child, "élément <" + lower(child->name) + ">");
      } else if (child->type == XML_ELEMENT_NODE) {
        attributes(child);
        clean(child);
      }
      child = next;
    }
  }

 private:
  void note(const std::string& what) {
    if (removed_ && !what.empty()) removed_->push_back(what);
  }

  void drop(xmlNodePtr node, const std::string& what) {
    note(what);
    // Unlinking comes first: xmlFreeNode frees the node with its subtree but leaves the
    // neighbours' pointers as they are.
    xmlUnlinkNode(node);
    xmlFreeNode(node);
  }

  void attributes(xmlNodePtr element) {
    for (xmlAttrPtr attr = element->properties; attr != nullptr;) {
      xmlAttrPtr next_attr = attr->next;
      const std::string name = lower(attr->name);
      // rfind with position 0 is a prefix test, so "onclick" and "onerror" match without a list of
      // events.
      bool drop_it = name.rfind("on", 0) == 0 || name == "srcdoc";
      if (drop_it) {
        note("attribut " + name);
      } else if (among(name, URL_ATTRIBUTES) && !safe_url(attr_value(element, attr))) {
        drop_it = true;
        // The value is read again for the message, at most 40 bytes of it, before xmlRemoveProp
        // frees the attribute.
        note("lien " + name + "=\"" + attr_value(element, attr).substr(0, 40) + "\"");
      }
      if (drop_it) xmlRemoveProp(attr);
      attr = next_attr;
    }
  }

  // An https page is kept, sandboxed and lazy, with only the attributes of an embed; anything else goes.
  void iframe(xmlNodePtr frame) {
    // xmlGetProp returns a copy, or null when there is no src; https is computed before that copy
    // is freed.
    xmlChar* src = xmlGetProp(frame, reinterpret_cast<const xmlChar*>("src"));
    const bool https = src && https_url(reinterpret_cast<const char*>(src));
    xmlFree(src);
    if (!https) {
      drop(frame, "élément <iframe> (seules les pages https sont intégrées)");
      return;
    }
    for (xmlAttrPtr attr = frame->properties; attr != nullptr;) {
      xmlAttrPtr next_attr = attr->next;
      const std::string name = lower(attr->name);
      if (!among(name, IFRAME_ATTRIBUTES)) {
        // These two go without a note because they are set again below with fixed values; the
        // author's own sandbox value does not survive.
        if (name != "sandbox" && name != "loading") note("attribut " + name + " de <iframe>");
        xmlRemoveProp(attr);
      }
      attr = next_attr;
    }
    // Set after the loop, which would otherwise remove both again since neither is in
    // IFRAME_ATTRIBUTES.
    xmlSetProp(frame, reinterpret_cast<const xmlChar*>("sandbox"), reinterpret_cast<const xmlChar*>(IFRAME_SANDBOX));
    xmlSetProp(frame, reinterpret_cast<const xmlChar*>("loading"), reinterpret_cast<const xmlChar*>("lazy"));
    if (!xmlHasProp(frame, reinterpret_cast<const xmlChar*>("title"))) {
      xmlSetProp(frame, reinterpret_cast<const xmlChar*>("title"), reinterpret_cast<const xmlChar*>("Contenu intégré"));
    }
    // Fallback content inside a frame is never shown by browsers that render frames.
    while (frame->children) {
      xmlNodePtr c = frame->children;
      xmlUnlinkNode(c);
      xmlFreeNode(c);
    }
  }

  std::vector<std::string>* removed_;
};

struct DocFree {
  void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
struct BufferFree {
  void operator()(xmlBufferPtr b) const { xmlBufferFree(b); }
};

// Searches depth first through node, its descendants and its following siblings, and returns the
// first match in document order. A null node gives null, which ends the recursion.
xmlNodePtr find_element(xmlNodePtr node, const char* name) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && lower(node->name) == name) return node;
    if (xmlNodePtr inner = find_element(node->children, name)) return inner;
  }
  return nullptr;
}

}  // namespace

std::string sanitize_html(std::string_view fragment, std::vector<std::string>* removed) {
  if (fragment.empty()) return {};
  // libxml2 must be initialised once before threads use it.
  static const bool initialised = (xmlInitParser(), true);
  (void)initialised;
  const std::string document = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><div>" + std::string(fragment) +
                               "</div></body></html>";
  // The HTML parser repairs malformed markup instead of refusing it, so src=x without quotes still
  // yields an attribute. The options silence its messages and forbid network access.
  std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, "UTF-8",
                                                      HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
  if (!doc) return {};
  xmlNodePtr body = find_element(xmlDocGetRootElement(doc.get()), "body");
  // The wrapper opens the body, so the first div found there is the wrapper and not one from the
  // fragment.
  xmlNodePtr root = body ? find_element(body->children, "div") : nullptr;
  if (!root) return {};
  Cleaner(removed).clean(root);
  std::string out;
  std::unique_ptr<xmlBuffer, BufferFree> buffer(xmlBufferCreate());
  xmlOutputBufferPtr output = xmlOutputBufferCreateBuffer(buffer.get(), nullptr);
  // Dumping the children one by one keeps the wrapper out of the result; format 0 adds no
  // indentation.
  for (xmlNodePtr child = root->children; child != nullptr; child = child->next) {
    htmlNodeDumpFormatOutput(output, doc.get(), child, "UTF-8", 0);
  }
  // Closing flushes pending text into the buffer, so it must come before the buffer is read. The
  // buffer itself still belongs to the smart pointer.
  xmlOutputBufferClose(output);
  out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())), static_cast<std::size_t>(xmlBufferLength(buffer.get())));
  return out;
}

}  // namespace core
