#pragma once
// What a build tells the person waiting for it: the stages it goes through, the book pages
// written so far, warnings, FTP publishing events and plain log lines. Everything that leaves a
// build on its way to a screen goes through one BuildObserver; the command line prints it
// (orchestrator_cli), a window posts each call to its UI queue.
//
// Threads: the calls come from the thread running the build, except pages_written, which the
// page writers call from their worker threads, one call at a time. An observer must therefore
// not touch widgets itself; it copies what it needs and hands it to its UI thread. A call that
// throws is an error of the observer, not of the build: the build catches and ignores it.
//
// The values are typed (enums, counts); French text is made at the edge, by stage_text and
// the observer that shows it.
#include <cstddef>
#include <string>

#include "fendril/publish/ftp_publish.h"

namespace fendril {

// The stages of one generation, in the order a full build goes through them.
enum class BuildStage {
  ReadWorkbook,
  Validate,
  Compose,  // the staging folder is opened; the stages up to SwapOutput run inside it
  CopyAssets,
  CopyCovers,
  WriteCatalogueJson,
  WriteNews,
  WriteListings,
  WriteBookPages,
  WriteSections,
  WriteSeoFiles,
  SwapOutput,
  PublishFtp,
};

enum class Severity { Info, Warning };

// A problem that did not stop the build; `code` is stable ("OutputBackupCleanupWarning"),
// `message` is French and meant for the user.
struct BuildWarning {
  std::string code;
  std::string message;
};

class BuildObserver {
 public:
  virtual ~BuildObserver() = default;
  // `items` counts what the stage works on where that is known (the books of WriteBookPages), else 0.
  virtual void stage_started(BuildStage /*stage*/, std::size_t /*items*/) {}
  // Only for a stage that finished; a failing stage ends with the build's error instead.
  virtual void stage_ended(BuildStage /*stage*/) {}
  // `done` book pages of `total` are written; the last call has done == total.
  virtual void pages_written(std::size_t /*done*/, std::size_t /*total*/) {}
  virtual void warning(const BuildWarning& /*warning*/) {}
  // One FTP publishing event; `event` holds its fields under the names of FtpEvent.
  virtual void ftp_event(FtpEventType /*type*/, const FtpEvent& /*event*/) {}
  // A line for the log, such as the summary of an FTP publication.
  virtual void log_line(Severity /*severity*/, const std::string& /*text*/) {}
};

// The log line of a stage: "Lecture du classeur…", "Écriture des pages livres (120)…"...
std::string stage_text(BuildStage stage, std::size_t items);

// Publishes like publish_ftp, telling `observer` each event and, at the end, the summary line
// ("FTP -> /www/ : 3 envoyé(s), 0 ignoré(s), 0 erreur(s).") as an Info log line.
void publish_ftp_observed(const SiteConfig& cfg, const std::filesystem::path& local_dir, const FtpTlsOptions& tls,
                          BuildObserver& observer);

}  // namespace fendril
