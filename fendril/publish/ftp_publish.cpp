#include "fendril/publish/ftp_publish.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/files.h"
#include "core/os.h"
#include "core/unicode.h"
#include "core/url.h"

namespace fs = std::filesystem;

namespace fendril {
namespace {

constexpr long STOR_BLOCK = 65536;
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(80);
constexpr long TIMEOUT_SECONDS = 30;
constexpr int POLL_MILLISECONDS = 1;

struct UploadEntry {
  fs::path local_path;
  std::string rel_dir;  // "/"-separated, "." at the root
  std::string name;
  std::uintmax_t size = 0;
};

bool _is_log_file(const std::string& name) {
  const std::string lower = core::unicode::to_lower(name);
  return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".log") == 0;
}

// Top-down walk in the order the file system lists entries: a folder's files, then its
// subfolders. Links are neither followed nor sent, so nothing outside the site leaves.
void _walk(const fs::path& folder, const std::string& rel_dir, std::vector<UploadEntry>& out) {
  std::vector<std::pair<fs::path, std::string>> subfolders;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto status = entry.symlink_status();
    const std::string name = entry.path().filename().string();
    if (fs::is_directory(status)) {
      subfolders.emplace_back(entry.path(), rel_dir == "." ? name : rel_dir + "/" + name);
    } else if (fs::is_regular_file(status) && !_is_log_file(name)) {
      out.push_back({entry.path(), rel_dir, name, entry.file_size()});
    }
  }
  for (const auto& [path, rel] : subfolders) _walk(path, rel, out);
}

std::vector<UploadEntry> _build_upload_list(const fs::path& local_dir) {
  std::vector<UploadEntry> entries;
  try {
    _walk(fs::canonical(local_dir), ".", entries);
  } catch (const fs::filesystem_error& e) {
    throw FtpError("FTP : lecture du dossier local impossible : " + e.path1().string() + " (" +
                   e.code().message() + ")");
  }
  return entries;
}

std::vector<std::string> _path_parts(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// URL path of a remote folder. A leading "/" starts from the server root ("%2F" makes
// libcurl change to "/" first); otherwise from the folder the server gave after login.
std::string _folder_url_path(const std::string& folder) {
  std::string url = "/";
  const bool absolute = !folder.empty() && (folder.front() == '/' || folder.front() == '\\');
  if (absolute) url += "%2F/";
  for (const auto& part : _path_parts(folder)) url += core::percent_encode(part) + "/";
  return url;
}

// The host goes into a URL: anything that would change what the URL designates is refused.
void _check_host(const std::string& host) {
  const bool ipv6 = host.find(':') != std::string::npos;
  const bool bad = std::any_of(host.begin(), host.end(), [ipv6](unsigned char c) {
    if (ipv6) return !(std::isxdigit(c) || c == ':' || c == '.');
    return c <= ' ' || c == 0x7f || std::strchr("/?#@\\[]%", c) != nullptr;
  });
  if (bad) {
    throw std::invalid_argument("FTP : nom de serveur invalide dans ftp_host : « " + host + " ».");
  }
}

std::string _url_host(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

void _init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl before 8.0 does not start TLS on an accepted (active) data connection: the server
// rejects every transfer. Saying so up front beats one error per file.
void _check_active_tls_supported(const SiteConfig& cfg) {
  if (!cfg.ftp_tls || cfg.ftp_passive) return;
  _init_curl_once();
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info->version_num < 0x080000) {
    throw FtpError(std::string("FTP : le mode actif chiffré (ftp_tls avec ftp_passive faux) ne "
                               "fonctionne pas avec libcurl ") +
                   info->version + " ; passez ftp_passive à vrai dans CONFIG.");
  }
}

size_t _discard(char*, size_t size, size_t nitems, void*) { return size * nitems; }

using RemoteSizes = std::unordered_map<std::string, std::uintmax_t>;

size_t _append(char* data, size_t size, size_t nitems, void* text) {
  static_cast<std::string*>(text)->append(data, size * nitems);
  return size * nitems;
}

// Sizes of the regular files in an MLSD reply: one "fact=value;...; name" line per entry,
// facts case-insensitive, the name after the first space.
RemoteSizes _sizes_from_mlsd(const std::string& reply) {
  RemoteSizes sizes;
  std::size_t start = 0;
  while (start < reply.size()) {
    std::size_t end = reply.find('\n', start);
    if (end == std::string::npos) end = reply.size();
    std::string_view line(reply.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    bool is_file = false;
    std::optional<std::uintmax_t> size;
    std::string_view facts = line.substr(0, space);
    while (!facts.empty()) {
      const std::size_t semicolon = facts.find(';');
      const std::string_view fact = facts.substr(0, semicolon);
      facts = semicolon == std::string_view::npos ? std::string_view() : facts.substr(semicolon + 1);
      const std::size_t equals = fact.find('=');
      if (equals == std::string_view::npos) continue;
      const std::string key = core::unicode::to_lower(fact.substr(0, equals));
      const std::string_view value = fact.substr(equals + 1);
      if (key == "type") is_file = core::unicode::to_lower(value) == "file";
      if (key == "size" && !value.empty() &&
          std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        size = std::stoull(std::string(value));
      }
    }
    if (is_file && size) sizes[std::string(line.substr(space + 1))] = *size;
  }
  return sizes;
}

struct ReadContext {
  std::ifstream* in;
  std::function<void(std::size_t)> on_block;
  bool read_failed = false;
};

size_t _read_block(char* buffer, size_t size, size_t nitems, void* userdata) {
  auto* ctx = static_cast<ReadContext*>(userdata);
  const auto want = static_cast<std::streamsize>(std::min<size_t>(size * nitems, STOR_BLOCK));
  ctx->in->read(buffer, want);
  const auto got = static_cast<std::size_t>(ctx->in->gcount());
  if (ctx->in->bad()) {
    ctx->read_failed = true;
    return CURL_READFUNC_ABORT;
  }
  try {
    if (got > 0) ctx->on_block(got);
  } catch (...) {
    // Nothing may unwind through libcurl; counting is best effort.
  }
  return got;
}

// A transfer cut short (data connection dropped, time-out): worth one more try.
class FtpTransferCut : public FtpError {
 public:
  using FtpError::FtpError;
};

// One libcurl handle for the whole run, so every request reuses the logged-in connection.
class FtpSession {
 public:
  FtpSession(const SiteConfig& cfg, int port, const FtpTlsOptions& tls)
      : password_(cfg.ftp_password),
        base_url_("ftp://" + _url_host(cfg.ftp_host) + ":" + std::to_string(port)),
        where_(cfg.ftp_host + ":" + std::to_string(port)) {
    _init_curl_once();
    if (!curl_ || !multi_) throw FtpError("FTP : initialisation de libcurl impossible.");
    errbuf_.fill('\0');
    curl_easy_setopt(curl_.get(), CURLOPT_ERRORBUFFER, errbuf_.data());
    curl_easy_setopt(curl_.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_.get(), CURLOPT_PROTOCOLS_STR, "ftp");
    // Server replies are kept (the last one explains a refusal), never echoed to standard output.
    curl_easy_setopt(curl_.get(), CURLOPT_HEADERFUNCTION, _keep_reply);
    curl_easy_setopt(curl_.get(), CURLOPT_HEADERDATA, &last_reply_);
    curl_easy_setopt(curl_.get(), CURLOPT_WRITEFUNCTION, _discard);
    // Credentials are options, never part of a URL that could end up in a message.
    curl_easy_setopt(curl_.get(), CURLOPT_USERNAME, cfg.ftp_user.c_str());
    curl_easy_setopt(curl_.get(), CURLOPT_PASSWORD, cfg.ftp_password.c_str());
    curl_easy_setopt(curl_.get(), CURLOPT_CONNECTTIMEOUT, TIMEOUT_SECONDS);
    curl_easy_setopt(curl_.get(), CURLOPT_SERVER_RESPONSE_TIMEOUT, TIMEOUT_SECONDS);
    curl_easy_setopt(curl_.get(), CURLOPT_ACCEPTTIMEOUT_MS, TIMEOUT_SECONDS * 1000);
    curl_easy_setopt(curl_.get(), CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_MULTICWD));
    // Changes into each folder; creates it when that fails, then changes into it.
    curl_easy_setopt(curl_.get(), CURLOPT_FTP_CREATE_MISSING_DIRS,
                     static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
    curl_easy_setopt(curl_.get(), CURLOPT_UPLOAD_BUFFERSIZE, STOR_BLOCK);
    if (!cfg.ftp_passive) curl_easy_setopt(curl_.get(), CURLOPT_FTPPORT, "-");
    if (cfg.ftp_tls) {
      curl_easy_setopt(curl_.get(), CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
      curl_easy_setopt(curl_.get(), CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
      curl_easy_setopt(curl_.get(), CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
      curl_easy_setopt(curl_.get(), CURLOPT_SSL_VERIFYPEER, 1L);
      curl_easy_setopt(curl_.get(), CURLOPT_SSL_VERIFYHOST, 2L);
      if (!tls.ca_file.empty()) {
        std::error_code ec;
        if (!fs::is_regular_file(tls.ca_file, ec)) {
          throw FtpError("FTP : fichier d'autorités de certification introuvable : " +
                         tls.ca_file.string());
        }
        curl_easy_setopt(curl_.get(), CURLOPT_CAINFO, tls.ca_file.c_str());
      }
    }
  }

  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;

  // Connects, secures the control channel when asked, logs in.
  void open() {
    const CURLcode code = _info_request(base_url_ + "/");
    if (code == CURLE_OK) return;
    const std::string reply = _reply();
    const bool wants_tls = reply.find("TLS") != std::string::npos || reply.find("SSL") != std::string::npos;
    switch (code) {
      case CURLE_LOGIN_DENIED:
        if (wants_tls)  // "550 SSL/TLS required on the control channel": not a wrong password
          throw FtpError("FTP : le serveur " + where_ +
                         " exige une connexion chiffrée : mettez ftp_tls à oui dans CONFIG (réponse du serveur : " +
                         reply + ").");
        throw FtpError("FTP : le serveur " + where_ +
                       " refuse la connexion : identifiant ou mot de passe incorrect (" +
                       _detail(code) + ").");
      case CURLE_USE_SSL_FAILED:
        throw FtpTlsRefusedError("FTP : le serveur " + where_ +
                       " n'accepte pas le chiffrement TLS demandé par ftp_tls (" + _detail(code) +
                       ").");
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CACERT_BADFILE:
        throw FtpError("FTP : connexion sécurisée à " + where_ +
                       " refusée, le certificat du serveur n'a pas pu être vérifié (" +
                       _detail(code) + ").");
      case CURLE_SSL_CONNECT_ERROR:
        throw FtpError("FTP : la négociation TLS avec " + where_ + " a échoué (" + _detail(code) + ").");
      default:
        throw FtpError("FTP : connexion à " + where_ + " impossible (" + _detail(code) + ").");
    }
  }

  // The folder walk: into each part of folder, creating the missing ones.
  void change_to(const std::string& folder) {
    const CURLcode code = _info_request(base_url_ + _folder_url_path(folder));
    if (code != CURLE_OK) {
      throw FtpError("FTP : impossible d'ouvrir ou de créer le dossier distant « " + folder +
                     " » (" + _detail(code) + ").");
    }
  }

  // Changes into folder without creating anything.
  void enter(const std::string& folder) {
    curl_easy_setopt(curl_.get(), CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_NONE));
    const CURLcode code = _info_request(base_url_ + _folder_url_path(folder));
    curl_easy_setopt(curl_.get(), CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
    if (code != CURLE_OK) {
      throw FtpError("FTP : impossible d'ouvrir le dossier distant « " + folder + " » (" + _detail(code) + ").");
    }
  }

  void set_timeout(long seconds) {
    curl_easy_setopt(curl_.get(), CURLOPT_CONNECTTIMEOUT, seconds);
    curl_easy_setopt(curl_.get(), CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
  }

  // Sizes of the files the server lists in folder (one MLSD); nothing when it cannot list.
  std::optional<RemoteSizes> list_sizes(const std::string& folder) {
    std::string reply;
    curl_easy_setopt(curl_.get(), CURLOPT_URL, (base_url_ + _folder_url_path(folder)).c_str());
    curl_easy_setopt(curl_.get(), CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl_.get(), CURLOPT_CUSTOMREQUEST, "MLSD");
    curl_easy_setopt(curl_.get(), CURLOPT_WRITEFUNCTION, _append);
    curl_easy_setopt(curl_.get(), CURLOPT_WRITEDATA, &reply);
    const CURLcode code = _perform();
    curl_easy_setopt(curl_.get(), CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(curl_.get(), CURLOPT_WRITEFUNCTION, _discard);
    curl_easy_setopt(curl_.get(), CURLOPT_WRITEDATA, nullptr);
    if (code != CURLE_OK) return std::nullopt;
    return _sizes_from_mlsd(reply);
  }

  // The size the server reports for name in folder (SIZE), when it reports one.
  std::optional<std::uintmax_t> remote_size(const std::string& folder, const std::string& name) {
    if (_info_request(_file_url(folder, name)) != CURLE_OK) return std::nullopt;
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length < 0) {
      return std::nullopt;
    }
    return static_cast<std::uintmax_t>(length);
  }

  // STOR of the file's bytes in 64 KiB blocks; on_block gets each block's length.
  void store(const std::string& folder, const UploadEntry& entry,
             std::function<void(std::size_t)> on_block) {
    std::ifstream in(entry.local_path, std::ios::binary);
    if (!in) {
      throw FtpError("lecture impossible de " + entry.local_path.string() + " (" +
                     std::strerror(errno) + ")");
    }
    ReadContext ctx{&in, std::move(on_block)};
    curl_easy_setopt(curl_.get(), CURLOPT_URL, _file_url(folder, entry.name).c_str());
    curl_easy_setopt(curl_.get(), CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl_.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl_.get(), CURLOPT_READFUNCTION, _read_block);
    curl_easy_setopt(curl_.get(), CURLOPT_READDATA, &ctx);
    curl_easy_setopt(curl_.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(entry.size));
    const CURLcode code = _perform();
    curl_easy_setopt(curl_.get(), CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(curl_.get(), CURLOPT_READDATA, nullptr);
    if (ctx.read_failed) {
      throw FtpError("lecture interrompue de " + entry.local_path.string());
    }
    if (code == CURLE_OK) return;
    const std::string reply = _reply();
    if (code == CURLE_UPLOAD_FAILED || code == CURLE_REMOTE_ACCESS_DENIED || code == CURLE_REMOTE_DISK_FULL)
      throw FtpError("envoi refusé par le serveur : " + (reply.empty() ? _detail(code) : reply));
    throw FtpTransferCut("envoi interrompu (" + _detail(code) + ")");
  }

 private:
  // The server's last reply line ("550 Permission denied."), password masked.
  std::string _reply() const { return _masked(last_reply_); }

  static size_t _keep_reply(char* data, size_t size, size_t nitems, void* user) {
    auto* reply = static_cast<std::string*>(user);
    std::string line(data, size * nitems);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0]))) *reply = line;
    return size * nitems;
  }

  std::string _file_url(const std::string& folder, const std::string& name) const {
    return base_url_ + _folder_url_path(folder) + core::percent_encode(name);
  }

  CURLcode _info_request(const std::string& url) {
    curl_easy_setopt(curl_.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_.get(), CURLOPT_NOBODY, 1L);
    return _perform();
  }

  // One request on the kept connection. libcurl sometimes leaves its next step (opening a
  // data connection) for a later call without asking for one, which would idle a whole second
  // inside curl_easy_perform; driving the transfer with a short poll bounds that wait.
  CURLcode _perform() {
    errbuf_[0] = '\0';
    last_reply_.clear();
    curl_multi_add_handle(multi_.get(), curl_.get());
    int running = 1;
    CURLMcode status = CURLM_OK;
    while (running && status == CURLM_OK) {
      status = curl_multi_perform(multi_.get(), &running);
      if (running && status == CURLM_OK) {
        status = curl_multi_poll(multi_.get(), nullptr, 0, POLL_MILLISECONDS, nullptr);
      }
    }
    CURLcode result = CURLE_OK;
    if (status != CURLM_OK) {
      std::snprintf(errbuf_.data(), errbuf_.size(), "%s", curl_multi_strerror(status));
      result = CURLE_RECV_ERROR;
    }
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &pending)) {
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    curl_multi_remove_handle(multi_.get(), curl_.get());
    return result;
  }

  // libcurl's own words for the failure, with any trace of the password removed: servers
  // sometimes echo what they received.
  std::string _detail(CURLcode code) const {
    std::string text = errbuf_[0] != '\0' ? std::string(errbuf_.data()) : curl_easy_strerror(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return _masked(text);
  }

  std::string _masked(std::string text) const {
    if (!password_.empty()) {
      for (std::size_t at = text.find(password_); at != std::string::npos;
           at = text.find(password_, at)) {
        text.replace(at, password_.size(), "********");
      }
    }
    return text;
  }

  std::string last_reply_;
  std::array<char, CURL_ERROR_SIZE> errbuf_{};  // outlives both handles, which write into it
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl_{curl_easy_init(), curl_easy_cleanup};
  // The connection stays in this handle's cache between requests; cleaning it up, before the
  // easy handle, ends the connection with QUIT.
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi_{curl_multi_init(), curl_multi_cleanup};
  std::string password_;
  std::string base_url_;
  std::string where_;
};

class Publisher {
 public:
  explicit Publisher(const FtpProgressCallback& cb) : cb_(cb) {}

  void emit(const FtpEvent& event) const {
    if (!cb_) return;
    try {
      cb_(event);
    } catch (...) {
      // A failing progress display must not stop the upload.
    }
  }

  void maybe_emit_progress(std::uintmax_t file_sent, std::uintmax_t file_size, std::size_t i,
                           std::size_t n, const std::string& relpath, std::uintmax_t sent_total,
                           std::uintmax_t total_bytes) {
    const auto now = std::chrono::steady_clock::now();
    if (last_progress_ && now - *last_progress_ < PROGRESS_INTERVAL) return;
    last_progress_ = now;
    emit({{"type", "progress"},
          {"i", i},
          {"n", n},
          {"relpath", relpath},
          {"file_sent", file_sent},
          {"file_size", file_size},
          {"sent_total", sent_total},
          {"total_bytes", total_bytes}});
  }

 private:
  const FtpProgressCallback& cb_;
  std::optional<std::chrono::steady_clock::time_point> last_progress_;
};

std::string _target_folder(const std::string& remote_dir, const std::string& rel_dir) {
  if (rel_dir.empty() || rel_dir == ".") return remote_dir;
  std::string base = remote_dir;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/" + rel_dir;
}


// What was last uploaded where, kept outside the output folder (which each build recomposes): per host,
// user and remote folder, each file's size and content fingerprint. A file is skipped only when both
// match the local file and the server reports the same size.
class UploadRecord {
 public:
  UploadRecord(const SiteConfig& cfg, int port) {
    const auto cache = core::os::cache_folder();
    if (!cache) return;
    const std::string key = cfg.ftp_host + ":" + std::to_string(port) + "|" + cfg.ftp_user + "|" + cfg.ftp_remote_dir;
    path_ = *cache / "fendril" / ("ftp-" + fingerprint_text(key) + ".json");
    try {
      const auto saved = nlohmann::json::parse(core::read_file(path_));
      for (const auto& [relpath, file] : saved.at("files").items())
        files_[relpath] = {file.at("size").get<std::uintmax_t>(), file.at("hash").get<std::string>()};
    } catch (const std::exception&) {
      files_.clear();  // no record, or an unreadable one: every file is sent
    }
  }

  bool holds(const std::string& relpath, std::uintmax_t size, const std::string& hash) const {
    const auto it = files_.find(relpath);
    return it != files_.end() && it->second.size == size && it->second.hash == hash;
  }
  void sent(const std::string& relpath, std::uintmax_t size, std::string hash) {
    files_[relpath] = {size, std::move(hash)};
  }
  void forget(const std::string& relpath) { files_.erase(relpath); }

  // Written whole or not at all; a failure only costs a resend next time.
  void save() const {
    if (path_.empty()) return;
    nlohmann::json files = nlohmann::json::object();
    for (const auto& [relpath, file] : files_) files[relpath] = {{"size", file.size}, {"hash", file.hash}};
    try {
      fs::create_directories(path_.parent_path());
      const fs::path temporary = path_.string() + ".tmp";
      core::os::write_file_synced(temporary, nlohmann::json{{"files", files}}.dump());
      core::os::replace_file(temporary, path_);
    } catch (const std::exception&) {
    }
  }

  // FNV-1a, 64 bits: tells a changed file from an unchanged one (not a security check).
  static std::string fingerprint_text(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ULL;
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
  }
  static std::string fingerprint_file(const fs::path& path) {
    try {
      return fingerprint_text(core::read_file(path));
    } catch (const std::exception&) {
      return {};  // unreadable: never matches, so the upload reports the error
    }
  }

 private:
  struct File {
    std::uintmax_t size = 0;
    std::string hash;
  };
  fs::path path_;
  std::unordered_map<std::string, File> files_;
};

}  // namespace

void ftp_check_connection(const SiteConfig& cfg, const FtpTlsOptions& tls, std::chrono::seconds timeout) {
  if (cfg.ftp_host.empty()) throw std::invalid_argument("FTP incomplet : renseigner ftp_host dans CONFIG.");
  _check_host(cfg.ftp_host);
  if (cfg.ftp_port <= 0 || cfg.ftp_port > 65535) {
    throw std::invalid_argument("FTP : port invalide dans ftp_port : " + std::to_string(cfg.ftp_port) + ".");
  }
  _check_active_tls_supported(cfg);
  FtpSession session(cfg, cfg.ftp_port, tls);
  session.set_timeout(static_cast<long>(timeout.count()));
  session.open();
  if (!cfg.ftp_remote_dir.empty()) session.enter(cfg.ftp_remote_dir);
}

void publish_ftp(const SiteConfig& cfg, const fs::path& local_dir,
                 const FtpProgressCallback& progress_cb, const FtpTlsOptions& tls) {
  const std::string& remote_dir = cfg.ftp_remote_dir;
  if (cfg.ftp_host.empty() || cfg.ftp_user.empty() || cfg.ftp_password.empty() ||
      remote_dir.empty()) {
    throw std::invalid_argument(
        "FTP incomplet : renseigner ftp_host / ftp_user / ftp_password / ftp_remote_dir dans "
        "CONFIG.");
  }
  _check_host(cfg.ftp_host);
  const int port = cfg.ftp_port;
  if (port <= 0 || port > 65535) {
    throw std::invalid_argument("FTP : port invalide dans ftp_port : " + std::to_string(port) + ".");
  }

  _check_active_tls_supported(cfg);

  FtpSession session(cfg, port, tls);
  session.open();

  const std::vector<UploadEntry> entries = _build_upload_list(local_dir);
  std::uintmax_t total_bytes = 0;
  for (const auto& entry : entries) total_bytes += entry.size;

  Publisher out(progress_cb);
  const std::size_t n = entries.size();
  out.emit({{"type", "ftp_start"},
            {"remote_dir", remote_dir},
            {"total_files", n},
            {"total_bytes", total_bytes}});

  std::size_t uploaded = 0, skipped = 0, errors = 0;
  std::vector<std::pair<std::string, std::string>> failed;
  UploadRecord record(cfg, port);
  std::uintmax_t sent_total = 0;
  std::optional<std::string> current_folder;
  std::optional<RemoteSizes> listed_sizes;
  for (std::size_t i = 1; i <= n; ++i) {
    const UploadEntry& entry = entries[i - 1];
    const std::string folder = _target_folder(remote_dir, entry.rel_dir);
    // The walk of the previous file already ended in this folder.
    if (folder != current_folder) session.change_to(folder);
    const std::string relpath =
        entry.rel_dir == "." ? entry.name : entry.rel_dir + "/" + entry.name;
    out.emit({{"type", "file_start"},
              {"i", i},
              {"n", n},
              {"relpath", relpath},
              {"file_size", entry.size}});

    // One listing per folder answers the size test for all its files; a server that cannot
    // list is asked file by file.
    if (folder != current_folder) {
      listed_sizes = session.list_sizes(folder);
      current_folder = folder;
    }
    std::optional<std::uintmax_t> remote_size;
    if (!listed_sizes) {
      remote_size = session.remote_size(folder, entry.name);
    } else if (const auto found = listed_sizes->find(entry.name); found != listed_sizes->end()) {
      remote_size = found->second;
    }
    // A file skipped as already there and a file sent are told alike.
    auto file_end = [&](const char* type) {
      out.emit({{"type", type},
                {"i", i},
                {"n", n},
                {"relpath", relpath},
                {"file_size", entry.size},
                {"sent_total", sent_total},
                {"total_bytes", total_bytes}});
    };
    const std::string hash = UploadRecord::fingerprint_file(entry.local_path);
    if (remote_size == entry.size && !hash.empty() && record.holds(relpath, entry.size, hash)) {
      ++skipped;
      sent_total += entry.size;
      file_end("file_skip");
      continue;
    }

    // A transfer cut short is tried once more; the server's size then tells whether the file arrived whole.
    const std::uintmax_t sent_before = sent_total;
    for (int attempt = 1;; ++attempt) {
      try {
        std::uintmax_t file_sent = 0;
        sent_total = sent_before;
        session.store(folder, entry, [&](std::size_t block) {
          file_sent += block;
          sent_total += block;
          out.maybe_emit_progress(file_sent, entry.size, i, n, relpath, sent_total, total_bytes);
        });
        if (const auto arrived = session.remote_size(folder, entry.name); arrived && *arrived != entry.size)
          throw FtpTransferCut("envoi incomplet (" + std::to_string(*arrived) + " octets reçus sur " +
                               std::to_string(entry.size) + ")");
        ++uploaded;
        record.sent(relpath, entry.size, hash);
        file_end("file_done");
      } catch (const FtpTransferCut& e) {
        if (attempt < 2) continue;
        ++errors;
        failed.emplace_back(relpath, e.what());
        record.forget(relpath);
        out.emit({{"type", "file_error"}, {"i", i}, {"n", n}, {"relpath", relpath}, {"error", e.what()}});
      } catch (const FtpError& e) {
        ++errors;
        failed.emplace_back(relpath, e.what());
        record.forget(relpath);
        out.emit({{"type", "file_error"}, {"i", i}, {"n", n}, {"relpath", relpath}, {"error", e.what()}});
      }
      break;
    }
  }
  record.save();

  out.emit({{"type", "ftp_done"},
            {"remote_dir", remote_dir},
            {"uploaded", uploaded},
            {"skipped", skipped},
            {"errors", errors},
            {"sent_total", sent_total},
            {"total_bytes", total_bytes}});
  // The remote is the local site after a publish, or the run fails, naming what is missing online.
  if (!failed.empty()) {
    std::string names, causes;
    for (std::size_t k = 0; k < failed.size(); ++k) {
      if (k < 10) names += (k ? ", " : "") + failed[k].first;
      causes += "\n- " + failed[k].first + " : " + failed[k].second;
    }
    if (failed.size() > 10) names += " et " + std::to_string(failed.size() - 10) + " autre(s)";
    throw FtpError("FTP : " + std::to_string(failed.size()) + " fichier(s) non envoyé(s) : " + names + " (" +
                   std::to_string(uploaded) + " envoyé(s), " + std::to_string(skipped) + " ignoré(s), " +
                   std::to_string(errors) + " erreur(s))." + causes);
  }
}

FtpEventType ftp_event_type(const FtpEvent& event) {
  static const std::array<std::pair<std::string_view, FtpEventType>, 7> TYPES = {{
      {"ftp_start", FtpEventType::Start},
      {"file_start", FtpEventType::FileStart},
      {"file_skip", FtpEventType::FileSkip},
      {"progress", FtpEventType::Progress},
      {"file_done", FtpEventType::FileDone},
      {"file_error", FtpEventType::FileError},
      {"ftp_done", FtpEventType::Done},
  }};
  const auto type = event.find("type");
  if (type == event.end() || !type->is_string()) return FtpEventType::Unknown;
  for (const auto& [name, value] : TYPES)
    if (type->get<std::string>() == name) return value;
  return FtpEventType::Unknown;
}

std::string ftp_summary_line(const FtpEvent& done) {
  const auto count = [&](const char* key) { return std::to_string(done.value(key, std::size_t{0})); };
  return "FTP -> " + done.value("remote_dir", std::string()) + " : " + count("uploaded") + " envoyé(s), " +
         count("skipped") + " ignoré(s), " + count("errors") + " erreur(s).";
}

}  // namespace fendril
