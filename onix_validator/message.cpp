#include "onix_validator/message.h"

#include <libxml/xmlerror.h>

#include <fmt/format.h>

#include "core/regex.h"
#include "onix_validator/libxml_names.h"

namespace kalvet {

namespace {

std::string level_name(int level) {
  switch (level) {
    case XML_ERR_WARNING: return "WARNING";
    case XML_ERR_ERROR: return "ERROR";
    case XML_ERR_FATAL: return "FATAL";
    default: return "NONE";
  }
}

// libxml2 writes element names as {namespace}name; users read the name alone. Braces holding
// quoted values or spaces are the sets of allowed values, which users need to see.
std::string without_namespaces(const std::string& text) {
  static const core::Regex braces("\\{[^{}'\\s]*\\}");
  std::string cleaned = braces.replace(text, "");
  while (!cleaned.empty() && (cleaned.back() == '\n' || cleaned.back() == '\r')) cleaned.pop_back();
  return cleaned;
}

}  // namespace

Message Message::from_logentry(const LogEntry& entry, const std::string& filename) {
  return Message{level_name(entry.level), domain_name(entry.domain),
                 fmt::format("{}:{}:{}", filename, entry.line, entry.column), without_namespaces(entry.message),
                 error_code_name(entry.domain, entry.code)};
}

Message Message::from_exception(const std::exception& error, const std::string& filename) {
  return Message{"CRITICAL", "KALVET", filename, error.what(), "EXCEPTION"};
}

std::string Message::short_form() const {
  return fmt::format("{} - {} - {} - {}", level, validator, location, message);
}

std::string Message::plain() const {
  return fmt::format("{} | {} | {} | {} | {}", level, validator, location, message, error_type);
}

}  // namespace kalvet
