/*
 * Turns one FTP event, a JSON object, into the status, progress and log text the window should
 * show. The event's type picks the branch, and two helpers read members with a fallback, so an
 * absent member gives a default instead of an exception. Parts a branch leaves unset stay empty,
 * and no state is kept between calls.
 */
#include "fendril/gui/progress_view.h"

#include <algorithm>

#include <fmt/format.h>

namespace fendril {

namespace {

// A member as text: numbers without a fraction as integers, strings as they are.
std::string member_text(const FtpEvent& event, const char* key, const std::string& fallback) {
  const auto it = event.find(key);
  if (it == event.end() || it->is_null()) return fallback;
  if (it->is_string()) return it->get<std::string>();
  // Formatted with fmt because dump() would write a whole float as "3.0".
  if (it->is_number_float()) return fmt::format("{}", it->get<double>());
  return it->dump();
}

double member_number(const FtpEvent& event, const char* key, double fallback) {
  const auto it = event.find(key);
  if (it == event.end() || !it->is_number()) return fallback;
  return it->get<double>();
}

}  // namespace

ProgressUpdate ftp_event_update(const FtpEvent& event) {
  const std::string type = member_text(event, "type", "");
  if (type == "ftp_start")
    return {.status = "FTP : préparation (" + member_text(event, "total_files", "0") + " fichiers)…", .progress = 0.0};
  if (type == "file_start" || type == "progress" || type == "file_done" || type == "file_skip") {
    const double sent = member_number(event, "sent_total", 0);
    double total = member_number(event, "total_bytes", 1);
    // A zero total becomes 1 to avoid dividing by zero, so an empty upload reads 0%. 300 of 900
    // bytes gives 33.3, shown as 33%; 2500 of 1000 is capped at 100.
    if (total == 0) total = 1;
    const double percent = total <= 0 ? 0.0 : std::min(100.0, sent / total * 100.0);
    return {.status = "FTP " + member_text(event, "i", "0") + "/" + member_text(event, "n", "0") + " : " +
                      member_text(event, "relpath", "") + " — " + fmt::format("{:.0f}", percent) + "%",
            .progress = percent};
  }
  if (type == "file_error")
    return {.log = "❌ FTP erreur sur " + member_text(event, "relpath", "") + ": " + member_text(event, "error", "")};
  if (type == "ftp_done")
    return {.status = "FTP terminé ✅  envoyés=" + member_text(event, "uploaded", "0") + "  ignorés=" +
                      member_text(event, "skipped", "0") + "  erreurs=" + member_text(event, "errors", "0"),
            .progress = 100.0};
  return {};
}

}  // namespace fendril
