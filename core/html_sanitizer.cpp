#include "core/html_sanitizer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>

namespace core {
namespace {

constexpr std::array DROPPED_ELEMENTS = {"script", "style",  "iframe", "frame", "frameset", "object", "embed",
                                         "applet", "base",   "meta",   "link",  "template", "noscript", "svg",
                                         "math",   "form",   "input",  "button", "textarea", "select"};
constexpr std::array URL_ATTRIBUTES = {"href", "src", "action", "formaction", "poster", "background",
                                       "cite", "data", "xlink:href", "srcset", "lowsrc", "dynsrc"};

std::string lower(const xmlChar* s) {
  std::string out(reinterpret_cast<const char*>(s));
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

template <std::size_t N>
bool among(const std::string& name, const std::array<const char*, N>& names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// Browsers ignore blanks and control characters inside a scheme ("java\tscript:"), so they are
// ignored here too before the scheme is read.
bool safe_url(const std::string& value) {
  std::string compact;
  for (unsigned char c : value) {
    if (c > 0x20) compact += static_cast<char>(std::tolower(c));
  }
  const auto colon = compact.find(':');
  if (colon == std::string::npos) return true;
  const auto stop = compact.find_first_of("/?#");
  if (stop != std::string::npos && stop < colon) return true;  // a colon inside a relative path
  const std::string scheme = compact.substr(0, colon);
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

void clean(xmlNodePtr node) {
  for (xmlNodePtr child = node->children; child != nullptr;) {
    xmlNodePtr next = child->next;
    if (child->type == XML_COMMENT_NODE || child->type == XML_PI_NODE ||
        (child->type == XML_ELEMENT_NODE && among(lower(child->name), DROPPED_ELEMENTS))) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    } else if (child->type == XML_ELEMENT_NODE) {
      for (xmlAttrPtr attr = child->properties; attr != nullptr;) {
        xmlAttrPtr next_attr = attr->next;
        const std::string name = lower(attr->name);
        bool drop = name.rfind("on", 0) == 0 || name == "srcdoc";
        if (!drop && among(name, URL_ATTRIBUTES)) {
          xmlChar* value = xmlNodeListGetString(child->doc, attr->children, 1);
          drop = !safe_url(value ? reinterpret_cast<const char*>(value) : "");
          xmlFree(value);
        }
        if (drop) xmlRemoveProp(attr);
        attr = next_attr;
      }
      clean(child);
    }
    child = next;
  }
}

struct DocFree {
  void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
struct BufferFree {
  void operator()(xmlBufferPtr b) const { xmlBufferFree(b); }
};

xmlNodePtr find_element(xmlNodePtr node, const char* name) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && lower(node->name) == name) return node;
    if (xmlNodePtr inner = find_element(node->children, name)) return inner;
  }
  return nullptr;
}

}  // namespace

std::string sanitize_html(std::string_view fragment) {
  if (fragment.empty()) return {};
  // libxml2 must be initialised once before threads use it.
  static const bool initialised = (xmlInitParser(), true);
  (void)initialised;
  const std::string document = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><div>" + std::string(fragment) +
                               "</div></body></html>";
  std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, "UTF-8",
                                                      HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
  if (!doc) return {};
  xmlNodePtr body = find_element(xmlDocGetRootElement(doc.get()), "body");
  xmlNodePtr root = body ? find_element(body->children, "div") : nullptr;
  if (!root) return {};
  clean(root);
  std::string out;
  std::unique_ptr<xmlBuffer, BufferFree> buffer(xmlBufferCreate());
  xmlOutputBufferPtr output = xmlOutputBufferCreateBuffer(buffer.get(), nullptr);
  for (xmlNodePtr child = root->children; child != nullptr; child = child->next) {
    htmlNodeDumpFormatOutput(output, doc.get(), child, "UTF-8", 0);
  }
  xmlOutputBufferClose(output);
  out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())), static_cast<std::size_t>(xmlBufferLength(buffer.get())));
  return out;
}

}  // namespace core
