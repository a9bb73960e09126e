#pragma once
// Copies a generated site to the web host over FTP or explicit FTPS, on one connection,
// creating remote folders as needed and skipping files the server holds with the same size.
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "fendril/workbook/data_models.h"

namespace fendril {

// One progress record: "type" names it ("ftp_start", "file_start", "file_skip", "progress",
// "file_done", "file_error", "ftp_done"); the other keys depend on the type.
using FtpEvent = nlohmann::ordered_json;
using FtpProgressCallback = std::function<void(const FtpEvent&)>;

enum class FtpEventType { Start, FileStart, FileSkip, Progress, FileDone, FileError, Done, Unknown };
FtpEventType ftp_event_type(const FtpEvent& event);
// The summary of a publication, from its "ftp_done" event:
// "FTP -> /www/ : 3 envoyé(s), 0 ignoré(s), 0 erreur(s)."
std::string ftp_summary_line(const FtpEvent& done);

// How the TLS peer is checked. The server's certificate and host name are always verified;
// by default against the system's certificate authorities.
struct FtpTlsOptions {
  // PEM file of the authorities to trust instead (a host's own authority, or the host's
  // self-signed certificate itself). Empty: the system's authorities.
  std::filesystem::path ca_file;
};

// Connection, TLS, login, folder or listing failure; the message is for the user and never
// holds the password.
class FtpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The server answered the AUTH TLS that starts explicit FTPS with a refusal.
class FtpTlsRefusedError : public FtpError {
 public:
  using FtpError::FtpError;
};

// A connection test: connects, secures the control channel when cfg.ftp_tls, logs in and changes
// into cfg.ftp_remote_dir when it is not empty, creating nothing, then quits. Throws
// std::invalid_argument for an unusable host or port, FtpError (FtpTlsRefusedError when TLS is
// refused) when the server cannot be used.
void ftp_check_connection(const SiteConfig& cfg, const FtpTlsOptions& tls = {},
                          std::chrono::seconds timeout = std::chrono::seconds(15));

// Publishes local_dir into cfg.ftp_remote_dir; the "ftp_done" event carries the summary
// (ftp_summary_line), which the caller shows. Throws std::invalid_argument before any connection
// when a setting is missing,
// FtpError when publishing cannot go on. Errors of progress_cb are ignored.
void publish_ftp(const SiteConfig& cfg, const std::filesystem::path& local_dir,
                 const FtpProgressCallback& progress_cb = {}, const FtpTlsOptions& tls = {});

}  // namespace fendril
