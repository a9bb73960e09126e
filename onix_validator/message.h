#pragma once
// One finding of a check: what the window lists, the command line prints and the CSV report keeps.
#include <exception>
#include <string>

namespace kalvet {

// A libxml2 error-log entry, copied out of libxml2 while it is reported.
struct LogEntry {
  int level = 0;   // xmlErrorLevel
  int domain = 0;  // xmlErrorDomain
  int code = 0;    // xmlParserErrors
  std::string message;
  long line = 0;
  int column = 0;
};

struct Message {
  std::string level;       // ERROR, WARNING, FATAL, CRITICAL
  std::string validator;   // libxml2 domain name, profile name, or KALVET
  std::string location;    // file:line:column, file:line, file:path, or the file alone
  std::string message;
  std::string error_type;  // libxml2 code name, "SPECIFICATION ERROR" or "EXCEPTION"

  static Message from_logentry(const LogEntry& entry, const std::string& filename = "");
  static Message from_exception(const std::exception& error, const std::string& filename = "");

  // level - validator - location - message
  std::string short_form() const;
  // all five fields joined by " | "
  std::string plain() const;

  bool operator==(const Message&) const = default;
};

}  // namespace kalvet
