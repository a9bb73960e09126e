/*
 * Reads command lines against a table of declared options, and words the usage and help texts from
 * that same table. Calls to add() fill the table; parse() then turns the arguments into strings
 * keyed by each option's dest, which flag(), text() and integer() look up. Integers are checked
 * during parsing but stay text until they are read. Bad input throws ArgParseError with a message
 * for the user. A request for help ends parsing at once, before defaults and required options are
 * handled, so callers must look at help_requested before reading values.
 */
#include "core/arg_parser.h"

#include <charconv>

namespace core {

ArgParser::ArgParser(std::string program, std::string epilog)
    : program_(std::move(program)), epilog_(std::move(epilog)) {}

// names must hold at least one name. Without a dest, the first name supplies it: leading dashes go
// and inner ones become underscores, so "--dry-run" is stored as "dry_run". Returns the parser so
// that calls can be chained.
ArgParser& ArgParser::add(std::vector<std::string> names, Kind kind, std::string help, bool required,
                          std::optional<std::string> default_value, std::string dest) {
  if (dest.empty()) {
    dest = names.front().substr(names.front().find_first_not_of('-'));
    for (char& c : dest)
      if (c == '-') c = '_';
  }
  options_.push_back({std::move(names), kind, std::move(help), required, std::move(default_value), std::move(dest)});
  return *this;
}

// Matches whole names only, without abbreviations; the first declared option wins. The pointer
// leads into options_, so a later add() can invalidate it.
const ArgParser::Option* ArgParser::find(const std::string& name) const {
  for (const auto& o : options_)
    for (const auto& n : o.names)
      if (n == name) return &o;
  return nullptr;
}

ArgParser::Result ArgParser::parse(const std::vector<std::string>& args) const {
  Result r;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // Help wins over missing required options, but an error in an earlier argument is thrown
    // first.
    if (arg == "-h" || arg == "--help") {
      r.help_requested = true;
      return r;
    }
    std::optional<std::string> inline_value;
    // Only arguments with two dashes are split, and at the first equals sign: "--out=a=b" gives
    // the value "a=b".
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      inline_value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    const Option* opt = find(arg);
    // There are no positional arguments: whatever is not a declared name or an option's value ends
    // here.
    if (!opt) throw ArgParseError("argument non reconnu : " + args[i]);
    if (opt->kind == Kind::Flag) {
      if (inline_value) throw ArgParseError("l'option " + arg + " ne prend pas de valeur");
      r.values[opt->dest] = "1";
      continue;
    }
    std::string value;
    if (inline_value) {
      value = *inline_value;
    } else {
      // A following argument such as "--other" is taken as the next option, not as a value. "-5"
      // and a lone "--" are accepted; a value that starts with two dashes can be given after an
      // equals sign.
      if (i + 1 >= args.size() || (args[i + 1].starts_with("--") && args[i + 1].size() > 2))
        throw ArgParseError("l'option " + arg + " attend une valeur");
      value = args[++i];
    }
    if (opt->kind == Kind::Integer) {
      long n = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // from_chars stops at the first character that does not fit, so the end pointer must be
      // checked to refuse "12x". A number too large for long sets ec.
      if (ec != std::errc() || p != value.data() + value.size() || value.empty())
        throw ArgParseError("l'option " + arg + " attend un nombre entier : '" + value + "'");
    }
    // An option given twice keeps its last value.
    r.values[opt->dest] = value;
  }
  // Missing options are gathered so that one error names them all. A default is stored as it is,
  // without the integer check, and one on a required option has no effect.
  std::vector<std::string> missing;
  for (const auto& o : options_) {
    if (r.values.count(o.dest)) continue;
    if (o.required)
      missing.push_back(o.names.front());
    else if (o.default_value)
      r.values[o.dest] = *o.default_value;
  }
  if (!missing.empty()) {
    std::string list;
    for (const auto& m : missing) list += (list.empty() ? "" : ", ") + m;
    throw ArgParseError("options obligatoires manquantes : " + list);
  }
  return r;
}

bool ArgParser::Result::flag(const std::string& dest) const {
  auto it = values.find(dest);
  return it != values.end() && it->second == "1";
}

std::optional<std::string> ArgParser::Result::text(const std::string& dest) const {
  auto it = values.find(dest);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::optional<long> ArgParser::Result::integer(const std::string& dest) const {
  // Values from the command line have passed the check in parse(); a default that is not a number
  // makes stol throw here.
  auto t = text(dest);
  if (!t) return std::nullopt;
  return std::stol(*t);
}

std::string ArgParser::usage() const {
  std::string u = "usage : " + program_ + " [-h]";
  for (const auto& o : options_) {
    std::string part = o.names.front();
    if (o.kind != Kind::Flag) {
      std::string meta = o.dest;
      for (char& c : meta) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      part += " " + meta;
    }
    u += o.required ? " " + part : " [" + part + "]";
  }
  return u + "\n";
}

std::string ArgParser::help() const {
  std::string h = usage() + "\noptions :\n  -h, --help            affiche cette aide et quitte\n";
  for (const auto& o : options_) {
    std::string names;
    for (const auto& n : o.names) names += (names.empty() ? "" : ", ") + n;
    if (o.kind != Kind::Flag) names += o.kind == Kind::Integer ? " N" : " VALEUR";
    std::string line = "  " + names;
    // Descriptions start at column 24. "  --out VALEUR" has 14 characters and gets 10 spaces;
    // names that reach 24 push the description to the next line, indented alike.
    line += line.size() < 24 ? std::string(24 - line.size(), ' ') : "\n" + std::string(24, ' ');
    h += line + o.help + "\n";
  }
  if (!epilog_.empty()) h += "\n" + epilog_ + "\n";
  return h;
}

}  // namespace core
