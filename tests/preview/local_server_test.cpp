// The preview server answering real HTTP requests on loopback.
#include "core/os.h"
#include "fendril/publish/local_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using fendril::PreviewServer;
using test_support::write_file;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// GoogleTest builds a new fixture for each test, so each one gets its own temporary folder with a
// small site in it and may add files or links there without affecting the others.
class Preview : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(tmp_ / "site" / "index.html", "<h1>Accueil</h1>");
    write_file(tmp_ / "site" / "livres" / "mon-livre.html", "<h1>Mon livre</h1>");
    write_file(tmp_ / "site" / "css" / "site.css", "body{}");
    write_file(tmp_ / "site" / "catalogue.json", "[]");
    write_file(tmp_ / "site" / "covers" / "9782000000001.jpg", "JPEG");
    // Angle brackets, spaces and the ampersand need one escaping in HTML text and another in a
    // link. The folder has no index.html, so the server has to list it.
    write_file(tmp_ / "site" / "onix" / "<notes> & co.txt", "x");
    // Sits beside the site folder, not in it. Its text is the marker that must not turn up in a
    // response body.
    write_file(tmp_ / "secret.txt", "hors du site");
  }

  fs::path root() const { return tmp_ / "site"; }

  // Starts on a port the system says is free, so parallel test programs do not collide.
  std::string start(PreviewServer& server) {
    // The port is known to be free only at the moment of asking. start() moves on when a port is
    // taken, so callers read server.port afterwards instead of relying on the number chosen here.
    server.port = core::os::free_tcp_port("127.0.0.1");
    return server.start();
  }

  test_support::TempDir tmp_;
};

// The local address of the listening TCP socket on port, from the kernel's own table.
std::vector<std::string> listening_addresses(int port) {
  std::vector<std::string> found;
  char hex_port[8];
  // The kernel writes ports as four uppercase hexadecimal digits: 8000 becomes 1F40.
  std::snprintf(hex_port, sizeof hex_port, "%04X", port);
  // Both tables are read so that an IPv6 listener on the same port is found too. A table that
  // can't be opened adds nothing.
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      // State 0A is LISTEN. Connections on the port, such as those of the test's own client, are
      // in other states and don't count. In 0100007F:1F40 the part after the colon is compared and
      // the part before it is returned.
      if (state == "0A" && local.substr(local.find(':') + 1) == hex_port) {
        found.push_back(local.substr(0, local.find(':')));
      }
    }
  }
  return found;
}

TEST_F(Preview, ServesTheSiteOnLoopback) {
  PreviewServer server(root());
  const std::string url = start(server);
  EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(server.port) + "/");
  // 127.0.0.1 in the kernel's byte order, and no other listener on that port.
  EXPECT_EQ(listening_addresses(server.port), std::vector<std::string>{"0100007F"});

  httplib::Client client("127.0.0.1", server.port);
  struct Case {
    std::string path;
    int status;
    std::string body, type;
  };
  const std::vector<Case> cases = {
      {"/", 200, "<h1>Accueil</h1>", "text/html; charset=utf-8"},
      {"/index.html", 200, "<h1>Accueil</h1>", "text/html; charset=utf-8"},
      {"/livres/mon-livre.html", 200, "<h1>Mon livre</h1>", "text/html; charset=utf-8"},
      {"/css/site.css", 200, "body{}", "text/css; charset=utf-8"},
      {"/catalogue.json", 200, "[]", "application/json"},
      {"/covers/9782000000001.jpg", 200, "JPEG", "image/jpeg"},
      {"/livres/absent.html", 404, "", ""},
      {"/absent/", 404, "", ""},
  };
  for (const auto& c : cases) {
    auto res = client.Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    // The 404 rows leave body and type blank because neither is compared.
    if (c.status != 200) continue;
    EXPECT_EQ(res->body, c.body) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
  }
  auto head = client.Head("/livres/mon-livre.html");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");
}

TEST_F(Preview, FolderWithoutIndexGetsAnEscapedListing) {
  PreviewServer server(root());
  start(server);
  httplib::Client client("127.0.0.1", server.port);
  // An httplib client doesn't follow redirects unless told to, so the 301 itself is seen here. The
  // final slash matters because relative links in the listing resolve against /onix/.
  auto moved = client.Get("/onix");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 301);
  EXPECT_EQ(moved->get_header_value("Location"), "/onix/");
  auto res = client.Get("/onix/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_THAT(res->body, HasSubstr("&lt;notes&gt; &amp; co.txt"));
  EXPECT_THAT(res->body, HasSubstr("href=\"%3Cnotes%3E%20%26%20co.txt\""));
  EXPECT_THAT(res->body, Not(HasSubstr("<notes>")));
  // Requests the address found in the listing's href, so the percent-encoding must lead back to
  // the file.
  auto file = client.Get("/onix/%3Cnotes%3E%20%26%20co.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->body, "x");
}

TEST_F(Preview, NothingOutsideTheRootIsServed) {
  fs::create_symlink(tmp_ / "secret.txt", root() / "lien.txt");
  fs::create_directory_symlink(tmp_.path(), root() / "parent");
  fs::create_symlink(root() / "index.html", root() / "accueil.html");  // inside: allowed
  PreviewServer server(root());
  start(server);
  httplib::Client client("127.0.0.1", server.port);
  // Covers plain, percent-encoded and backslash forms of the parent folder, then the two links
  // made above. The last entry is an absolute path after a double slash: substr(1) drops the
  // path's own leading slash, so exactly two remain.
  const std::vector<std::string> attempts = {
      "/../secret.txt", "/livres/../../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt",
        "/livres/..%2f..%2fsecret.txt", "/..%5csecret.txt", "/livres\\..\\..\\secret.txt",
        "/lien.txt", "/parent/secret.txt", "//" + (tmp_ / "secret.txt").string().substr(1)};
  for (const std::string& path : attempts) {
    auto res = client.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_THAT(res->body, Not(HasSubstr("hors du site"))) << path;
  }
  auto inside = client.Get("/accueil.html");
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->body, "<h1>Accueil</h1>");
}

TEST_F(Preview, TakenPortMovesToAnotherAndStopIsIdempotent) {
  PreviewServer first(root());
  start(first);
  // The first server is still running, so its port is certain to be taken when the second one
  // starts.
  PreviewServer second(root(), "127.0.0.1", first.port);
  const std::string url = second.start();
  EXPECT_NE(second.port, first.port);
  EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(second.port) + "/");
  httplib::Client client("127.0.0.1", second.port);
  auto res = client.Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "<h1>Accueil</h1>");

  second.stop();
  second.stop();
  // The same client got a page just before, so a failed request here comes from stopping the
  // server.
  EXPECT_FALSE(client.Get("/")) << "still answering after stop";
  EXPECT_TRUE(listening_addresses(second.port).empty());

  PreviewServer never_started(root());
  never_started.stop();
  EXPECT_EQ(never_started.port, 8000);
}

TEST_F(Preview, MissingFolderAndNonLoopbackHostAreRefused) {
  PreviewServer missing(tmp_ / "absent");
  EXPECT_THROW(missing.start(), fendril::PreviewServerError);
  for (const char* host : {"0.0.0.0", "192.168.1.10", "::", "example.org"}) {
    // The folder exists and the port was free, which leaves the host as the reason for the
    // exception.
    PreviewServer server(root(), host, core::os::free_tcp_port("127.0.0.1"));
    EXPECT_THROW(server.start(), fendril::PreviewServerError) << host;
    EXPECT_FALSE(server._httpd) << host;
  }
}

}  // namespace
