#pragma once
// The build_site command line: options, one build, the validation outcome, ONIX export, FTP publishing.
#include <iosfwd>
#include <string>
#include <vector>

#include "core/arg_parser.h"

namespace fendril {

// The usage summary shown by --help.
extern const std::string BUILD_SITE_USAGE;

core::ArgParser make_arg_parser();

// Runs the command line and returns the exit status: 0 done, 2 workbook missing or option error,
// 3 blocking issues or invalid assets folder, 4 alerts without --force, 1 any other error.
int orchestrator_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace fendril
