#pragma once
// What the window shows for each progress event of a build: the status line, the progress bar and the
// log. Display-free, so the pump on the UI thread only applies it.
#include <optional>
#include <string>

#include "fendril/publish/ftp_publish.h"

namespace fendril {

struct ProgressUpdate {
  std::optional<std::string> status;
  std::optional<double> progress;  // 0 to 100
  std::optional<std::string> log;
  bool operator==(const ProgressUpdate&) const = default;
};

// One FTP event by its "type"; unknown types change nothing.
ProgressUpdate ftp_event_update(const FtpEvent& event);

}  // namespace fendril
