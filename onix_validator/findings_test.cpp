/*
 * Checks how the one-line short form of a finding is split into the fields of an ErrRow, and how a
 * list of such rows becomes CSV. The parser is tried first on hand-written strings, then on what
 * Message::short_form() prints, so the two sides of the format cannot drift apart unnoticed. The
 * CSV text is compared byte for byte, then written to disk, where a target that cannot be written
 * has to raise a ReportError.
 */
#include "onix_validator/findings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "onix_validator/message.h"
#include "tests/support/test_support.h"

namespace kalvet {

// GoogleTest finds this printer by argument-dependent lookup, which does not look into the unnamed
// namespace below, so it has to stay outside it.
inline void PrintTo(const ErrRow& r, std::ostream* os) {
  *os << "{" << r.level << "|" << r.code << "|" << r.file << "|" << r.line << "|" << r.col << "|" << r.message << "}";
}

namespace {

using ::testing::HasSubstr;

TEST(ParseShort, Table) {
  struct Case {
    const char* short_form;
    ErrRow row;
  } cases[] = {
      {"ERROR - SCHEMASV - a.xml:4:0 - Element 'X': This element is not expected.",
       {"ERROR", "SCHEMASV", "a.xml", "4", "0", "Element 'X': This element is not expected."}},
      {"ERROR - SCHEMASV - C:\\data\\a.xml:12:3 - m", {"ERROR", "SCHEMASV", "C:\\data\\a.xml", "12", "3", "m"}},
      // profile findings: one colon, so no line or column of their own
      {"ERROR - GOOGLE_ONIX_30 - a.xml:18 - \"XX\" not one of \"['EA', 'EB']\"",
       {"ERROR", "GOOGLE_ONIX_30", "a.xml:18", "", "", "\"XX\" not one of \"['EA', 'EB']\""}},
      {"CRITICAL - KALVET - a.xml - No release attribute and no Namespace :(",
       {"CRITICAL", "KALVET", "a.xml", "", "", "No release attribute and no Namespace :("}},
      // a "-" in the file name cuts it there; the rest goes to the message
      {"ERROR - SCHEMASV - my-feed.xml:3:0 - bad", {"ERROR", "SCHEMASV", "my", "", "", "feed.xml:3:0 - bad"}},
      {"  WARNING-RELAXNGV-b.xml:1:2-  spaced  ", {"WARNING", "RELAXNGV", "b.xml", "1", "2", "spaced"}},
      // the message may span lines and hold separators of its own
      {"ERROR - SCHEMASV - a.xml:5:0 - value 'Un\ntitre' - rejected",
       {"ERROR", "SCHEMASV", "a.xml", "5", "0", "value 'Un\ntitre' - rejected"}},
      {"not a finding", {"", "", "/full/feed.xml", "", "", "not a finding"}},
      {"", {"", "", "/full/feed.xml", "", "", ""}},
      {"ERROR - X - a:b:c:d - m", {"ERROR", "X", "a:b", "c", "d", "m"}},
  };
  // The fallback path differs from the files named in the table, so a row that shows it proves the
  // text itself gave no file.
  for (const auto& c : cases) EXPECT_EQ(parse_short(c.short_form, "/full/feed.xml"), c.row) << c.short_form;
}

TEST(ParseShort, ReadsTheEnginesShortForm) {
  // The location splits at its last two colons into file, line and column; the error type ERR_X
  // has no counterpart in the row.
  Message m{"FATAL", "PARSER", "feed.xml:7:12", "Premature end", "ERR_X"};
  EXPECT_EQ(parse_short(m.short_form(), "/x/feed.xml"), (ErrRow{"FATAL", "PARSER", "feed.xml", "7", "12", "Premature end"}));
  Message empty_location{"CRITICAL", "KALVET", "", "boom", "EXCEPTION"};
  EXPECT_EQ(parse_short(empty_location.short_form(), "/x/feed.xml"),
            (ErrRow{"CRITICAL", "KALVET", "/x/feed.xml", "", "", "boom"}))
      << "an empty file stands for the checked file";
}

TEST(FindingsCsv, MinimalQuotingCrLfNoBom) {
  // The comma and the quotes of the first message, and the line feed of the second, are what force
  // quoting; that line feed stays a lone \n inside its cell while rows end in \r\n.
  std::vector<ErrRow> rows{{"ERROR", "SCHEMASV", "a.xml", "4", "0", "Element 'X', \"quoted\""},
                           {"ERROR", "GOOGLE_ONIX_30", "é.xml:2", "", "", "deux\nlignes"}};
  EXPECT_EQ(findings_csv(rows),
            "level,code,file,line,col,message\r\n"
            "ERROR,SCHEMASV,a.xml,4,0,\"Element 'X', \"\"quoted\"\"\"\r\n"
            "ERROR,GOOGLE_ONIX_30,é.xml:2,,,\"deux\nlignes\"\r\n");
  EXPECT_EQ(findings_csv({}), "level,code,file,line,col,message\r\n");
}

TEST(FindingsCsv, WrittenWithItsFoldersOrAFrenchError) {
  test_support::TempDir dir;
  auto path = dir / "rapports" / "2024" / "onix.csv";
  // Neither "rapports" nor "2024" exists yet, so this write has to create both.
  write_findings_csv(path, {{"E", "C", "f", "1", "2", "m"}});
  write_findings_csv(path, {{"E", "C", "f", "1", "2", "m"}});  // replaced, not appended
  EXPECT_EQ(test_support::read_file(path), "level,code,file,line,col,message\r\nE,C,f,1,2,m\r\n");

  try {
    // The writes above made "rapports" a directory, so it cannot be opened as a file.
    write_findings_csv(dir / "rapports", {});
    FAIL() << "a folder is no report file";
  } catch (const ReportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("rapports"));
  }
  // Root is not held back by permission bits, so the refusal could not be provoked.
  if (geteuid() != 0) {
    auto locked = dir / "locked";
    std::filesystem::create_directory(locked);
    // Mode 0500 lets the owner list and enter the folder but create nothing in it.
    chmod(locked.c_str(), 0500);
    try {
      write_findings_csv(locked / "r.csv", {});
      ADD_FAILURE();
    } catch (const ReportError& e) {
      EXPECT_THAT(e.what(), HasSubstr("accès refusé"));
    }
    chmod(locked.c_str(), 0700);
  }
}

}  // namespace
}  // namespace kalvet
