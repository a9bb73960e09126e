#pragma once
// actus: the news store from a script. Each call opens the workbook once and saves at once, as the
// window does. Statuses: 0 done; 1 an ActuError or a blocking validation issue; 2 bad usage;
// 3 the workbook is locked; 4 a confirmable issue (or an image to replace) not confirmed.
#include <iosfwd>
#include <string>
#include <vector>

namespace actualites {

inline constexpr int ACTUS_DONE = 0;
inline constexpr int ACTUS_FAILED = 1;
inline constexpr int ACTUS_USAGE = 2;
inline constexpr int ACTUS_LOCKED = 3;
inline constexpr int ACTUS_NOT_CONFIRMED = 4;

// args without the program name.
int actus_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace actualites
