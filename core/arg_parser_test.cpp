/*
 * Checks the option parser from outside, by handing argument lists to a small sample parser. One
 * test reads parsed values back by destination name; the other feeds in lists that must throw.
 */
#include "core/arg_parser.h"

#include <gtest/gtest.h>

using core::ArgParser;
using core::ArgParseError;

namespace {
ArgParser parser() {
  ArgParser p("build_site");
  p.add({"--export-onix"}, ArgParser::Kind::Flag, "Générer un export ONIX 3.0")
      .add({"--excel", "--tableur"}, ArgParser::Kind::Text, "Chemin du classeur", true)
      .add({"--covers-dir"}, ArgParser::Kind::Text, "Couvertures", false, "")
      .add({"--new-months"}, ArgParser::Kind::Integer, "Fenêtre");
  return p;
}
}  // namespace

TEST(ArgParser, AliasesDefaultsFlagsAndIntegers) {
  // One call covers an alias, a value holding a space, a bare flag and the "=" form. The alias's
  // value is read back as "excel", the main name's destination.
  auto r = parser().parse({"--tableur", "a b.xlsx", "--export-onix", "--new-months=3"});
  EXPECT_EQ(r.text("excel"), "a b.xlsx");
  EXPECT_TRUE(r.flag("export_onix"));
  EXPECT_EQ(r.text("covers_dir"), "");
  EXPECT_EQ(r.integer("new_months"), 3);
  auto plain = parser().parse({"--excel", "x.xlsx", "--covers-dir", ""});
  EXPECT_FALSE(plain.flag("export_onix"));
  EXPECT_EQ(plain.integer("new_months"), std::nullopt);
  EXPECT_TRUE(parser().parse({"--excel", "x", "-h"}).help_requested);
}

TEST(ArgParser, OptionErrors) {
  // From the third list on, --excel has its value, so the required-option check cannot be what
  // makes them throw.
  const std::vector<std::vector<std::string>> bad = {
      {},                                          // required option missing
      {"--excel"},                                 // value missing
      {"--excel", "x", "--new-months", "trois"},   // not an integer
      {"--excel", "x", "--new-months", "3x"},
      {"--excel", "x", "--unknown"},
      {"--excel", "x", "--export-onix=1"},
  };
  for (const auto& args : bad) EXPECT_THROW(parser().parse(args), ArgParseError) << ::testing::PrintToString(args);
  EXPECT_NE(parser().help().find("--excel, --tableur VALEUR"), std::string::npos);
}
