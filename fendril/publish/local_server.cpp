/*
 * Serves one folder over HTTP on a loopback address, so that a generated site can be viewed in a
 * browser. start() binds a port, runs the httplib loop on its own thread and returns the URL once
 * that loop is running. A GET goes to _handle, which turns the URL into a real path through
 * _resolve and answers with a file, an index page, a folder listing, a redirect or a 404. Call
 * stop() before a second start(), since assigning to a std::thread that is still joinable
 * terminates the program.
 */
#include "fendril/publish/local_server.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/html.h"
#include "core/os.h"
#include "core/paths.h"
#include "core/unicode.h"
#include "core/url.h"

namespace fs = std::filesystem;

namespace fendril {
namespace {

// Upper limit of one read; the buffer sits on the stack of the serving thread, so keep it modest.
constexpr std::size_t READ_BLOCK = 64 * 1024;

// The extension is lowercased first, so "Photo.JPG" matches ".jpg" and gives image/jpeg. An
// extension not in the table, or none, falls through to application/octet-stream.
std::string _content_type(const fs::path& file) {
  // The size must equal the number of rows: a spare row would have an empty key, which matches
  // files without an extension and gives them an empty type.
  static const std::array<std::pair<std::string_view, std::string_view>, 30> TYPES = {{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".xml", "application/xml"},
      {".txt", "text/plain; charset=utf-8"},
      {".csv", "text/csv; charset=utf-8"},
      {".md", "text/markdown; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".ico", "image/x-icon"},
      {".pdf", "application/pdf"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".mp3", "audio/mpeg"},
      {".mp4", "video/mp4"},
      {".webm", "video/webm"},
      {".zip", "application/zip"},
      {".epub", "application/epub+zip"},
  }};
  const std::string ext = core::unicode::to_lower(file.extension().string());
  for (const auto& [known, type] : TYPES) {
    if (ext == known) return std::string(type);
  }
  return "application/octet-stream";
}

// Maps a decoded URL path onto an existing entry below root (root itself canonical), or
// nothing. Parent steps, backslashes and NUL bytes are refused outright rather than
// normalised, and the entry's real location (links followed) must still lie below root.
std::optional<fs::path> _resolve(const fs::path& root, const std::string& url_path) {
  if (url_path.empty() || url_path.front() != '/') return std::nullopt;
  if (url_path.find('\\') != std::string::npos || url_path.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  // Built one component at a time: "/a//./b.html" skips the empty and "." parts and gives
  // root/a/b.html.
  fs::path candidate = root;
  std::string_view rest(url_path);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    // Compares the whole component, so a name such as "a..b" is still accepted.
    if (part == "..") return std::nullopt;
    candidate /= std::string(part);
  }
  std::error_code ec;
  // canonical() fails on an entry that does not exist, so a missing file also ends as nothing, and
  // as a 404 in _handle.
  fs::path real = fs::canonical(candidate, ec);
  if (ec || !core::is_inside_folder(real, root)) return std::nullopt;
  return real;
}

// The links are relative, so url_path must end with "/"; _handle redirects first to ensure it. A
// folder that cannot be opened gives an empty list, not an error.
std::string _listing_html(const fs::path& folder, const std::string& url_path) {
  std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    entries.emplace_back(entry.path().filename().string(), entry.is_directory(ec));
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return core::unicode::casefold(a.first) < core::unicode::casefold(b.first);
  });
  const std::string title = "Contenu de " + core::html_escape(url_path);
  std::string html = "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                     title + "</title>\n</head>\n<body>\n<h1>" + title + "</h1>\n<ul>\n";
  if (url_path != "/") html += "<li><a href=\"../\">../</a></li>\n";
  for (const auto& [name, is_folder] : entries) {
    const std::string suffix = is_folder ? "/" : "";
    // The name is escaped twice over, for two contexts: as a URL in the href, where a raw "?"
    // would start a query, and as HTML in the visible text.
    html += "<li><a href=\"" + core::percent_encode(name) + suffix + "\">" + core::html_escape(name) + suffix +
            "</a></li>\n";
  }
  html += "</ul>\n</body>\n</html>\n";
  return html;
}

void _serve_file(const fs::path& file, httplib::Response& res) {
  // Shared because httplib calls the provider after this function has returned, and because
  // std::function needs a copyable callable, which a stream is not.
  auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (!*in || ec) {
    res.status = 404;
    return;
  }
  // httplib calls the provider again until the announced size is sent: 150000 bytes go out as
  // 65536, 65536 and 18928.
  res.set_content_provider(
      static_cast<std::size_t>(size), _content_type(file),
      [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::array<char, READ_BLOCK> block;
        // Seeking to the given offset, rather than reading on, also serves range requests.
        in->seekg(static_cast<std::streamoff>(offset));
        in->read(block.data(), static_cast<std::streamsize>(std::min(length, block.size())));
        const auto got = in->gcount();
        // Reading nothing, as when the file has shrunk since its size was taken, returns false and
        // aborts the response.
        return got > 0 && sink.write(block.data(), static_cast<std::size_t>(got));
      });
}

void _handle(const fs::path& root, const httplib::Request& req, httplib::Response& res) {
  const auto target = _resolve(root, req.path);
  if (!target) {
    res.status = 404;
    return;
  }
  std::error_code ec;
  if (fs::is_directory(*target, ec)) {
    // Relative links of a folder's page only work under a URL that ends with "/".
    if (req.path.back() != '/') {
      res.set_redirect(req.path + "/", 301);
      return;
    }
    // Resolved afresh, so an index.html that links outside root is refused too and the listing is
    // shown instead.
    if (const auto index = _resolve(root, req.path + "index.html");
        index && fs::is_regular_file(*index, ec)) {
      _serve_file(*index, res);
    } else {
      res.set_content(_listing_html(*target, req.path), "text/html; charset=utf-8");
    }
    return;
  }
  // Reached for entries that are neither folder nor ordinary file, such as a pipe, which could
  // block a read.
  if (!fs::is_regular_file(*target, ec)) {
    res.status = 404;
    return;
  }
  _serve_file(*target, res);
}

// A port the system picks, for when the preferred one is taken.
int _find_free_port(const std::string& host) {
  // Converted so that callers of start() see the same exception type as for its other failures.
  try {
    return core::os::free_tcp_port(host);
  } catch (const std::system_error& e) {
    throw PreviewServerError("Aucun port libre sur " + host + " : " + e.code().message());
  }
}

}  // namespace


PreviewServer::PreviewServer(fs::path dir) : directory(std::move(dir)) {}

PreviewServer::PreviewServer(fs::path dir, std::string host_, int port_)
    : directory(std::move(dir)), host(std::move(host_)), port(port_) {}

// Destroying a joinable std::thread would terminate the program, so the loop is ended here.
PreviewServer::~PreviewServer() { stop(); }

std::string PreviewServer::start() {
  // The preview holds unpublished pages: it is for this machine only.
  if (!core::os::is_ipv4_loopback(host)) {
    throw PreviewServerError("Le serveur local n'écoute que sur une adresse de bouclage "
                             "(127.0.0.1), pas sur « " + host + " ».");
  }
  std::error_code ec;
  // _resolve compares canonical paths with this one, so a directory reached through a link must be
  // resolved first.
  const fs::path root = fs::canonical(directory, ec);
  if (ec || !fs::is_directory(root)) {
    throw PreviewServerError("Dossier à servir introuvable : " + directory.string());
  }
  auto httpd = std::make_unique<httplib::Server>();
  // root is captured by value, so request threads never read the object's members.
  httpd->Get(".*", [root](const httplib::Request& req, httplib::Response& res) {
    _handle(root, req, res);
  });
  // Browsers keep connections open; let them reuse one for a whole page and its assets.
  httpd->set_keep_alive_max_count(100);
  // Headers and body go out as separate writes; without this each answer waits for a delayed ACK.
  httpd->set_tcp_nodelay(true);
  // Address reuse only: a port held by another server must stay taken (no SO_REUSEPORT).
  httpd->set_socket_options([](socket_t sock) { core::os::allow_address_reuse(sock); });

  int try_port = port;
  if (!httpd->bind_to_port(host, try_port)) {
    try_port = _find_free_port(host);
    // The free port can be taken by another process before this bind, hence the second check.
    if (!httpd->bind_to_port(host, try_port)) {
      throw PreviewServerError("Impossible d'écouter sur " + host + ":" + std::to_string(try_port));
    }
  }
  // Shared with the thread, which sets it when the loop ends, long after start() has returned.
  auto loop_ended = std::make_shared<std::atomic<bool>>(false);
  _thread = std::thread([server = httpd.get(), loop_ended] {
    server->listen_after_bind();
    *loop_ended = true;
  });
  // The server only honours stop() once its loop runs, so start returns when it does.
  while (!httpd->is_running() && !*loop_ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!httpd->is_running()) {
    // The thread must be joined before the throw destroys the server it was using.
    _thread.join();
    throw PreviewServerError("Impossible de lancer le serveur sur " + host + ":" +
                             std::to_string(try_port));
  }
  // Members change only on success: after a failed start() _httpd is still empty and stop() does
  // nothing. The port kept is the one really bound.
  _httpd = std::move(httpd);
  port = try_port;
  return "http://" + host + ":" + std::to_string(port) + "/";
}

// Can be called repeatedly. The order matters: end the loop, wait for its thread, then free the
// server that the thread uses through a raw pointer.
void PreviewServer::stop() {
  if (!_httpd) return;
  _httpd->stop();
  if (_thread.joinable()) _thread.join();
  _httpd.reset();
}

}  // namespace fendril
