#pragma once
// Spreadsheet date serials and ISO date cells turned into date-times, to the nearest second.
#include <optional>
#include <string_view>

#include "core/cell.h"

namespace xlsx {

// Day 0 is 1899-12-30 in the 1900 system (serials below 60 are shifted one day, undoing the
// phantom 29 February 1900), 1904-01-01 in the 1904 system. A serial between 0 and 1 is a time of
// day and keeps the epoch's date. nullopt outside years 1-9999.
std::optional<core::DateTime> serial_to_datetime(double serial, bool date1904);

// "2024-01-31", "2024-01-31T08:30:00", "2024-01-31T08:30:00.250Z" (t="d" cells); a time alone
// ("10:10:10") takes the date of the 1900 system's day 0, as a time serial does. nullopt otherwise.
std::optional<core::DateTime> parse_iso_datetime(std::string_view text);

}  // namespace xlsx
