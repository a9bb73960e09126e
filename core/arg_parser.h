#pragma once
// A small command-line option parser: flags, text and integer values, aliases, required options,
// "-h/--help". Option errors are reported as ArgParseError so the caller can end with status 2.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace core {

class ArgParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ArgParser {
 public:
  enum class Kind { Flag, Text, Integer };

  explicit ArgParser(std::string program, std::string epilog = {});
  // names: the main name first ("--excel"), then aliases ("--tableur"); dest defaults to the main name
  // without dashes, with "-" turned into "_".
  ArgParser& add(std::vector<std::string> names, Kind kind, std::string help, bool required = false,
                 std::optional<std::string> default_value = std::nullopt, std::string dest = {});

  struct Result {
    bool help_requested = false;
    std::map<std::string, std::string> values;  // dest -> text value ("1" for a given flag)
    bool flag(const std::string& dest) const;
    std::optional<std::string> text(const std::string& dest) const;
    std::optional<long> integer(const std::string& dest) const;
  };

  // Throws ArgParseError for an unknown option, a missing value, a bad integer or a missing required option.
  Result parse(const std::vector<std::string>& args) const;
  std::string usage() const;
  std::string help() const;

 private:
  struct Option {
    std::vector<std::string> names;
    Kind kind;
    std::string help;
    bool required;
    std::optional<std::string> default_value;
    std::string dest;
  };
  const Option* find(const std::string& name) const;
  std::string program_;
  std::string epilog_;
  std::vector<Option> options_;
};

}  // namespace core
