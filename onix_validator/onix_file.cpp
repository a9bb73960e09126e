/*
 * Reads the release and tag style of an ONIX message from its root element and hands out its
 * document with the ONIX namespace filled in. Both constructors go through OnixMeta::from_tree,
 * whose result later decides the namespace and the schema path. Built from a path, the object
 * holds no document until xml_tree parses it; built from a stream, it holds one from the start.
 * xml_tree patches the namespace in at most once and lends out a pointer that the object still
 * owns.
 */
#include "onix_validator/onix_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <iterator>

namespace kalvet {

namespace {

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string text_of(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

std::string release_attribute(const xmlNode* root, bool& present) {
  // Only an attribute without a namespace counts. The returned string is a copy owned here, so it
  // is freed once text_of has copied it; `present` tells a missing attribute from an empty one.
  xmlChar* value = xmlGetNoNsProp(root, BAD_CAST "release");
  present = value != nullptr;
  std::string release = text_of(value);
  xmlFree(value);
  return release;
}

// Puts every element without namespace into `ns`, as reparsing the document under a root
// declaring that default namespace would, but in place so that lines stay the file's own.
// Subtrees that declare their own default namespace (or undeclare it) keep theirs.
void adopt_namespace(xmlNode* root, xmlNs* ns) {
  // An explicit stack replaces recursion, so nesting depth costs heap rather than call stack.
  std::vector<xmlNode*> pending{root};
  while (!pending.empty()) {
    xmlNode* element = pending.back();
    pending.pop_back();
    // The root is exempt because xml_tree has just added a default declaration to it, which would
    // otherwise stop the walk at its first element.
    if (element != root) {
      bool own_default = false;
      for (xmlNs* def = element->nsDef; def; def = def->next) own_default |= def->prefix == nullptr;
      if (own_default) continue;
    }
    if (!element->ns) element->ns = ns;
    for (xmlNode* child = element->children; child; child = child->next)
      if (child->type == XML_ELEMENT_NODE) pending.push_back(child);
  }
}

bool contains_ci(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

// Real ONIX 2.1 feeds often carry neither release nor namespace, only the DOCTYPE of the 2.1 DTD:
// a system identifier such as ".../onix/2.1/reference/onix-international.dtd" (or the bare file
// name), or a public identifier naming ONIX 2.1. Any other release named there is no clue for 2.1.
bool doctype_names_onix21(const xmlDoc* tree) {
  const xmlDtd* dtd = tree->intSubset;
  if (!dtd) return false;
  const std::string system_id = text_of(dtd->SystemID);
  const std::string public_id = text_of(dtd->ExternalID);
  if (contains_ci(public_id, "onix") && public_id.find("2.1") != std::string::npos) return true;
  if (!contains_ci(system_id, "onix")) return false;
  if (system_id.find("2.1") != std::string::npos) return true;
  static const std::string_view DTD_NAME = "onix-international.dtd";
  // The tail compared is as long as the DTD name, so the search amounts to a case-blind equality
  // test: ONIX-International.dtd passes.
  const bool names_the_dtd = system_id.size() >= DTD_NAME.size() &&
                             contains_ci(system_id.substr(system_id.size() - DTD_NAME.size()), DTD_NAME);
  // A digit followed by a dot counts as a release number:
  // onix/2.0/reference/onix-international.dtd is turned down here, while 2.1 has already returned
  // above.
  const bool names_another_release =
      std::adjacent_find(system_id.begin(), system_id.end(), [](char a, char b) {
        return std::isdigit(static_cast<unsigned char>(a)) && b == '.';
      }) != system_id.end();
  return names_the_dtd && !names_another_release;
}

RootSeen meta_reporter(const OnixFile::MetaSeen& on_meta) {
  if (!on_meta) return {};
  // The callable holds a reference, so `on_meta` must outlive it; in both constructors the
  // parameter does.
  return [&on_meta](const xmlDoc* partial) {
    try {
      on_meta(OnixMeta::from_tree(partial));
    } catch (const std::exception&) {
      // told again, in order, once the whole file has been read
    }
  };
}

}  // namespace

std::string qualified_tag(const xmlNode* element) {
  std::string name = text_of(element->name);
  if (element->ns && element->ns->href) return fmt::format("{{{}}}{}", text_of(element->ns->href), name);
  return name;
}

OnixMeta OnixMeta::from_file(const std::filesystem::path& path) {
  DocPtr doc = parse_document(path);
  return from_tree(doc.get());
}

OnixMeta OnixMeta::from_tree(const xmlDoc* tree) {
  const xmlNode* root = xmlDocGetRootElement(tree);
  if (!root) throw OnixError("Document sans élément racine");
  OnixMeta meta;
  std::string local = text_of(root->name);
  // The case of one letter decides the style, and the suffix match lets MyONIXMessage through.
  if (ends_with(local, "ONIXmessage"))
    meta.onix_style = "short";
  else if (ends_with(local, "ONIXMessage"))
    meta.onix_style = "reference";
  else
    throw OnixError(fmt::format("Bad root element: {}", qualified_tag(root)));

  for (const xmlNs* ns = root->nsDef; ns; ns = ns->next) meta.namespaces.push_back(text_of(ns->href));

  bool has_release = false;
  meta.onix_version = release_attribute(root, has_release);
  // An empty release attribute is still present, so it is kept as it is and no fallback is tried.
  if (!has_release) {
    if (meta.namespaces.empty()) {
      if (!doctype_names_onix21(tree)) throw OnixError("No release attribute and no Namespace :(");
      meta.onix_version = "2.1";
    } else {
      // Only the first declaration on the root is consulted, and a 3.1 namespace alone does not
      // settle the release: it throws.
      const std::string& first = meta.namespaces.front();
      if (first.find("2.1") != std::string::npos)
        meta.onix_version = "2.1";
      else if (first.find("3.0") != std::string::npos)
        meta.onix_version = "3.0";
      else
        throw OnixError("Could not determin ONIX version.");
    }
  }
  meta.xml_version = text_of(tree->version);
  meta.xml_encoding = text_of(tree->encoding);
  return meta;
}

std::string OnixMeta::get_ns_string() const {
  if (onix_version == "2.1") return "http://www.editeur.org/onix/2.1/" + onix_style;
  if (onix_version == "3.0" || onix_version == "3.1")
    return fmt::format("http://ns.editeur.org/onix/{}/{}", onix_version, onix_style);
  throw OnixError(fmt::format("Unsupported ONIX version: {}", onix_version));
}

std::filesystem::path OnixMeta::get_schema_file(const std::string& schema_type) const {
  auto relative = schema_file(onix_version, onix_style, schema_type);
  if (!relative)
    throw OnixError(fmt::format("Found no {2} schema for ONIX {0} {1}", onix_version, onix_style, schema_type));
  return schema_dir() / *relative;
}

OnixFile::OnixFile(const std::filesystem::path& path, const MetaSeen& on_meta)
    : filename_(path.filename().string()), path_(path) {
  DocPtr head = parse_document_head(path);
  meta_ = OnixMeta::from_tree(head.get());
  if (on_meta) meta_reporter(on_meta)(head.get());
}

OnixFile::OnixFile(std::istream& in, std::string name, const MetaSeen& on_meta)
    : filename_(std::filesystem::path(name).filename().string()) {
  // seekg fails on a stream whose failbit is set, as after reading to its end, so the state is
  // cleared first.
  in.clear();
  in.seekg(0);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // `on_meta` may be told here and the constructor still throw, if the file breaks after its root.
  doc_ = parse_document(bytes, filename_, meta_reporter(on_meta));
  meta_ = OnixMeta::from_tree(doc_.get());
}

xmlDoc* OnixFile::xml_tree() {
  if (!doc_) doc_ = parse_document(*path_);
  if (!namespace_ensured_ && meta_.namespaces.empty()) {
    xmlNode* root = xmlDocGetRootElement(doc_.get());
    xmlNs* ns = xmlNewNs(root, BAD_CAST meta_.get_ns_string().c_str(), nullptr);
    if (!ns) throw OnixError("Impossible d'ajouter l'espace de noms ONIX");
    adopt_namespace(root, ns);
  }
  // The patch leaves meta_.namespaces empty, so this flag is what stops a second call from
  // declaring the default namespace again, which xmlNewNs refuses with null.
  namespace_ensured_ = true;
  return doc_.get();
}

SchemaValidator OnixFile::get_validator(const std::string& schema_type) const {
  return schema_validator(meta_.get_schema_file(schema_type), schema_type);
}

}  // namespace kalvet
