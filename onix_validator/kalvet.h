#pragma once
// The ONIX checking engine: one file, an ordered list of checks, a list of findings.
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

#include "onix_validator/message.h"

namespace kalvet {

// Checks "xsd" (XML Schema), "rng" (RELAX NG) and "google" (the Google Play Books profile), run in
// the order given; other names are ignored. An empty result means the file is valid.
//
// A file that cannot be checked (not well-formed, bad root, unknown release) gives one CRITICAL
// finding, and so does a check without schema for the file's release. A broken installation
// (schema missing or not compilable, profile unusable) throws SchemaError or ProfileError, and
// the profile check throws OnixError for a file without namespace of an unknown release.
std::vector<Message> validate(const std::filesystem::path& file, const std::vector<std::string>& schemas = {"xsd"});
// The same for an open stream read from its start; `name` stands for the file in the findings.
std::vector<Message> validate(std::istream& in, const std::string& name,
                              const std::vector<std::string>& schemas = {"xsd"});

}  // namespace kalvet
