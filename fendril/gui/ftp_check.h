#pragma once
// Whether the workbook's CONFIG sheet allows FTP publishing, and the window's real connection test.
#include <filesystem>
#include <string>

#include "fendril/publish/ftp_publish.h"
#include "fendril/workbook/data_models.h"

namespace fendril {

// load_config of the workbook's "CONFIG" sheet; reader errors reach the caller.
SiteConfig read_cfg_from_excel(const std::filesystem::path& excel_path);

struct FtpConfigStatus {
  bool ok = false;
  std::string reason;  // "ok", or why publishing is not possible
  bool operator==(const FtpConfigStatus&) const = default;
};
// Retourne (ok, raison) pour activer la publication FTP.
FtpConfigStatus ftp_config_status(const std::filesystem::path& excel_path);

// The four FTP settings as the checks read them: trimmed, trailing dots removed from the folder.
SiteConfig trimmed_ftp_settings(SiteConfig cfg);

struct FtpTestOutcome {
  bool ok = false;
  std::string message;
};
// A real test: connect, log in, change to the remote folder when one is given. "plain"/"ftp": plain
// FTP only; "ftps"/"tls"/"explicit": explicit TLS only; anything else: explicit TLS, then plain FTP
// when the server refuses TLS. Other errors are thrown (the window shows their text).
FtpTestOutcome ftp_try_connect(const SiteConfig& cfg, const FtpTlsOptions& tls = {},
                               const std::string& security = "auto");

// The state of the FTP controls of the window for a workbook field.
struct FtpControls {
  bool publish_enabled = false;  // false also unticks the box
  bool test_enabled = false;
  std::string light_color = "gray";
  std::string status;
  bool operator==(const FtpControls&) const = default;
};
// Active/désactive la case 'Publier par FTP' en fonction de l'Excel.
FtpControls ftp_controls_for(const std::string& excel_field);

// "~" and "~/..." with the user's home folder; anything else unchanged.
std::filesystem::path expand_user(const std::string& text);

}  // namespace fendril
