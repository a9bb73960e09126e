#include "onix_validator/kalvet.h"

#include <optional>

#include "onix_validator/onix_error.h"
#include "onix_validator/onix_file.h"
#include "onix_validator/onix_fix.h"
#include "onix_validator/schema_table.h"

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

template <typename Open>
std::vector<Message> run_checks(const std::string& filename, const std::vector<std::string>& schemas, Open open) {
  std::optional<OnixFile> onixfile;
  try {
    onixfile.emplace(open(schema_warmer(schemas)));
  } catch (const OnixError& e) {
    return {Message::from_exception(e, filename)};
  }
  std::vector<Message> messages;
  for (const std::string& schema : schemas) {
    if (schema == "xsd" || schema == "rng") {
      std::optional<SchemaValidator> validator;
      try {
        validator.emplace(onixfile->get_validator(schema));
      } catch (const OnixError& e) {
        messages.push_back(Message::from_exception(e, filename));
        continue;
      }
      for (const LogEntry& entry : validator->validate(onixfile->xml_tree()))
        messages.push_back(Message::from_logentry(entry, filename));
    } else if (schema == "google") {
      OnixFix fix(*onixfile, profile_file("google"));
      for (Message& m : fix.validate()) messages.push_back(std::move(m));
    }
  }
  return messages;
}

}  // namespace

std::vector<Message> validate(const std::filesystem::path& file, const std::vector<std::string>& schemas) {
  return run_checks(file.filename().string(), schemas,
                    [&](const OnixFile::MetaSeen& warm) { return OnixFile(file, warm); });
}

std::vector<Message> validate(std::istream& in, const std::string& name, const std::vector<std::string>& schemas) {
  return run_checks(std::filesystem::path(name).filename().string(), schemas,
                    [&](const OnixFile::MetaSeen& warm) { return OnixFile(in, name, warm); });
}

}  // namespace kalvet
