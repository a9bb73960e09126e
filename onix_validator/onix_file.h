#pragma once
// An ONIX for Books file: its release and tag style, read from the root element, and its
// document with the ONIX namespace ensured.
#include <libxml/tree.h>

#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "onix_validator/onix_error.h"
#include "onix_validator/schema_table.h"
#include "onix_validator/xml_document.h"

namespace kalvet {

struct OnixMeta {
  std::string xml_version;
  std::string xml_encoding;
  std::string onix_version;  // as found: "2.1", "3.0", "3.1" or what the release attribute says
  std::string onix_style;    // "short" or "reference"
  std::vector<std::string> namespaces;  // declared on the root, in declaration order

  static OnixMeta from_file(const std::filesystem::path& path);
  static OnixMeta from_tree(const xmlDoc* tree);

  // The published ONIX namespace for this release and style.
  std::string get_ns_string() const;
  // The schema of this release and style for "xsd" or "rng", inside the schema folder.
  std::filesystem::path get_schema_file(const std::string& schema_type) const;
};

class OnixFile {
 public:
  // Told of the file's metadata as soon as the root element has been read, before the rest of the
  // file; errors it throws are ignored, since the whole file may still not be well-formed.
  using MetaSeen = std::function<void(const OnixMeta&)>;

  // A file is read up to its root element only; its document is read when first asked for.
  explicit OnixFile(const std::filesystem::path& path, const MetaSeen& on_meta = {});
  // An open stream, read from its start; `name` stands for the file in messages.
  OnixFile(std::istream& in, std::string name, const MetaSeen& on_meta = {});

  const OnixMeta& meta() const { return meta_; }
  // The file name without folders, as messages show it.
  const std::string& filename() const { return filename_; }

  // The document, its elements in the ONIX namespace even when the file declares none. A file
  // that is not well-formed throws OnixError.
  xmlDoc* xml_tree();
  // The file read, when it is one (not an open stream).
  const std::optional<std::filesystem::path>& path() const { return path_; }
  SchemaValidator get_validator(const std::string& schema_type = "xsd") const;

 private:
  std::string filename_;
  std::optional<std::filesystem::path> path_;
  DocPtr doc_;
  OnixMeta meta_;
  bool namespace_ensured_ = false;
};

// The root element's tag as {namespace}name, or the bare name without namespace.
std::string qualified_tag(const xmlNode* element);

}  // namespace kalvet
