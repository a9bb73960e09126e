#include "onix_validator/kalvet.h"

#include <optional>

#include "onix_validator/onix_error.h"
#include "onix_validator/onix_file.h"
#include "onix_validator/onix_fix.h"
#include "onix_validator/schema_table.h"
#include "onix_validator/xml_document.h"

namespace kalvet {

namespace {

// Compiles the schemas the file will need as soon as its root is known: compiled before the
// document fills the heap, the schema's structures stay close together and validation of large
// files runs markedly faster. Failures surface later, in their place among the findings.
OnixFile::MetaSeen schema_warmer(const std::vector<std::string>& schemas) {
  return [&schemas](const OnixMeta& meta) {
    for (const std::string& schema : schemas)
      if (schema == "xsd" || schema == "rng") schema_validator(meta.get_schema_file(schema), schema);
  };
}

// A file whose root says nothing usable may also be cut short further on: as for a document read
// whole, its parse error is what the user hears first.
Message uncheckable(const OnixError& meta_error, const std::optional<std::filesystem::path>& path,
                    const std::string& filename) {
  if (path) {
    try {
      stream_document(*path, {});
    } catch (const OnixError& parse_error) {
      return Message::from_exception(parse_error, filename);
    }
  }
  return Message::from_exception(meta_error, filename);
}

template <typename Open>
std::vector<Message> run_checks(const std::string& filename, const std::vector<std::string>& schemas, Open open) {
  std::optional<OnixFile> onixfile;
  try {
    onixfile.emplace(open(schema_warmer(schemas)));
  } catch (const OnixError& e) {
    return {uncheckable(e, open.path, filename)};
  }
  // XML Schema checks of a file stream it; the other checks read its document. Either way, a file
  // found not well-formed gives its parse error alone.
  std::vector<Message> messages;
  bool read_whole = false;
  try {
    for (const std::string& schema : schemas) {
      if (schema == "xsd" || schema == "rng") {
        std::optional<SchemaValidator> validator;
        try {
          validator.emplace(onixfile->get_validator(schema));
        } catch (const OnixError& e) {
          messages.push_back(Message::from_exception(e, filename));
          continue;
        }
        const OnixMeta& meta = onixfile->meta();
        std::vector<LogEntry> log =
            onixfile->path() && validator->streams()
                ? validator->validate_file(*onixfile->path(), meta.namespaces.empty() ? meta.get_ns_string() : "")
                : validator->validate(onixfile->xml_tree());
        read_whole = true;
        for (const LogEntry& entry : log) messages.push_back(Message::from_logentry(entry, filename));
      } else if (schema == "google") {
        onixfile->xml_tree();
        read_whole = true;
        OnixFix fix(*onixfile, profile_file("google"));
        for (Message& m : fix.validate()) messages.push_back(std::move(m));
      }
    }
    // No check read past the root (a 2.1 file checked with rng alone): whether the rest is
    // well-formed is still to be told.
    if (!read_whole && onixfile->path()) stream_document(*onixfile->path(), {});
  } catch (const NotWellFormed& e) {
    return {Message::from_exception(e, filename)};
  } catch (const SchemaError&) {
    // A file that cannot be checked says so first, whatever the state of the installation.
    if (onixfile->path() && !read_whole) {
      try {
        stream_document(*onixfile->path(), {});
      } catch (const NotWellFormed& e) {
        return {Message::from_exception(e, filename)};
      }
    }
    throw;
  }
  return messages;
}

}  // namespace

std::vector<Message> validate(const std::filesystem::path& file, const std::vector<std::string>& schemas) {
  struct {
    const std::filesystem::path& file;
    std::optional<std::filesystem::path> path;
    OnixFile operator()(const OnixFile::MetaSeen& warm) const { return OnixFile(file, warm); }
  } open{file, file};
  return run_checks(file.filename().string(), schemas, open);
}

std::vector<Message> validate(std::istream& in, const std::string& name, const std::vector<std::string>& schemas) {
  struct {
    std::istream& in;
    const std::string& name;
    std::optional<std::filesystem::path> path;
    OnixFile operator()(const OnixFile::MetaSeen& warm) const { return OnixFile(in, name, warm); }
  } open{in, name, std::nullopt};
  return run_checks(std::filesystem::path(name).filename().string(), schemas, open);
}

}  // namespace kalvet
