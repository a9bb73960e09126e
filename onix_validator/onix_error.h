#pragma once
#include <stdexcept>

namespace kalvet {

// A file that cannot be checked: not well-formed, bad root, unknown release, no schema for it.
class OnixError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file is not well-formed XML (or refers to what is never read); the message is the parser's.
class NotWellFormed : public OnixError {
 public:
  using OnixError::OnixError;
};

// The installation is broken: a schema file missing or not compilable, a profile unreadable.
// Unlike OnixError, it is not turned into a finding.
class SchemaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kalvet

namespace kalvet {

// A validation profile that cannot be used: unreadable YAML, an unknown rule or type.
class ProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kalvet
