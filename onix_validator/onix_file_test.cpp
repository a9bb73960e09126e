/*
 * Tests the reading of ONIX metadata, the namespace patch and the refusal of network access,
 * mostly on small messages held in strings. from_text turns such a string into an OnixFile through
 * the stream constructor, so a malformed message throws there and not in a later call. Listener
 * counts the connections made to a loopback port, which lets the last test check that parsing and
 * schema loading stay offline.
 */
#include "onix_validator/onix_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <stdexcept>

#include "onix_validator/onix_test_fixtures.h"

namespace kalvet {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

OnixFile from_text(const std::string& text, const std::string& name = "t.xml") {
  std::istringstream in(text);
  // The stream may die with this function, because the constructor has read the whole text into
  // memory.
  return OnixFile(in, name);
}

TEST(OnixMeta, ReleaseAndStyleFromTheRoot) {
  struct Case {
    const char* xml;
    const char* version;
    const char* style;
  } cases[] = {
      {"<ONIXMessage release=\"3.0\" xmlns=\"http://ns.editeur.org/onix/3.0/reference\"/>", "3.0", "reference"},
      {"<ONIXmessage release=\"3.0\"/>", "3.0", "short"},
      {"<x:ONIXmessage xmlns:x=\"http://ns.editeur.org/onix/3.1/short\" release=\"3.1\"/>", "3.1", "short"},
      {"<ONIXMessage xmlns=\"http://www.editeur.org/onix/2.1/reference\"/>", "2.1", "reference"},
      {"<ONIXMessage xmlns=\"http://ns.editeur.org/onix/3.0/reference\"/>", "3.0", "reference"},
      {"<ONIXMessage release=\" 3.2\"/>", " 3.2", "reference"},  // verbatim
      {"<MyONIXMessage release=\"2.1\"/>", "2.1", "reference"},
  };
  for (const auto& c : cases) {
    // meta() refers into the temporary OnixFile, so plain `auto` copies it out; a reference would
    // dangle after this statement.
    auto meta = from_text(c.xml).meta();
    EXPECT_EQ(meta.onix_version, c.version) << c.xml;
    EXPECT_EQ(meta.onix_style, c.style) << c.xml;
  }
}

TEST(OnixMeta, Onix21RecognisedFromItsDoctype) {
  struct Case {
    const char* doctype;
    const char* root;
    const char* style;
  } cases[] = {
      {"<!DOCTYPE ONIXMessage SYSTEM \"http://www.editeur.org/onix/2.1/reference/onix-international.dtd\">",
       "ONIXMessage", "reference"},
      {"<!DOCTYPE ONIXmessage SYSTEM \"http://www.editeur.org/onix/2.1/02/short/onix-international.dtd\">",
       "ONIXmessage", "short"},
      // the DOCTYPE's own name is often wrong: the root decides the tag style
      {"<!DOCTYPE ONIXmessage SYSTEM \"http://www.editeur.org/onix/2.1/01/reference/onix-international.dtd\">",
       "ONIXMessage", "reference"},
      {"<!DOCTYPE ONIXMessage SYSTEM \"ONIX-International.dtd\">", "ONIXMessage", "reference"},
      {"<!DOCTYPE ONIXmessage PUBLIC \"-//EDItEUR//DTD ONIX 2.1 Short//EN\" \"local.dtd\">", "ONIXmessage", "short"},
      {"<!DOCTYPE ONIXMessage SYSTEM \"http://www.editeur.org/onix/2.1/reference/onix-international.dtd\" "
       "[<!ENTITY zelq \"Zelq\">]>",
       "ONIXMessage", "reference"},
  };
  for (const auto& c : cases) {
    // The root carries neither release nor namespace, which leaves the DOCTYPE as the only source
    // of 2.1.
    std::string xml = std::string(c.doctype) + "\n<" + c.root + "><Header/></" + c.root + ">";
    auto file = from_text(xml);
    EXPECT_EQ(file.meta().onix_version, "2.1") << xml;
    EXPECT_EQ(file.meta().onix_style, c.style) << xml;
    // `file` is a named variable because this tree belongs to it. The child had no namespace, so
    // finding one on it shows that the patch went below the root.
    xmlNode* root = xmlDocGetRootElement(file.xml_tree());
    EXPECT_EQ(reinterpret_cast<const char*>(xmlFirstElementChild(root)->ns->href),
              std::string("http://www.editeur.org/onix/2.1/") + c.style)
        << xml;
  }
  // A DOCTYPE that names no ONIX 2.1 DTD is no clue; a release attribute or a namespace wins over it.
  const char* no_clue[] = {
      "<!DOCTYPE ONIXMessage SYSTEM \"http://www.editeur.org/onix/2.0/reference/onix-international.dtd\">",
      "<!DOCTYPE ONIXMessage SYSTEM \"message.dtd\">",
      "<!DOCTYPE ONIXMessage [<!ENTITY zelq \"Zelq\">]>",
  };
  // The first names the DTD but carries the digit and dot of 2.0, the second lacks the word onix,
  // and the third has an internal subset without a system or public identifier.
  for (const char* doctype : no_clue) {
    try {
      from_text(std::string(doctype) + "\n<ONIXMessage/>");
      // Reached only when nothing was thrown. ADD_FAILURE does not stop the test, so the remaining
      // rows still run.
      ADD_FAILURE() << doctype;
    } catch (const OnixError& e) {
      EXPECT_STREQ(e.what(), "No release attribute and no Namespace :(");
    }
  }
  EXPECT_EQ(from_text("<!DOCTYPE ONIXMessage SYSTEM \"onix-international.dtd\">\n<ONIXMessage release=\"3.0\"/>")
                .meta()
                .onix_version,
            "3.0");
}

TEST(OnixMeta, UndeterminableFilesRaise) {
  struct Case {
    const char* xml;
    const char* error;
  } cases[] = {
      {"<Message release=\"3.0\"/>", "Bad root element: Message"},
      {"<m:Message xmlns:m=\"urn:m\"/>", "Bad root element: {urn:m}Message"},
      {"<ONIXMessage xmlns=\"http://ns.editeur.org/onix/3.1/reference\"/>", "Could not determin ONIX version."},
      {"<ONIXMessage/>", "No release attribute and no Namespace :("},
  };
  for (const auto& c : cases) {
    try {
      from_text(c.xml);
      ADD_FAILURE() << c.xml;
    } catch (const OnixError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(OnixMeta, DeclarationAndNamespacesInOrder) {
  auto meta = from_text(
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                  "<ONIXMessage xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                  "xmlns=\"http://ns.editeur.org/onix/3.0/reference\" release=\"3.0\"/>")
                  .meta();
  EXPECT_EQ(meta.xml_version, "1.0");
  EXPECT_EQ(meta.xml_encoding, "ISO-8859-1");
  // A prefixed declaration counts as well as the default one, and the release attribute written
  // after them is no part of the list.
  EXPECT_THAT(meta.namespaces,
              ElementsAre("http://www.w3.org/2001/XMLSchema-instance", "http://ns.editeur.org/onix/3.0/reference"));
  EXPECT_THAT(from_text("<ONIXMessage release=\"3.0\"/>").meta().namespaces, IsEmpty());
}

TEST(OnixMeta, NamespaceAndSchemaOfEachRelease) {
  struct Case {
    const char* version;
    const char* style;
    const char* ns;
  } cases[] = {
      {"2.1", "short", "http://www.editeur.org/onix/2.1/short"},
      {"2.1", "reference", "http://www.editeur.org/onix/2.1/reference"},
      {"3.0", "short", "http://ns.editeur.org/onix/3.0/short"},
      {"3.1", "reference", "http://ns.editeur.org/onix/3.1/reference"},
  };
  for (const auto& c : cases) {
    OnixMeta meta;
    meta.onix_version = c.version;
    meta.onix_style = c.style;
    EXPECT_EQ(meta.get_ns_string(), c.ns);
    EXPECT_EQ(meta.get_schema_file("xsd").parent_path().filename(), std::string("xsd") + c.version);
  }
  OnixMeta meta;
  meta.onix_version = "2.1";
  meta.onix_style = "short";
  try {
    meta.get_schema_file("rng");
    ADD_FAILURE();
  } catch (const OnixError& e) {
    EXPECT_STREQ(e.what(), "Found no rng schema for ONIX 2.1 short");
  }
  // from_tree accepts such a release as written; it is refused only here, when a namespace or
  // schema is wanted.
  meta.onix_version = "3.2";
  EXPECT_THROW(meta.get_ns_string(), OnixError);
  EXPECT_THROW(meta.get_schema_file("xsd"), OnixError);
}

TEST(OnixFile, NamespacePatchKeepsLinesAndForeignSubtrees) {
  auto file = from_text(
      "<ONIXMessage release=\"3.0\">\n"
      "  <Header/>\n"
      "  <Product><x:b xmlns:x=\"urn:x\"/><Text><p xmlns=\"http://www.w3.org/1999/xhtml\"><i/></p></Text></Product>\n"
      "</ONIXMessage>\n");
  xmlNode* root = xmlDocGetRootElement(file.xml_tree());
  const char* onix = "http://ns.editeur.org/onix/3.0/reference";
  auto ns_of = [](const xmlNode* n) { return std::string(n->ns ? reinterpret_cast<const char*>(n->ns->href) : ""); };
  EXPECT_EQ(ns_of(root), onix);
  xmlNode* header = xmlFirstElementChild(root);
  xmlNode* product = xmlNextElementSibling(header);
  EXPECT_EQ(ns_of(header), onix);
  EXPECT_EQ(xmlGetLineNo(header), 2);
  EXPECT_EQ(xmlGetLineNo(product), 3);
  xmlNode* foreign = xmlFirstElementChild(product);
  xmlNode* text = xmlNextElementSibling(foreign);
  xmlNode* para = xmlFirstElementChild(text);
  // The x:b element already has a namespace and is left alone, while Text after it has none and
  // adopts the ONIX one. The p element declares its own default, so the walk skips it and its
  // child i stays in XHTML.
  EXPECT_EQ(ns_of(foreign), "urn:x");
  EXPECT_EQ(ns_of(text), onix);
  EXPECT_EQ(ns_of(para), "http://www.w3.org/1999/xhtml");
  EXPECT_EQ(ns_of(xmlFirstElementChild(para)), "http://www.w3.org/1999/xhtml");
}

TEST(OnixFile, NotWellFormedNamesTheParserErrorAndItsLine) {
  try {
    from_text("<ONIXMessage release=\"3.0\">\n<Header>\n</ONIXMessage>\n");
    FAIL();
  } catch (const OnixError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("line 3"));
  }
  EXPECT_THROW(OnixFile(std::filesystem::path("/nonexistent/feed.xml")), OnixError);
}

// A loopback port that counts the connections made to it and closes each at once.
class Listener {
 public:
  // The port in `addr` stays zero, so the system picks a free one and getsockname reads it back.
  // The socket listens before the thread starts, so a connection made right after construction is
  // queued, not refused.
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("loopback listener");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      // accept returns a negative value once the destructor shuts the socket down, which ends the
      // loop.
      for (int client; (client = accept(fd_, nullptr, nullptr)) >= 0;) {
        ++connections_;
        close(client);
      }
    });
  }
  ~Listener() {
    // Shutdown wakes the blocked accept, then the join waits for the thread, and only then is the
    // descriptor closed, so the thread does not use a closed or reused number. A thread still
    // joinable at its destruction would end the program.
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  std::string url(const std::string& file) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + file; }
  int connections() const { return connections_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  // Written by the accepting thread and read by the test, hence atomic.
  std::atomic<int> connections_{0};
  std::thread thread_;
};

TEST(OnixFile, NeverTouchesTheNetwork) {
  Listener server;
  try {
    // Both the DTD and the entity point at the listener, so a fetch of either would show in the
    // count checked below.
    from_text("<!DOCTYPE ONIXMessage SYSTEM \"" + server.url("onix.dtd") + "\" [<!ENTITY ext SYSTEM \"" +
              server.url("ext.xml") + "\">]>\n<ONIXMessage release=\"2.1\">&ext;</ONIXMessage>");
    ADD_FAILURE() << "an external entity is refused";
  } catch (const OnixError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("Entité externe « ext » refusée"));
  }
  // Naming an external DTD is no error in itself: the file loads and the release comes from its
  // root.
  auto file = from_text("<!DOCTYPE ONIXMessage SYSTEM \"" + server.url("onix.dtd") +
                        "\">\n<ONIXMessage release=\"2.1\"/>");
  EXPECT_EQ(file.meta().onix_version, "2.1");
  EXPECT_EQ(server.connections(), 0) << "document";

  test_support::TempDir dir;
  test_support::write_file(dir / "remote.xsd",
                           "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:include schemaLocation=\"" +
                               server.url("inc.xsd") + "\"/></xs:schema>");
  try {
    // Both outcomes are accepted, a SchemaError or a finished validation, since the point is the
    // connection count that follows.
    schema_validator(dir / "remote.xsd", "xsd").validate(file.xml_tree());
  } catch (const SchemaError&) {
    // a schema whose include cannot be read may well not compile
  }
  EXPECT_EQ(server.connections(), 0) << "schema include";
}

}  // namespace
}  // namespace kalvet
