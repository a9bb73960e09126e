/*
 * Converts spreadsheet serials and ISO text into calendar date-times. Both public functions reduce
 * their input to seconds on the system clock's time line and finish in from_seconds, which splits
 * them into fields and enforces years 1 to 9999. Adding before splitting lets rounded-up seconds
 * carry into minutes, days and years.
 */
#include "xlsx/serial_date.h"

#include <chrono>
#include <cmath>
#include <cstdint>

namespace xlsx {

namespace {

using namespace std::chrono;

constexpr double SECONDS_PER_DAY = 86400.0;

std::optional<core::DateTime> from_seconds(sys_seconds t) {
  // Times before 1970 are negative, so this must round down: one second before 1970 is 23:59:59 of
  // the previous day.
  auto day = floor<days>(t);
  year_month_day ymd{day};
  if (!ymd.ok() || int(ymd.year()) < 1 || int(ymd.year()) > 9999) return std::nullopt;
  hh_mm_ss hms{t - day};
  return core::DateTime{int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())),
                        int(hms.hours().count()), int(hms.minutes().count()), int(hms.seconds().count())};
}

bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<core::DateTime> serial_to_datetime(double serial, bool date1904) {
  // Years 1 to 9999 lie well inside this range in both systems.
  if (!std::isfinite(serial) || serial < -693593.0 || serial > 2958466.0) return std::nullopt;
  // floor keeps the fraction at 0 or more: -0.25 is day -1 plus 0.75, which is 18:00. A fraction
  // that rounds to 86400 seconds carries into the next day.
  double whole = std::floor(serial);
  auto day = static_cast<std::int64_t>(whole);
  auto second = static_cast<std::int64_t>(std::llround((serial - whole) * SECONDS_PER_DAY));
  sys_days epoch = date1904 ? sys_days{1904y / January / 1} : sys_days{1899y / December / 30};
  // Serial 1 becomes day 2, 1900-01-01, and 59 becomes day 60, 1900-02-28. Serials below 1 are
  // times and stay unshifted.
  if (!date1904 && serial >= 1 && serial < 60) ++day;
  return from_seconds(epoch + days{day} + seconds{second});
}

std::optional<core::DateTime> parse_iso_datetime(std::string_view s) {
  int y = 1899, mo = 12, d = 30, h = 0, mi = 0, sec = 0;
  bool time_only = s.size() >= 3 && s[2] == ':';
  if (!time_only && (!digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
                     !digits(s, 8, 2, d)))
    return std::nullopt;
  year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
  if (!ymd.ok()) return std::nullopt;
  double fraction = 0;
  std::size_t pos = time_only ? 0 : 10;
  if (time_only || (pos < s.size() && (s[pos] == 'T' || s[pos] == ' '))) {
    if (!time_only) ++pos;
    if (!digits(s, pos, 2, h) || s.size() < pos + 8 || s[pos + 2] != ':' || !digits(s, pos + 3, 2, mi) ||
        s[pos + 5] != ':' || !digits(s, pos + 6, 2, sec) || h > 23 || mi > 59 || sec > 59)
      return std::nullopt;
    pos += 8;
    if (pos < s.size() && s[pos] == '.') {
      double scale = 0.1;
      for (++pos; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos, scale /= 10) fraction += (s[pos] - '0') * scale;
    }
    if (pos < s.size() && s[pos] == 'Z') ++pos;
  }
  // Refuses leftovers such as "junk" or a zone offset like "+01:00".
  if (pos != s.size()) return std::nullopt;
  // 15:59:59.999 gains one second here and becomes 16:00:00.
  sys_seconds t = sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec + (fraction >= 0.5 ? 1 : 0)};
  return from_seconds(t);
}

}  // namespace xlsx
