#pragma once
// The build_site command line: options, one build, the validation outcome, ONIX export, FTP publishing.
#include <iosfwd>
#include <string>
#include <vector>

#include "core/arg_parser.h"

namespace fendril {

// The usage summary shown by --help.
extern const std::string BUILD_SITE_USAGE;

// `program` names the command in the usage, the examples and the version line.
core::ArgParser make_arg_parser(const std::string& program = "build_site");

// The exit statuses of build_site, which scripts rely on.
enum class ExitStatus : int {
  Done = 0,
  Failure = 1,   // any other error
  BadInput = 2,  // workbook missing or option error
  Blocked = 3,   // blocking issues or invalid assets folder
  Alerts = 4,    // alerts without --force
};

// Runs the command line and returns its ExitStatus as a number.
int orchestrator_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const std::string& program = "build_site");

}  // namespace fendril
