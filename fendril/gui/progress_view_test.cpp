/*
 * Runs ftp_event_update over a table of JSON events, one or more per branch, and compares the
 * status, log and progress it returns with the expected ones.
 */
#include "fendril/gui/progress_view.h"

#include <gtest/gtest.h>

namespace fendril {
namespace {

TEST(FtpEventUpdate, StatusProgressAndLogByType) {
  struct Case {
    const char* json;
    ProgressUpdate expected;
  };
  // The edge cases are a total passed by the sent bytes (capped at 100), a total of zero (0%), a
  // file_done with no members (the fallbacks show) and an unknown type (an empty update).
  const Case cases[] = {
      {R"j({"type": "ftp_start", "total_files": 12, "total_bytes": 900})j",
       {.status = "FTP : préparation (12 fichiers)…", .progress = 0.0}},
      {R"j({"type": "file_start", "i": 3, "n": 12, "relpath": "livres/a.html", "sent_total": 300, "total_bytes": 900})j",
       {.status = "FTP 3/12 : livres/a.html — 33%", .progress = 100.0 / 3}},
      {R"j({"type": "progress", "i": 1, "n": 2, "relpath": "x", "sent_total": 2500, "total_bytes": 1000})j",
       {.status = "FTP 1/2 : x — 100%", .progress = 100.0}},
      {R"j({"type": "file_skip", "i": 2, "n": 2, "relpath": "y", "sent_total": 0, "total_bytes": 0})j",
       {.status = "FTP 2/2 : y — 0%", .progress = 0.0}},
      {R"j({"type": "file_done"})j", {.status = "FTP 0/0 :  — 0%", .progress = 0.0}},
      {R"j({"type": "file_error", "relpath": "z.html", "error": "envoi refusé (550)"})j",
       {.log = "❌ FTP erreur sur z.html: envoi refusé (550)"}},
      {R"j({"type": "ftp_done", "uploaded": 10, "skipped": 1, "errors": 1})j",
       {.status = "FTP terminé ✅  envoyés=10  ignorés=1  erreurs=1", .progress = 100.0}},
      {R"j({"type": "autre"})j", {}},
  };
  for (const auto& c : cases) {
    const auto update = ftp_event_update(FtpEvent::parse(c.json));
    EXPECT_EQ(update.status, c.expected.status) << c.json;
    EXPECT_EQ(update.log, c.expected.log) << c.json;
    // ASSERT, not EXPECT: both sides are dereferenced below, so the test must stop when just one
    // of them holds a value.
    ASSERT_EQ(update.progress.has_value(), c.expected.progress.has_value()) << c.json;
    if (update.progress) {
      // Compared with a small tolerance, as 300 / 900 * 100 and 100 / 3 may round differently in
      // the last bits.
      EXPECT_DOUBLE_EQ(*update.progress, *c.expected.progress) << c.json;
    }
  }
}

}  // namespace
}  // namespace fendril
