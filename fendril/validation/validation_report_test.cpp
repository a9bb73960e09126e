/*
 * Checks the texts and the CSV made from a ValidationReport against exact strings. Each test fills
 * the issues list by hand, without running the validation rules, so a failure here points to the
 * filtering, the wording or the export.
 */
#include <gtest/gtest.h>

#include "fendril/validation/validation.h"
#include "tests/support/test_support.h"

using namespace fendril;

namespace {
// Only severity, code and message vary between tests; entity, identifier and field are fixed
// because the exception texts do not use them.
ValidationIssue issue(const std::string& severity, const std::string& code, const std::string& message = "m") {
  return {severity, code, "site", "id", "field", message};
}
}  // namespace

TEST(ValidationReport, SummaryAndSeverityViews) {
  ValidationReport r;
  r.issues = {issue(SEVERITY_ALERT, "A1"), issue(SEVERITY_BLOCKING, "B1"), issue(SEVERITY_ALERT, "A2")};
  EXPECT_EQ(format_validation_summary(r), "Validation : 1 blocage(s), 2 alerte(s), 0 avertissement(s).");
  ASSERT_EQ(r.alerts().size(), 2u);
  EXPECT_EQ(r.alerts()[1].code, "A2");
  EXPECT_TRUE(r.has_blocking_issues());
  EXPECT_TRUE(r.warnings().empty());
  // Two alerts and one blocking issue: the exception counts alerts alone, so the suffix is 1 and
  // not 2.
  EXPECT_EQ(std::string(ValidationAlertError(r).what()), "Alertes de validation: A1 - m (+ 1 autre(s))");
}

TEST(ValidationReport, BlockingErrorMessageCountsTheOthers) {
  ValidationReport one;
  one.issues = {issue(SEVERITY_BLOCKING, "DUPLICATE_OUTPUT_TARGET", "Plusieurs entites visent le meme fichier")};
  EXPECT_EQ(std::string(ValidationBlockingError(one).what()),
            "Blocage de validation: DUPLICATE_OUTPUT_TARGET - Plusieurs entites visent le meme fichier");
  ValidationReport three = one;
  three.issues.push_back(issue(SEVERITY_BLOCKING, "X"));
  three.issues.push_back(issue(SEVERITY_WARNING, "W"));
  three.issues.push_back(issue(SEVERITY_BLOCKING, "Y"));
  ValidationBlockingError err(three);
  // Three of the four issues are blocking; the first is quoted and two remain. The warning is left
  // out of the count but stays in the attached report, hence 4 on the next line.
  EXPECT_TRUE(std::string(err.what()).ends_with("fichier (+ 2 autre(s))"));
  EXPECT_EQ(err.report.issues.size(), 4u);
  EXPECT_EQ(_error_summary({}, "Blocage de validation"), "Blocage de validation");
}

TEST(ValidationReport, CsvExportQuotesOnlyWhenNeeded) {
  test_support::TempDir tmp;
  ValidationReport empty;
  write_validation_csv(empty, tmp / "deep/validation.csv");
  // An empty report still writes the heading row, and the missing folder "deep" is created on the
  // way.
  EXPECT_EQ(test_support::read_file(tmp / "deep/validation.csv"), "level,code,entity,identifier,field,message\r\n");

  ValidationReport r;
  r.issues = {{SEVERITY_BLOCKING, "DUPLICATE_OUTPUT_TARGET", "site", "catalogue", "slug",
               "Plusieurs entites, un fichier : catalogue.html (automatic:catalogue.html et "
               "page:catalogue)."},
              {SEVERITY_ALERT, "BOOK_SLUG_CHANGED", "book", "978", "slug", "ISBN : 978\nTitre : \"Été\""}};
  write_validation_csv(r, tmp / "validation.csv");
  // The comma forces quotes in the first message, the newline and quotes in the second. Inner
  // quotes are doubled, and the newline inside the field stays a bare \n while rows end in \r\n.
  EXPECT_EQ(test_support::read_file(tmp / "validation.csv"),
            "level,code,entity,identifier,field,message\r\n"
            "blocking,DUPLICATE_OUTPUT_TARGET,site,catalogue,slug,\"Plusieurs entites, un fichier : "
            "catalogue.html (automatic:catalogue.html et page:catalogue).\"\r\n"
            "alert,BOOK_SLUG_CHANGED,book,978,slug,\"ISBN : 978\nTitre : \"\"Été\"\"\"\r\n");
  // validation.csv is a regular file by now, so it cannot serve as the parent folder of x.csv.
  EXPECT_THROW(write_validation_csv(r, tmp / "validation.csv" / "x.csv"), std::filesystem::filesystem_error);
}
