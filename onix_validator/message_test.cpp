/*
 * Checks how a finding is built from a libxml2 log entry or an exception and how it is written as
 * text. Whole messages are compared through the defaulted operator==, so a change in one field is
 * enough to fail a case.
 */
#include "onix_validator/message.h"

#include <libxml/relaxng.h>
#include <libxml/xmlerror.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kalvet {
namespace {

TEST(Message, ShortAndPlainForms) {
  // Braces fill the fields by position, in the order the struct declares them, so reordering its
  // members would change what this builds.
  Message m{"ERROR", "SCHEMASV", "feed.xml:12:0", "Element 'Header': This element is not expected.",
            "SCHEMAV_ELEMENT_CONTENT"};
  EXPECT_EQ(m.short_form(), "ERROR - SCHEMASV - feed.xml:12:0 - Element 'Header': This element is not expected.");
  EXPECT_EQ(m.plain(),
            "ERROR | SCHEMASV | feed.xml:12:0 | Element 'Header': This element is not expected. | "
            "SCHEMAV_ELEMENT_CONTENT");
}

TEST(Message, FromLogEntryNamesLevelDomainAndCode) {
  struct Case {
    LogEntry entry;
    Message expected;
  } cases[] = {
      {{XML_ERR_ERROR, XML_FROM_SCHEMASV, XML_SCHEMAV_ELEMENT_CONTENT,
        "Element '{http://ns.editeur.org/onix/3.0/reference}Sender': This element is not expected. Expected is ( "
        "{http://ns.editeur.org/onix/3.0/reference}SenderName ).\n",
        70123, 0},
       {"ERROR", "SCHEMASV", "f.xml:70123:0", "Element 'Sender': This element is not expected. Expected is ( SenderName ).",
        "SCHEMAV_ELEMENT_CONTENT"}},
      // The set of allowed values stays: users need it to correct the value.
      {{XML_ERR_ERROR, XML_FROM_SCHEMASV, XML_SCHEMAV_CVC_ENUMERATION_VALID,
        "Element '{urn:x}NotificationType': [facet 'enumeration'] The value '99' is not an element of the set "
        "{'01', '02'}.\n",
        3, 0},
       {"ERROR", "SCHEMASV", "f.xml:3:0",
        "Element 'NotificationType': [facet 'enumeration'] The value '99' is not an element of the set {'01', '02'}.",
        "SCHEMAV_CVC_ENUMERATION_VALID"}},
      // RELAX NG numbers its validity codes apart from the other domains.
      {{XML_ERR_ERROR, XML_FROM_RELAXNGV, XML_RELAXNG_ERR_DATATYPE, "Error validating datatype anyURI\n", 9, 4},
       {"ERROR", "RELAXNGV", "f.xml:9:4", "Error validating datatype anyURI", "RELAXNG_ERR_DATATYPE"}},
      {{XML_ERR_WARNING, XML_FROM_PARSER, XML_WAR_NS_URI, "xmlns: URI x is not absolute\n", 1, 2},
       {"WARNING", "PARSER", "f.xml:1:2", "xmlns: URI x is not absolute", "WAR_NS_URI"}},
      {{XML_ERR_FATAL, XML_FROM_IO, 99999, "odd", 0, 0}, {"FATAL", "IO", "f.xml:0:0", "odd", "99999"}},
  };
  // The raw entry text is streamed so that a failure shows which row broke. The last row has a
  // code without a name, 99999, and expects those digits back as the error type.
  for (const auto& c : cases) EXPECT_EQ(Message::from_logentry(c.entry, "f.xml"), c.expected) << c.entry.message;
}

TEST(Message, FromExceptionIsCritical) {
  // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
  // inside the braces.
  EXPECT_EQ(Message::from_exception(std::runtime_error("Bad root element: Message"), "f.xml"),
            (Message{"CRITICAL", "KALVET", "f.xml", "Bad root element: Message", "EXCEPTION"}));
  // Without a file name, the default empty string becomes the location.
  EXPECT_EQ(Message::from_exception(std::runtime_error("x")).location, "");
}

}  // namespace
}  // namespace kalvet
