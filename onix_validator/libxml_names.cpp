/*
 * Turns libxml2's numeric error domains and codes into names. Both public functions build their
 * tables once, on first call, and share one lookup that falls back to the decimal number for a
 * value without a row.
 */
#include "onix_validator/libxml_names.h"

#include <libxml/relaxng.h>
#include <libxml/xmlerror.h>

#include <unordered_map>
#include <utility>

#include "libxml_names.inc"

namespace kalvet {

namespace {

using NameTable = std::unordered_map<int, std::string>;

NameTable make_table(std::initializer_list<std::pair<int, const char*>> rows) {
  NameTable table;
  for (const auto& [value, name] : rows) table.emplace(value, name);  // the first name of a value wins
  return table;
}

std::string lookup(const NameTable& table, int value) {
  auto it = table.find(value);
  return it == table.end() ? std::to_string(value) : it->second;
}

}  // namespace

std::string domain_name(int domain) {
  // Function-local statics are initialised once even when threads race on the first call, and are
  // only read afterwards.
  static const NameTable table = make_table({LIBXML_DOMAIN_NAMES});
  return lookup(table, domain);
}

std::string error_code_name(int domain, int code) {
  static const NameTable table = make_table({LIBXML_CODE_NAMES});
  static const NameTable relaxng_table = make_table({LIBXML_RELAXNG_CODE_NAMES});
  return lookup(domain == XML_FROM_RELAXNGV ? relaxng_table : table, code);
}

}  // namespace kalvet
