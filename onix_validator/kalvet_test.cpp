/*
 * Calls validate as a library user would and compares the findings by field, order and location.
 * Most inputs are made from one valid ONIX 3.0 message by replacing a value, so that a finding can
 * be traced to the change; they are written to a temporary folder or passed as a stream. The tests
 * need the real schemas, and the schema folder is a setting that outlives a test, so the fixture
 * resets it after each one.
 */
#include "onix_validator/kalvet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "onix_validator/onix_error.h"
#include "onix_validator/onix_test_fixtures.h"

namespace kalvet {
namespace {

using ::testing::AllOf;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using testing::onix30_message;
using testing::replaced;

class ValidateTest : public ::testing::Test {
 protected:
  void SetUp() override { KALVET_REQUIRE_SCHEMAS(); }
  // One test below points the schema folder at an empty directory; the reset keeps that from
  // reaching later tests, and it runs even when a test body stops early.
  void TearDown() override { set_schema_dir({}); }

  // The name given here is what findings show as their location, since validate keeps only the
  // file name of the path.
  std::filesystem::path write(const std::string& name, const std::string& content) {
    auto path = dir_ / name;
    test_support::write_file(path, content);
    return path;
  }
  // GoogleTest builds a new fixture for each test, so each gets its own folder and names may
  // repeat between tests.
  test_support::TempDir dir_;
};

TEST_F(ValidateTest, ValidReferenceMessageHasNoFindings) {
  auto file = write("valid.xml", onix30_message());
  EXPECT_THAT(validate(file), IsEmpty());
  EXPECT_THAT(validate(file, {"xsd", "rng"}), IsEmpty());
  EXPECT_THAT(validate(file, {"xsd", "rng", "google"}), IsEmpty());
  // No check reads the file here, so run_checks still streams it once to its end to learn whether
  // it is well-formed.
  EXPECT_THAT(validate(file, {"schematron", "dtd"}), IsEmpty()) << "other names are ignored";
}

TEST_F(ValidateTest, MessageWithoutNamespaceIsGivenTheOnixOne) {
  // The root keeps its release attribute and has no namespace. For such a file run_checks passes
  // the namespace derived from the root's data to the streaming validator.
  auto file = write("nons.xml", onix30_message(" release=\"3.0\""));
  EXPECT_THAT(validate(file, {"xsd", "rng"}), IsEmpty());

  auto bad = write("nons_bad.xml", replaced(onix30_message(" release=\"3.0\""), "<NotificationType>03",
                                            "<NotificationType>99"));
  auto messages = validate(bad, {"xsd"});
  ASSERT_THAT(messages, SizeIs(1));
  EXPECT_EQ(messages[0].level, "ERROR");
  EXPECT_EQ(messages[0].validator, "SCHEMASV");
  EXPECT_EQ(messages[0].location, "nons_bad.xml:11:0");
  EXPECT_EQ(messages[0].error_type, "SCHEMAV_CVC_ENUMERATION_VALID");
  // The namespace supplied for the check must not show up in the message, as the file never
  // mentioned it.
  EXPECT_THAT(messages[0].message, AllOf(HasSubstr("Element 'NotificationType'"), HasSubstr("'99'"),
                                         HasSubstr("{'01', '02', '03'"), Not(HasSubstr("editeur.org"))));
}

TEST_F(ValidateTest, FindingsFollowTheOrderOfTheChecks) {
  auto file = write("order.xml", replaced(onix30_message(), "<ProductForm>EA", "<ProductForm>XX"));
  // The order is the reverse of the usual one, so a fixed order inside the engine would show. One
  // bad value gives one Google finding, two from RELAX NG and one from the XML Schema.
  auto messages = validate(file, {"google", "rng", "xsd"});
  std::vector<std::string> validators;
  for (const auto& m : messages) validators.push_back(m.validator);
  EXPECT_THAT(validators, ElementsAre("GOOGLE_ONIX_30", "RELAXNGV", "RELAXNGV", "SCHEMASV"));
  EXPECT_EQ(messages[0].short_form(),
            "ERROR - GOOGLE_ONIX_30 - order.xml:18 - \"XX\" not one of \"['EA', 'EB', 'EC', 'ED']\"");
}

TEST_F(ValidateTest, Onix21HasNoRelaxNgSchema) {
  const std::string onix21 =
      "<ONIXmessage release=\"2.1\"><header><m174>Zelq</m174><m182>20240101</m182></header>"
      "<product><a001>1</a001><a002>03</a002><b012>ZZ</b012></product></ONIXmessage>";
  auto file = write("short21.xml", onix21);
  auto messages = validate(file, {"xsd", "rng"});
  // At least one XML Schema finding must come before the last entry: Each would accept an empty
  // range, and the test would then show nothing about the xsd check.
  ASSERT_GE(messages.size(), 2u);
  EXPECT_THAT(std::vector(messages.begin(), messages.end() - 1), Each(Field(&Message::validator, "SCHEMASV")));
  // The missing schema becomes a finding of its own and the loop goes on, so the XML Schema
  // findings gathered before it are kept.
  EXPECT_EQ(messages.back(),
            (Message{"CRITICAL", "KALVET", "short21.xml", "Found no rng schema for ONIX 2.1 short", "EXCEPTION"}));
}

TEST_F(ValidateTest, FilesThatCannotBeCheckedGiveOneCriticalFinding) {
  struct Case {
    const char* content;
    const char* message;  // a part of it
  } cases[] = {
      {"<Message release=\"3.0\"/>", "Bad root element: Message"},
      {"<ONIXMessage release=\"3.0\"><Header></ONIXMessage>", "line 1"},
      {"<ONIXMessage xmlns=\"http://ns.editeur.org/onix/3.1/reference\"/>", "Could not determin ONIX version."},
      {"<ONIXMessage/>", "No release attribute and no Namespace :("},
      {"", "Document is empty"},
      // reported by libxml2 outside any parser context
      {"<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?>\n<ONIXMessage release=\"3.0\">\xfd\xff</ONIXMessage>",
       "input conversion failed"},
  };
  for (const auto& c : cases) {
    auto file = write("broken.xml", c.content);
    // Three checks are requested to show that a single finding stands for them all: a bad root
    // ends run_checks before its loop, and a parse error met later discards what was gathered.
    auto messages = validate(file, {"xsd", "rng", "google"});
    ASSERT_THAT(messages, SizeIs(1)) << c.content;
    EXPECT_EQ(messages[0].level, "CRITICAL");
    EXPECT_EQ(messages[0].validator, "KALVET");
    EXPECT_EQ(messages[0].location, "broken.xml");
    EXPECT_EQ(messages[0].error_type, "EXCEPTION");
    EXPECT_THAT(messages[0].message, HasSubstr(c.message)) << c.content;
  }
}

TEST_F(ValidateTest, InternalEntitiesAreSubstitutedBeforeValidation) {
  // The DOCTYPE adds one line before the root, so the bad NotificationType is on line 12.
  std::string content = replaced(onix30_message(), "<ONIXMessage",
                                 "<!DOCTYPE ONIXMessage [<!ENTITY titre \"Un titre\"><!ENTITY nt \"99\">]>\n<ONIXMessage");
  // &titre; expands to the very text it replaces, so the message stays valid provided the checks
  // see the expanded value.
  content = replaced(content, "<TitleText>Un titre", "<TitleText>&titre;");
  auto clean = write("entities.xml", content);
  EXPECT_THAT(validate(clean, {"xsd", "rng", "google"}), IsEmpty());

  auto bad = write("entities_bad.xml", replaced(content, "<NotificationType>03", "<NotificationType>&nt;"));
  // &nt; expands to 99, which both checks must reject as if it had been typed there, at the line
  // of the reference rather than that of the DOCTYPE.
  auto messages = validate(bad, {"xsd", "google"});
  ASSERT_THAT(messages, SizeIs(2));
  EXPECT_EQ(messages[0].location, "entities_bad.xml:12:0");
  EXPECT_THAT(messages[0].message, HasSubstr("The value '99' is not an element of the set"));
  EXPECT_EQ(messages[1].short_form(),
            "ERROR - GOOGLE_ONIX_30 - entities_bad.xml:12 - \"99\" not one of \"['01', '02', '03', '05']\"");
}

TEST_F(ValidateTest, ExternalUndefinedAndExplodingEntitiesMakeTheFileUncheckable) {
  // The file exists and is readable, so a parser that did load the entity would bring its text
  // within reach of the message; the loop below checks that it is absent.
  test_support::write_file(dir_ / "secret.txt", "mot de passe");
  const std::string secret = (dir_ / "secret.txt").string();
  // Each entity from a1 to a11 refers ten times to the one before: a1 holds 10 copies of a0, a2
  // holds 100, and a11 would hold 10^11. Parsing has to stop with an error long before that.
  std::string laughs = "<!ENTITY a0 \"hahahahahahahahahahahahahahahahahahahahahahahahahahahahahahahahahaha\">";
  for (int i = 1; i < 12; ++i)
    laughs += "<!ENTITY a" + std::to_string(i) + " \"" + [&] {
      std::string ten;
      for (int k = 0; k < 10; ++k) ten += "&a" + std::to_string(i - 1) + ";";
      return ten;
    }() + "\">";
  struct Case {
    std::string doctype;
    // Empty for the parameter entity, which is already used inside the DOCTYPE by %p;.
    std::string reference;
    const char* message;  // a part of it
  } cases[] = {
      {"<!DOCTYPE ONIXMessage [<!ENTITY s SYSTEM \"" + secret + "\">]>", "&s;", "Entité externe « s » refusée"},
      {"<!DOCTYPE ONIXMessage [<!ENTITY s SYSTEM \"file://" + secret + "\">]>", "&s;", "Entité externe « s » refusée"},
      {"<!DOCTYPE ONIXMessage [<!ENTITY % p SYSTEM \"" + secret + "\"> %p;]>", "", "Entité externe « p » refusée"},
      {"<!DOCTYPE ONIXMessage SYSTEM \"http://www.editeur.org/onix/2.1/reference/onix-international.dtd\">",
       "&reg;", "Entity 'reg' not defined"},
      {"<!DOCTYPE ONIXMessage [" + laughs + "]>", "&a11;", "ntit"},
  };
  for (const auto& c : cases) {
    std::string content = replaced(onix30_message(), "<ONIXMessage", c.doctype + "\n<ONIXMessage");
    content = replaced(content, "<TitleText>Un titre", "<TitleText>Un titre" + c.reference);
    auto messages = validate(write("entity.xml", content), {"xsd", "google"});
    ASSERT_THAT(messages, SizeIs(1)) << c.doctype;
    EXPECT_EQ(messages[0].level, "CRITICAL");
    // The last case asks only for "ntit", a piece common to "Entité" and "entity", so that either
    // wording passes.
    EXPECT_THAT(messages[0].message, AllOf(HasSubstr(c.message), Not(HasSubstr("mot de passe")))) << c.doctype;
  }
}

TEST_F(ValidateTest, UnknownReleaseHasNoSchemaButTheOtherChecksRun) {
  auto file = write("r32.xml", onix30_message(" release=\"3.2\"" + testing::ONIX30_NAMESPACE));
  auto messages = validate(file, {"xsd", "google", "rng"});
  // The two findings come from xsd and rng; the google check, placed between them, runs and finds
  // nothing to report.
  ASSERT_THAT(messages, SizeIs(2));
  EXPECT_EQ(messages[0].message, "Found no xsd schema for ONIX 3.2 reference");
  EXPECT_EQ(messages[1].message, "Found no rng schema for ONIX 3.2 reference");

  auto without_ns = write("r32nons.xml", onix30_message(" release=\"3.2\""));
  // Without a namespace the XML Schema check still answers with a finding, whereas the google
  // check below throws for the same file.
  EXPECT_THAT(validate(without_ns, {"xsd"}), SizeIs(1));
  EXPECT_THROW(
      {
        try {
          validate(without_ns, {"google"});
        } catch (const OnixError& e) {
          EXPECT_STREQ(e.what(), "Unsupported ONIX version: 3.2");
          // Rethrown so that EXPECT_THROW sees the exception after its text has been compared.
          throw;
        }
      },
      OnixError);
}

TEST_F(ValidateTest, MissingSchemaFileIsAnErrorNamingIt) {
  test_support::TempDir empty;
  set_schema_dir(empty.path());
  auto file = write("valid.xml", onix30_message());
  try {
    // The file is well-formed, so run_checks has no parse error to put first and lets the
    // SchemaError through.
    validate(file, {"xsd"});
    FAIL() << "a missing schema must raise";
  } catch (const SchemaError& e) {
    EXPECT_THAT(e.what(), HasSubstr((empty.path() / "xsd3.0/ONIX_BookProduct_3.0_reference.xsd").string()));
  }
  // A file that cannot be checked says so first, whatever the state of the schemas.
  auto truncated = write("truncated.xml", onix30_message().substr(0, 300));
  // The schema folder is still the empty one. Before rethrowing the SchemaError, run_checks
  // streams the file, and the parse error found there is returned in its place.
  auto messages = validate(truncated, {"xsd"});
  ASSERT_THAT(messages, SizeIs(1));
  EXPECT_THAT(messages[0].message, HasSubstr("Premature end of data"));
}

TEST_F(ValidateTest, LinesBeyondSixteenBitsStayExact) {
  // 70 000 blank lines push the second product far past libxml2's 16-bit element lines.
  std::string product = replaced(testing::ONIX30_PRODUCT, "zelq-9782070368228", "zelq-2");
  product = replaced(product, "<NotificationType>03", "<NotificationType>99");
  product = replaced(product, "<ProductForm>EA", "<ProductForm>XX");
  // The first product is valid and the second holds both faults, so the lines expected below all
  // lie beyond 65 535, the most that 16 bits can hold.
  std::string body = testing::ONIX30_HEADER + testing::ONIX30_PRODUCT + std::string(70000, '\n') + product;
  std::string content = onix30_message(" release=\"3.0\"" + testing::ONIX30_NAMESPACE, body);
  // Counts the line feeds before the needle and adds one, so the expected lines follow the
  // fixtures when these change. The needle has to occur in the content, as npos is no usable
  // offset.
  auto line_of = [&](const std::string& needle) {
    auto at = content.find(needle);
    return 1 + std::count(content.begin(), content.begin() + static_cast<long>(at), '\n');
  };
  auto file = write("long.xml", content);
  auto messages = validate(file, {"xsd", "rng", "google"});
  const std::string notification = std::to_string(line_of("<NotificationType>99"));
  const std::string form = std::to_string(line_of("<ProductForm>XX"));
  std::vector<std::string> locations;
  for (const auto& m : messages) locations.push_back(m.validator + " " + m.location);
  // Eight findings for two faults: XML Schema gives one for each, RELAX NG two, Google one. Only
  // the Google locations have no column.
  EXPECT_THAT(locations, ElementsAre("SCHEMASV long.xml:" + notification + ":0", "SCHEMASV long.xml:" + form + ":0",
                                     "RELAXNGV long.xml:" + notification + ":0", "RELAXNGV long.xml:" + notification + ":0",
                                     "RELAXNGV long.xml:" + form + ":0", "RELAXNGV long.xml:" + form + ":0",
                                     "GOOGLE_ONIX_30 long.xml:" + notification, "GOOGLE_ONIX_30 long.xml:" + form));
}

TEST_F(ValidateTest, OpenStreamIsReadFromItsStart) {
  std::istringstream in(replaced(onix30_message(), "<NotificationType>03", "<NotificationType>99"));
  in.seekg(20);
  auto messages = validate(in, "/some/folder/feed.xml", {"xsd"});
  ASSERT_THAT(messages, SizeIs(1));
  // The folder part of the name is dropped from the location, as it is for a file given by its
  // path.
  EXPECT_EQ(messages[0].location, "feed.xml:11:0");
  EXPECT_THAT(validate(in, "feed.xml", {"xsd"}), SizeIs(1)) << "a second read rewinds again";
}

}  // namespace
}  // namespace kalvet
