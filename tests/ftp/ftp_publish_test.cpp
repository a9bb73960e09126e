// Publishing against a real FTP/FTPS server on loopback.
#include "fendril/publish/ftp_publish.h"
#include "fendril/pipeline/build_observer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "tests/ftp/ftp_test_server.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using fendril::FtpEvent;
using fendril::publish_ftp;
using test_support::read_file;
using test_support::write_file;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Everything one run reported, in the order it was reported.
struct Published {
  std::vector<FtpEvent> events;
  std::string printed;  // the log lines, as the command line prints them
};

// Keeps what a publication tells its observer; `also` sees each event first and may throw.
struct RecordingObserver : fendril::BuildObserver {
  // A reference, so the record belongs to the caller and must outlive the observer. That is what
  // keeps the events readable after publishing has thrown.
  Published& run;
  std::function<void(const FtpEvent&)> also;
  RecordingObserver(Published& r, std::function<void(const FtpEvent&)> a) : run(r), also(std::move(a)) {}
  void ftp_event(fendril::FtpEventType type, const FtpEvent& e) override {
    // The type passed beside the event must agree with the one derived from the event itself.
    EXPECT_EQ(type, fendril::ftp_event_type(e));
    // Called before the event is stored: if `also` throws, push_back is skipped and the event is
    // missing from the record. ThrowingProgressCallbackDoesNotStopTheRun relies on this order.
    if (also) also(e);
    run.events.push_back(e);
  }
  void log_line(fendril::Severity, const std::string& text) override { run.printed += text + "\n"; }
};

// The order of the events is kept, so callers can index the result by the order in which things
// happened.
std::vector<FtpEvent> of_type(const std::vector<FtpEvent>& events, const std::string& type) {
  std::vector<FtpEvent> out;
  std::copy_if(events.begin(), events.end(), std::back_inserter(out),
               [&](const FtpEvent& e) { return e["type"] == type; });
  return out;
}

std::size_t count_commands(const std::vector<std::string>& commands, const std::string& verb) {
  return std::count_if(commands.begin(), commands.end(), [&](const std::string& c) {
    // A verb counts when it stands alone, like "QUIT", or is followed by a space, like "STOR
    // index.html"; a longer word that merely starts with it does not count.
    return c == verb || c.rfind(verb + " ", 0) == 0;
  });
}

class FtpPublish : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(site());
    fs::create_directories(remote());
    ::setenv("XDG_CACHE_HOME", (tmp_ / "cache").c_str(), 1);  // a fresh upload record per test
  }

  fs::path site() const { return tmp_ / "site"; }
  fs::path remote() const { return tmp_ / "remote"; }

  // index.html at the root, css/ and livres/ below, two log files to leave out.
  void write_small_site() {
    // The sizes matter: index.html has 37 bytes, style.css 16 and the book page 15, and the totals
    // checked in the tests are built from them. Changing a text here means changing those sums.
    write_file(site() / "index.html", "<!DOCTYPE html><title>Accueil</title>");
    write_file(site() / "build.log", "journal");
    // The capital letters check that the log extension is recognised whatever its case.
    write_file(site() / "css" / "site.LOG", "journal");
    write_file(site() / "css" / "style.css", "body{color:#222}");
    // The apostrophe, accent and space in this name must survive the transfer and come out
    // unchanged in the remote file name.
    write_file(site() / "livres" / "l'été 2024.html", "<p>Un livre</p>");
  }

  // Plain FTP with the default data mode; tests that need TLS, active mode or another folder
  // change the returned copy. The trailing slash of "/www/" is kept in the events and in the
  // summary line.
  fendril::SiteConfig config_for(const ftp_test::FtpServer& server) const {
    fendril::SiteConfig cfg;
    cfg.ftp_host = "127.0.0.1";
    cfg.ftp_port = server.port();
    cfg.ftp_user = server.options().user;
    cfg.ftp_password = server.options().password;
    cfg.ftp_remote_dir = "/www/";
    return cfg;
  }

  // Suited to runs expected to succeed: if publishing throws, the local record is lost with the
  // exception. Tests that look at events after a failure call publish_into with a record of their
  // own.
  Published publish(const fendril::SiteConfig& cfg, const fendril::FtpTlsOptions& tls = {},
              std::function<void(const FtpEvent&)> also = {}) {
    Published run;
    publish_into(run, cfg, tls, std::move(also));
    return run;
  }
  // The same, keeping what was told before an error.
  void publish_into(Published& run, const fendril::SiteConfig& cfg, const fendril::FtpTlsOptions& tls = {},
                    std::function<void(const FtpEvent&)> also = {}) {
    RecordingObserver observer(run, std::move(also));
    fendril::publish_ftp_observed(cfg, site(), tls, observer);
  }

  test_support::TempDir tmp_;
};

TEST_F(FtpPublish, IncompleteSettingsFailBeforeAnyConnection) {
  write_small_site();
  ftp_test::FtpServer server(remote());
  const fendril::SiteConfig complete = config_for(server);
  using Field = std::string fendril::SiteConfig::*;
  // Pointers to members let one loop blank each required setting in turn. Every round starts from
  // the complete configuration, so the error can only come from the single empty field.
  for (Field empty : {&fendril::SiteConfig::ftp_host, &fendril::SiteConfig::ftp_user,
                      &fendril::SiteConfig::ftp_password, &fendril::SiteConfig::ftp_remote_dir}) {
    fendril::SiteConfig cfg = complete;
    cfg.*empty = "";
    bool called = false;
    try {
      // The callback must stay silent too: not even ftp_start may be reported for settings that
      // are incomplete.
      publish_ftp(cfg, site(), [&](const FtpEvent&) { called = true; });
      FAIL() << "publishing with an empty setting went through";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(),
                   "FTP incomplet : renseigner ftp_host / ftp_user / ftp_password / "
                   "ftp_remote_dir dans CONFIG.");
    }
    EXPECT_FALSE(called);
  }
  // Checked once after the four rounds, so a connection made in any of them would show.
  EXPECT_EQ(count_commands(server.commands(), "CONNECT"), 0u);
}

TEST_F(FtpPublish, HostThatWouldChangeTheUrlIsRefused) {
  fendril::SiteConfig cfg;
  // The other settings are filled in because incomplete settings throw std::invalid_argument as
  // well; with one left empty, the test would pass without the host being looked at.
  cfg.ftp_user = "u";
  cfg.ftp_password = "p";
  cfg.ftp_remote_dir = "/www";
  // Each host holds a character that has a meaning in a URL or cannot stand in a host name: "/"
  // would begin the path, "@" would end the user part, "?" would begin a query. No server is
  // started, since the refusal must come before any connection.
  for (const char* host : {"evil.example/x", "a@b", "host name", "h?x", "::1/x"}) {
    cfg.ftp_host = host;
    EXPECT_THROW(publish_ftp(cfg, site()), std::invalid_argument) << host;
  }
}

TEST_F(FtpPublish, SendsTheTreeOnOneConnectionAndSkipsItTheSecondTime) {
  write_small_site();
  ftp_test::FtpServer server(remote());
  const fendril::SiteConfig cfg = config_for(server);

  // The first run also writes the upload record in the test's cache folder, and the second run
  // below needs it to recognise the files.
  const Published first = publish(cfg);
  EXPECT_EQ(read_file(remote() / "www" / "index.html"), "<!DOCTYPE html><title>Accueil</title>");
  EXPECT_EQ(read_file(remote() / "www" / "css" / "style.css"), "body{color:#222}");
  EXPECT_EQ(read_file(remote() / "www" / "livres" / "l'été 2024.html"), "<p>Un livre</p>");
  EXPECT_FALSE(fs::exists(remote() / "www" / "build.log"));
  EXPECT_FALSE(fs::exists(remote() / "www" / "css" / "site.LOG"));

  const auto start = of_type(first.events, "ftp_start");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0]["total_files"], 3);
  // 37 + 16 + 15 = 68 bytes: the two log files count neither here nor in total_files.
  EXPECT_EQ(start[0]["total_bytes"], 37 + 16 + 15);
  EXPECT_EQ(start[0]["remote_dir"], "/www/");
  EXPECT_EQ(first.events.front()["type"], "ftp_start");
  EXPECT_EQ(first.events.back()["type"], "ftp_done");
  EXPECT_EQ(first.events.back()["uploaded"], 3);
  EXPECT_EQ(first.events.back()["sent_total"], 37 + 16 + 15);
  // Root files first, then each folder's; relpath is "/"-separated.
  const auto done = of_type(first.events, "file_done");
  ASSERT_EQ(done.size(), 3u);
  EXPECT_EQ(done[0]["relpath"], "index.html");
  EXPECT_EQ(done[0]["i"], 1);
  EXPECT_EQ(done[0]["n"], 3);
  // The order in which the two folders are visited is not fixed, so their files are sorted before
  // being compared.
  std::vector<std::string> relpaths = {done[1]["relpath"], done[2]["relpath"]};
  std::sort(relpaths.begin(), relpaths.end());
  EXPECT_EQ(relpaths, (std::vector<std::string>{"css/style.css", "livres/l'été 2024.html"}));
  EXPECT_EQ(first.printed, "FTP -> /www/ : 3 envoyé(s), 0 ignoré(s), 0 erreur(s).\n");

  const Published second = publish(cfg);
  EXPECT_EQ(of_type(second.events, "file_skip").size(), 3u);
  EXPECT_TRUE(of_type(second.events, "file_done").empty());
  // Skipped files count towards sent_total, so the progress still reaches the total when nothing
  // is transferred.
  EXPECT_EQ(second.events.back()["sent_total"], second.events.back()["total_bytes"]);
  EXPECT_EQ(second.printed, "FTP -> /www/ : 0 envoyé(s), 3 ignoré(s), 0 erreur(s).\n");

  // Two runs: two connections, each logged in once, ended with QUIT, in passive mode.
  const auto commands = server.commands();
  EXPECT_EQ(count_commands(commands, "CONNECT"), 2u);
  EXPECT_EQ(count_commands(commands, "USER"), 2u);
  EXPECT_EQ(count_commands(commands, "QUIT"), 2u);
  // Three uploads for the two runs together: all of them belong to the first.
  EXPECT_EQ(count_commands(commands, "STOR"), 3u);
  // Each upload needs a data connection of its own, hence at least three; folder listings may add
  // more. Either passive command is accepted, but no active one.
  EXPECT_GE(count_commands(commands, "EPSV") + count_commands(commands, "PASV"), 3u);
  EXPECT_EQ(count_commands(commands, "PORT") + count_commands(commands, "EPRT"), 0u);
  EXPECT_THAT(commands, Not(Contains(HasSubstr(cfg.ftp_password))));
}

TEST_F(FtpPublish, ActiveModeConnectsBackForData) {
  write_small_site();
  ftp_test::FtpServer server(remote());
  fendril::SiteConfig cfg = config_for(server);
  // The only change from the default configuration. The server must now receive the address to
  // connect back to, through EPRT or PORT, and no passive request at all.
  cfg.ftp_passive = false;
  const Published run = publish(cfg);
  EXPECT_EQ(run.events.back()["uploaded"], 3);
  EXPECT_EQ(read_file(remote() / "www" / "css" / "style.css"), "body{color:#222}");
  const auto commands = server.commands();
  EXPECT_GE(count_commands(commands, "EPRT") + count_commands(commands, "PORT"), 3u);
  EXPECT_EQ(count_commands(commands, "EPSV") + count_commands(commands, "PASV"), 0u);
}

TEST_F(FtpPublish, RelativeRemoteFolderStartsFromTheLoginFolderForEveryFile) {
  write_small_site();
  fs::create_directories(remote() / "home");
  ftp_test::ServerOptions options;
  // The session starts in /home instead of the server's root, which makes the two possible
  // starting points of a relative folder distinguishable.
  options.login_dir = "/home";
  ftp_test::FtpServer server(remote(), options);
  fendril::SiteConfig cfg = config_for(server);
  cfg.ftp_remote_dir = "public/site";
  publish(cfg);
  // One file at the root and one in each subfolder: if the relative path were applied again from
  // the folder the previous file left open, later files would land in something like
  // public/site/public/site/css.
  EXPECT_TRUE(fs::is_regular_file(remote() / "home" / "public" / "site" / "index.html"));
  EXPECT_TRUE(fs::is_regular_file(remote() / "home" / "public" / "site" / "css" / "style.css"));
  EXPECT_TRUE(fs::is_regular_file(remote() / "home" / "public" / "site" / "livres" /
                                  "l'été 2024.html"));
  // This folder would exist if the path had been taken from the server's root.
  EXPECT_FALSE(fs::exists(remote() / "public"));
}

// A file is skipped only when it is known to be the one sent last time: its size and fingerprint match the
// record of the last upload there, and the server holds a file of that size (from one listing per folder,
// or from SIZE when the host refuses to list). A same-size file never recorded is sent.
TEST_F(FtpPublish, SameSizeAloneIsNotEnoughToSkipAFile) {
  // "nouveau" and the older "ANCIEN!" both take 7 bytes, so a comparison of sizes alone would
  // leave the old page online.
  write_file(site() / "a.html", "nouveau");
  write_file(site() / "b.html", "autre contenu");
  // The second round makes the server refuse listings, so the remote sizes have to be obtained
  // file by file; the results must be the same.
  for (bool refuse_listing : {false, true}) {
    // Both the remote files and the upload record are cleared. A record kept from the first round
    // could let files be skipped in the run that must send them all.
    fs::remove_all(remote());
    fs::remove_all(tmp_ / "cache");
    write_file(remote() / "www" / "a.html", "ANCIEN!");  // same size, other bytes
    ftp_test::ServerOptions options;
    options.refuse_listing = refuse_listing;
    ftp_test::FtpServer server(remote(), options);
    const Published first = publish(config_for(server));
    EXPECT_EQ(read_file(remote() / "www" / "a.html"), "nouveau");
    EXPECT_EQ(read_file(remote() / "www" / "b.html"), "autre contenu");
    EXPECT_TRUE(of_type(first.events, "file_skip").empty());
    EXPECT_EQ(first.printed, "FTP -> /www/ : 2 envoyé(s), 0 ignoré(s), 0 erreur(s).\n");

    // Recorded and unchanged: skipped. Changed locally at the same size: sent.
    write_file(site() / "b.html", "AUTRE CONTENU");
    // a.html matches both the record and the server, so it is skipped. b.html still has 13 bytes,
    // but its fingerprint no longer matches the record, so it is sent.
    const Published second = publish(config_for(server));
    const auto skips = of_type(second.events, "file_skip");
    ASSERT_EQ(skips.size(), 1u);
    EXPECT_EQ(skips[0]["relpath"], "a.html");
    EXPECT_EQ(read_file(remote() / "www" / "b.html"), "AUTRE CONTENU");
    EXPECT_EQ(second.printed, "FTP -> /www/ : 1 envoyé(s), 1 ignoré(s), 0 erreur(s).\n");
    // Puts back the text that the next round expects to publish first.
    write_file(site() / "b.html", "autre contenu");
  }
}

TEST_F(FtpPublish, FolderThatCannotBeCreatedStopsPublishingWithoutSummary) {
  write_small_site();
  ftp_test::ServerOptions options;
  // The server now refuses to create folders, so /www/ cannot be made and no file has a place to
  // go.
  options.read_only = true;
  ftp_test::FtpServer server(remote(), options);
  Published run;
  // Another name for the events in `run`, not a copy: it shows what is added while publishing, up
  // to the error.
  const std::vector<FtpEvent>& events = run.events;
  try {
    publish_into(run, config_for(server));
    ADD_FAILURE() << "publishing into a folder that cannot be created went through";
  } catch (const fendril::FtpError& e) {
    EXPECT_THAT(e.what(), HasSubstr("« /www/ »"));
  }
  // A summary line would suggest that the run reached its end, so none may be printed; the events
  // likewise stop before the first file.
  EXPECT_EQ(run.printed, "");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front()["type"], "ftp_start");
  EXPECT_TRUE(of_type(events, "ftp_done").empty());
  EXPECT_TRUE(of_type(events, "file_start").empty());
}

TEST_F(FtpPublish, UnreadableFileIsOneErrorAndTheRestIsSent) {
  write_small_site();
  ftp_test::FtpServer server(remote());
  // The file disappears between the listing and its turn, as when another program removes it.
  Published run;
  try {
    // ftp_start is reported once the files have been listed and before the first is sent, so
    // removing one at that moment leaves it in the list but impossible to open.
    publish_into(run, config_for(server), {}, [&](const FtpEvent& e) {
      if (e["type"] == "ftp_start") fs::remove(site() / "css" / "style.css");
    });
    ADD_FAILURE() << "a file missing online was not reported as a failure";
  } catch (const fendril::FtpError& e) {
    // The error comes at the end of the run and names the missing file, so a caller that ignores
    // the events still learns what is not online.
    EXPECT_THAT(e.what(), HasSubstr("1 fichier(s) non envoyé(s) : css/style.css"));
  }
  const auto errors = of_type(run.events, "file_error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["relpath"], "css/style.css");
  EXPECT_THAT(errors[0]["error"].get<std::string>(), HasSubstr("style.css"));
  EXPECT_TRUE(fs::exists(remote() / "www" / "index.html"));
  EXPECT_TRUE(fs::exists(remote() / "www" / "livres" / "l'été 2024.html"));
  // Unlike a folder that cannot be created, a single failed file does not cut the run short:
  // ftp_done is still reported, with 2 files uploaded and 1 error out of 3, before the exception.
  const auto done = of_type(run.events, "ftp_done");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0]["errors"], 1);
  EXPECT_EQ(done[0]["uploaded"], 2);
}

TEST_F(FtpPublish, ThrowingProgressCallbackDoesNotStopTheRun) {
  write_small_site();
  ftp_test::FtpServer server(remote());
  Published run;
  EXPECT_NO_THROW(publish_into(run, config_for(server), {},
                               [](const FtpEvent&) { throw std::runtime_error("affichage"); }));
  // Every event threw before it could be stored, so the list is empty. The summary arrives through
  // log_line, which does not call the callback, and shows that all three files were sent.
  EXPECT_TRUE(run.events.empty());
  EXPECT_EQ(run.printed, "FTP -> /www/ : 3 envoyé(s), 0 ignoré(s), 0 erreur(s).\n");
  EXPECT_TRUE(fs::exists(remote() / "www" / "livres" / "l'été 2024.html"));
}

TEST_F(FtpPublish, LargeFileGoesIn64KiBBlocksWithThrottledProgress) {
  // 3145851 bytes: 48 full blocks of 65536, which make 3145728, then a last block of 123. The
  // extra bytes keep the size from being a multiple of the block.
  const std::size_t size = 3 * 1024 * 1024 + 123;
  write_file(site() / "gros.pdf", std::string(size, 'x'));
  ftp_test::FtpServer server(remote());
  std::vector<std::chrono::steady_clock::time_point> stamps;
  // The time is taken inside the callback, when the event arrives, because the events are only
  // examined after the run is over.
  const Published run = publish(config_for(server), {}, [&](const FtpEvent& e) {
    if (e["type"] == "progress") stamps.push_back(std::chrono::steady_clock::now());
  });
  EXPECT_EQ(fs::file_size(remote() / "www" / "gros.pdf"), size);
  const auto progress = of_type(run.events, "progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress[0]["file_sent"], 65536);  // the first block always reports
  for (const auto& e : progress) {
    const std::size_t sent = e["file_sent"];
    // A report may fall only on a block boundary, such as 131072, or on the full size. With a
    // single file to send, the run's total must equal the file's own count.
    EXPECT_TRUE(sent % 65536 == 0 || sent == size) << sent;
    EXPECT_EQ(e["sent_total"], e["file_sent"]);
    EXPECT_EQ(e["total_bytes"], size);
  }
  // Starts at 1 to compare each report with the one before it. With fewer than two reports the
  // loop does not run, so a very quick transfer passes.
  for (std::size_t k = 1; k < stamps.size(); ++k) {
    EXPECT_GE(stamps[k] - stamps[k - 1], std::chrono::milliseconds(75));
  }
}

TEST_F(FtpPublish, WrongPasswordIsAClearErrorWithoutThePassword) {
  write_small_site();
  ftp_test::FtpServer server(remote());
  fendril::SiteConfig cfg = config_for(server);
  cfg.ftp_password = "Faux-Secret-731";
  try {
    publish(cfg);
    FAIL() << "a wrong password was accepted";
  } catch (const fendril::FtpError& e) {
    EXPECT_THAT(e.what(), HasSubstr("identifiant ou mot de passe incorrect"));
    EXPECT_THAT(e.what(), Not(HasSubstr("Faux-Secret-731")));
  }
  // The refused login must end the run before any upload is attempted.
  EXPECT_EQ(count_commands(server.commands(), "STOR"), 0u);
}

TEST_F(FtpPublish, DefaultPortIs21) {
  write_small_site();
  ftp_test::ServerOptions options;
  options.port = 21;
  // optional lets the server be built inside the try block and still live until the end of the
  // test.
  std::optional<ftp_test::FtpServer> server;
  try {
    server.emplace(remote(), options);
  } catch (const std::runtime_error&) {
    // Opening this port can need special rights or fail because it is taken; that says nothing
    // about publishing, so the test is skipped instead of failed.
    GTEST_SKIP() << "port 21 is not available to the test server here";
  }
  fendril::SiteConfig cfg = config_for(*server);
  // Replaces the port copied from the server with the one a fresh configuration holds, so the
  // connection works only if that default is right.
  cfg.ftp_port = fendril::SiteConfig{}.ftp_port;
  const Published run = publish(cfg);
  EXPECT_EQ(run.events.back()["uploaded"], 3);
}

// Explicit TLS: the server demands it on the control and the data channel.
class FtpsPublish : public FtpPublish {
 protected:
  ftp_test::ServerOptions tls_server() const {
    const auto& certs = ftp_test::test_certificates();
    ftp_test::ServerOptions options;
    options.cert = certs.server_cert;
    options.key = certs.server_key;
    return options;
  }
  // The single member set here is the file of the authority that signed the server's certificate;
  // without it, verification relies on the authorities known to the system.
  fendril::FtpTlsOptions trusted() const { return {ftp_test::test_certificates().ca_cert}; }
};

TEST_F(FtpsPublish, PassiveWithTheHostsAuthority) {
  write_small_site();
  ftp_test::FtpServer server(remote(), tls_server());
  fendril::SiteConfig cfg = config_for(server);
  // The server having a certificate is not enough: the client has to be told to ask for TLS.
  cfg.ftp_tls = true;
  const Published first = publish(cfg, trusted());
  EXPECT_EQ(first.events.back()["uploaded"], 3);
  EXPECT_EQ(read_file(remote() / "www" / "livres" / "l'été 2024.html"), "<p>Un livre</p>");
  const Published second = publish(cfg, trusted());
  // Recognising unchanged files must work over TLS as well, where the remote sizes arrive through
  // protected data connections.
  EXPECT_EQ(second.printed, "FTP -> /www/ : 0 envoyé(s), 3 ignoré(s), 0 erreur(s).\n");
  const auto commands = server.commands();
  EXPECT_THAT(commands, Contains("AUTH TLS"));
  // AUTH TLS covers the commands only; PROT P extends the protection to the data connections that
  // carry the files.
  EXPECT_THAT(commands, Contains("PROT P"));
  EXPECT_EQ(count_commands(commands, "USER"), 2u);
}

TEST_F(FtpsPublish, ActiveModeWorksOrIsRefusedUpFront) {
  write_small_site();
  ftp_test::FtpServer server(remote(), tls_server());
  fendril::SiteConfig cfg = config_for(server);
  cfg.ftp_tls = true;
  cfg.ftp_passive = false;
  // The number packs the version as major, minor and patch bytes, so 0x080000 is 8.0.0. It is
  // asked of the library loaded at run time, which may differ from the headers used to build the
  // test.
  if (curl_version_info(CURLVERSION_NOW)->version_num >= 0x080000) {
    EXPECT_EQ(publish(cfg, trusted()).events.back()["uploaded"], 3);
    EXPECT_GE(count_commands(server.commands(), "EPRT") + count_commands(server.commands(), "PORT"),
              3u);
    return;
  }
  try {
    publish(cfg, trusted());
    FAIL() << "active FTPS accepted by a libcurl that cannot do it";
  } catch (const fendril::FtpError& e) {
    // With an older library the error must name the setting to change, and the check after it
    // requires that the server was never contacted.
    EXPECT_THAT(e.what(), HasSubstr("ftp_passive"));
  }
  EXPECT_EQ(count_commands(server.commands(), "CONNECT"), 0u);
}

TEST_F(FtpsPublish, UnverifiedServerIsRefusedBeforeLogin) {
  write_small_site();
  ftp_test::FtpServer server(remote(), tls_server());
  fendril::SiteConfig cfg = config_for(server);
  cfg.ftp_tls = true;
  struct Case {
    const char* what;
    std::string host;
    fendril::FtpTlsOptions tls;
  };
  // Each case breaks one half of the verification: the first has the right address but no known
  // authority, the second a known authority but a host name that the certificate does not cover.
  const std::vector<Case> cases = {
      {"authority unknown to the system", "127.0.0.1", {}},
      {"certificate for another name", "localhost", trusted()},
  };
  for (const auto& c : cases) {
    cfg.ftp_host = c.host;
    try {
      publish(cfg, c.tls);
      ADD_FAILURE() << c.what << ": connection accepted";
    } catch (const fendril::FtpError& e) {
      EXPECT_THAT(e.what(), HasSubstr("certificat")) << c.what;
      EXPECT_THAT(e.what(), Not(HasSubstr(cfg.ftp_password))) << c.what;
    }
  }
  // The user name is sent after the TLS handshake, so its absence over both cases shows that no
  // login data reached a server that failed verification.
  EXPECT_EQ(count_commands(server.commands(), "USER"), 0u);
}

TEST_F(FtpsPublish, MissingAuthorityFileIsReported) {
  ftp_test::FtpServer server(remote(), tls_server());
  fendril::SiteConfig cfg = config_for(server);
  cfg.ftp_tls = true;
  // The site folder is empty here, so the error cannot come from a file being sent. It must be an
  // FtpError, like the other failures of the connection, not the std::invalid_argument used for
  // bad settings.
  EXPECT_THROW(publish(cfg, {tmp_ / "absent.pem"}), fendril::FtpError);
}

}  // namespace
