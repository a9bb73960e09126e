/*
 * Turns build events into what the user sees. stage_text maps a stage to its French line, and
 * publish_ftp_observed wraps publish_ftp, passing each event on and holding back the summary until
 * the transfer has returned. If publish_ftp throws, no summary is logged.
 */
#include "fendril/pipeline/build_observer.h"

namespace fendril {

std::string stage_text(BuildStage stage, std::size_t items) {
  switch (stage) {
    case BuildStage::ReadWorkbook: return "Lecture du classeur…";
    case BuildStage::Validate: return "Validation des données…";
    case BuildStage::Compose: return "Génération du site dans un dossier temporaire…";
    case BuildStage::CopyAssets: return "Copie des assets…";
    case BuildStage::CopyCovers: return "Copie des couvertures…";
    case BuildStage::WriteCatalogueJson: return "Écriture de catalogue.json…";
    case BuildStage::WriteNews: return "Écriture des actualités…";
    case BuildStage::WriteListings: return "Écriture des pages libres et des listes…";
    // Only this stage shows items, so 120 gives "(120)"; the others ignore the count.
    case BuildStage::WriteBookPages: return "Écriture des pages livres (" + std::to_string(items) + ")…";
    case BuildStage::WriteSections: return "Écriture des collections et des revues…";
    case BuildStage::WriteSeoFiles: return "Écriture du sitemap et de robots.txt…";
    case BuildStage::SwapOutput: return "Remplacement du site précédent…";
    case BuildStage::PublishFtp: return "Publication FTP…";
  }
  // Reached only by a value outside the enum, which gives an empty string.
  return {};
}

void publish_ftp_observed(const SiteConfig& cfg, const std::filesystem::path& local_dir, const FtpTlsOptions& tls,
                          BuildObserver& observer) {
  std::optional<std::string> summary;
  publish_ftp(
      cfg, local_dir,
      [&](const FtpEvent& event) {
        const FtpEventType type = ftp_event_type(event);
        // Kept for after the return; a later Done event would replace it.
        if (type == FtpEventType::Done) summary = ftp_summary_line(event);
        observer.ftp_event(type, event);
      },
      tls);
  if (summary) {
    try {
      observer.log_line(Severity::Info, *summary);
    } catch (...) {
      // A failing display does not undo a publication.
    }
  }
}

}  // namespace fendril
