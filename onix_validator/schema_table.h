#pragma once
// The published ONIX schemas: where they are, which one serves which release and style, and
// their compiled form, made once per run and shared.
#include <libxml/tree.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "onix_validator/message.h"

namespace kalvet {

// The schema folder: the one set by set_schema_dir, else $KALVET_SCHEMA_DIR, else the folder
// "schemas" beside the library or program that holds the engine.
std::filesystem::path schema_dir();
// An empty path goes back to the default.
void set_schema_dir(const std::filesystem::path& dir);

// The schema file, relative to the schema folder, for a release ("2.1", "3.0", "3.1"), a style
// ("short", "reference") and a schema type ("xsd", "rng"); nullopt when there is none.
std::optional<std::string> schema_file(const std::string& release, const std::string& style,
                                       const std::string& schema_type);

// The file of a validation profile: "google" is google/google_onix_30.yaml in the schema folder.
std::filesystem::path profile_file(const std::string& profile);

// The files without which nothing can be checked that the schema folder lacks, as full paths: the
// XML Schema of every release and style, and the Google profile. Empty when they are all there.
// (RELAX NG schemas were not published for every release; a missing one is reported when used.)
std::vector<std::filesystem::path> missing_schema_files();

struct CompiledSchema;

class SchemaValidator {
 public:
  explicit SchemaValidator(std::shared_ptr<const CompiledSchema> schema) : schema_(std::move(schema)) {}
  // The validator's error log for the document, in log order; empty when it is valid.
  std::vector<LogEntry> validate(xmlDoc* doc) const;
  // The same for an XML Schema, reading the file as a stream that is never held whole: elements
  // without namespace are read in `default_ns` unless it is empty (the namespace patch), and each
  // entry has the line of its element's start tag, as validate(doc) gives it. A file that is not
  // well-formed throws OnixError.
  std::vector<LogEntry> validate_file(const std::filesystem::path& file, const std::string& default_ns) const;
  bool streams() const;

 private:
  std::shared_ptr<const CompiledSchema> schema_;
};

// The validator of a schema file of type "xsd" or "rng", compiled on first use. A missing file or
// one that does not compile throws SchemaError naming it.
SchemaValidator schema_validator(const std::filesystem::path& file, const std::string& schema_type);

}  // namespace kalvet
