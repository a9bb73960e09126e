/*
 * Decides from the workbook's CONFIG sheet whether FTP can be offered, and makes the real
 * connection test. Settings are trimmed in one place, so the status check and the connection test
 * judge the same values. ftp_controls_for turns the status into widget states without any network
 * access; ftp_try_connect is the part that contacts a server.
 */
#include "fendril/gui/ftp_check.h"

#include <vector>

#include "core/paths.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "xlsx/workbook.h"

namespace fendril {

namespace fs = std::filesystem;

namespace {

// The second trim is for text left before the dots: "/www .." becomes "/www " and then "/www". A
// value made only of dots ends up empty, which ftp_config_status reports as missing.
std::string without_trailing_dots(std::string folder) {
  folder = core::unicode::trim(folder);
  if (folder.empty() || folder.back() != '.') return folder;
  while (!folder.empty() && folder.back() == '.') folder.pop_back();
  return core::unicode::trim(folder);
}

}  // namespace

SiteConfig read_cfg_from_excel(const fs::path& excel_path) {
  return load_config(xlsx::Workbook::open(excel_path), "CONFIG");
}

SiteConfig trimmed_ftp_settings(SiteConfig cfg) {
  cfg.ftp_host = core::unicode::trim(cfg.ftp_host);
  cfg.ftp_user = core::unicode::trim(cfg.ftp_user);
  cfg.ftp_password = core::unicode::trim(cfg.ftp_password);
  cfg.ftp_remote_dir = without_trailing_dots(cfg.ftp_remote_dir);
  return cfg;
}

FtpConfigStatus ftp_config_status(const fs::path& excel_path) {
  // The error code form does not throw: a path that cannot be examined counts as absent.
  std::error_code ec;
  if (!fs::exists(excel_path, ec)) return {false, "classeur non sélectionné"};
  SiteConfig cfg;
  try {
    cfg = trimmed_ftp_settings(read_cfg_from_excel(excel_path));
  } catch (const std::exception&) {
    return {false, "onglet CONFIG illisible"};
  }
  std::vector<std::string> missing;
  if (cfg.ftp_host.empty()) missing.push_back("ftp_host");
  if (cfg.ftp_user.empty()) missing.push_back("ftp_user");
  if (cfg.ftp_password.empty()) missing.push_back("ftp_password");
  if (cfg.ftp_remote_dir.empty()) missing.push_back("ftp_remote_dir");
  if (missing.empty()) return {true, "ok"};
  std::string names;
  for (const auto& name : missing) names += (names.empty() ? "" : ", ") + name;
  return {false, "champs manquants: " + names};
}

FtpTestOutcome ftp_try_connect(const SiteConfig& cfg, const FtpTlsOptions& tls, const std::string& security) {
  SiteConfig plain = trimmed_ftp_settings(cfg);
  // Both copies set ftp_tls themselves, so the value from the workbook has no effect here.
  plain.ftp_tls = false;
  SiteConfig secured = plain;
  secured.ftp_tls = true;
  auto plain_attempt = [&]() -> FtpTestOutcome {
    ftp_check_connection(plain, tls);
    return {true, "Connexion FTP OK"};
  };
  auto tls_attempt = [&]() -> FtpTestOutcome {
    ftp_check_connection(secured, tls);
    return {true, "Connexion FTPS (TLS explicite) OK"};
  };
  const std::string mode = core::ascii_lower(core::unicode::trim(security));
  if (mode == "plain" || mode == "ftp") return plain_attempt();
  if (mode == "ftps" || mode == "tls" || mode == "explicit") return tls_attempt();
  // Only FtpTlsRefusedError leads to the plain attempt; other errors pass to the caller without a
  // second try.
  try {
    return tls_attempt();
  } catch (const FtpTlsRefusedError&) {
    return plain_attempt();
  }
}

FtpControls ftp_controls_for(const std::string& excel_field) {
  const std::string path = core::unicode::trim(excel_field);
  if (path.empty()) return {.status = "(FTP indisponible : classeur non sélectionné)"};
  const FtpConfigStatus status = ftp_config_status(expand_user(path));
  // The light keeps its default gray because the settings are present but nothing has been tested.
  if (status.ok) return {.publish_enabled = true, .test_enabled = true, .status = "(FTP configuré – non testé)"};
  return {.status = "(FTP indisponible : " + status.reason + ")"};
}

fs::path expand_user(const std::string& text) { return core::expand_home(text); }

}  // namespace fendril
