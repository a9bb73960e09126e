#pragma once
// The profile check: what a recipient requires of an ONIX file beyond the schema, described by a
// YAML validation profile of element blocks and rules.
#include <libxml/tree.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "onix_validator/message.h"
#include "onix_validator/onix_file.h"

namespace kalvet {

struct Profile;

class OnixFix {
 public:
  // Loads the profile; throws ProfileError when it cannot be used, and OnixError when the file
  // declares no namespace and its release is unknown.
  OnixFix(OnixFile& onixfile, const std::filesystem::path& profile);
  ~OnixFix();

  // The error messages; warnings (recommended elements) are kept apart.
  std::vector<Message> validate();
  // Errors followed by warnings, as found by the last validate.
  std::vector<Message> messages() const;
  // The profile file's name without extension, upper-cased: the validator of every message.
  const std::string& name() const { return name_; }

 private:
  struct Run;
  OnixFile& onixfile_;
  xmlDoc* tree_;
  std::unique_ptr<const Profile> profile_;
  std::string name_;
  std::vector<Message> errors_;
  std::vector<Message> warnings_;
};

}  // namespace kalvet
