/*
 * Checks that load_config turns the key/value sheet of a workbook into a SiteConfig, and that
 * SiteConfig can be read and written by field name. Each LoadConfig test describes its sheet as
 * rows of cells; the fixture writes them to a real xlsx file in a temporary directory, closes it,
 * opens it again and loads it, so the reading path is exercised as a whole. Expected values are
 * compared with a default SiteConfig, with literal texts, or through get(), which also compares
 * the stored type. The last test needs no workbook and covers the field list with get() and set()
 * alone.
 */
#include "fendril/workbook/data_models.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/test_support.h"
#include "xlsx/test_workbooks.h"

namespace fendril {
namespace {

using core::Cell;

Cell T(const std::string& s) { return Cell::text(s); }
Cell N(double v) { return Cell::floating(v); }

// One row of a test sheet: cells from column A onward; an absent cell is left unwritten.
using Row = std::vector<Cell>;

// An absent cell matches no branch, so nothing is written and the reader meets a real gap rather
// than an empty string.
void write_cell(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const Cell& v) {
  if (v.is_text()) worksheet_write_string(ws, r, c, v.as_text().c_str(), nullptr);
  else if (v.is_number()) worksheet_write_number(ws, r, c, v.as_number(), nullptr);
  else if (v.kind() == Cell::Kind::Boolean) worksheet_write_boolean(ws, r, c, v.as_bool(), nullptr);
}

// The fixture keeps one temporary directory per test and numbers the files in it, so a test may
// load as many workbooks as it likes without overwriting an earlier one.
class LoadConfig : public ::testing::Test {
 protected:
  // Writes one workbook with a "Livres" sheet and, when given, a sheet of the rows, then loads it.
  SiteConfig load(const std::vector<Row>& rows, const std::string& sheet = "CONFIG") {
    auto path = dir_ / ("wb" + std::to_string(++count_) + ".xlsx");
    xlsx::testing::XlsxWriter writer(path);
    worksheet_write_string(writer.sheet("Livres"), 0, 0, "Titre", nullptr);
    // Empty rows mean that the configuration sheet is missing altogether, which is not the same
    // case as a sheet holding only its headers.
    if (!rows.empty()) {
      lxw_worksheet* ws = writer.sheet(sheet);
      for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
          write_cell(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), rows[r][c]);
    }
    // libxlsxwriter writes the file when the workbook is closed, so opening it any earlier would
    // find nothing to read.
    writer.close();
    // The name asked for is fixed; passing another one as the sheet argument is how a test gets a
    // workbook whose configuration sheet is not found.
    return load_config(xlsx::Workbook::open(path), "CONFIG");
  }
  // A key/value sheet under the usual headers.
  SiteConfig load_pairs(std::vector<Row> pairs) {
    // With the header row inserted, even an empty list of pairs produces a sheet, so load() never
    // takes its no-sheet path from here.
    pairs.insert(pairs.begin(), Row{T("key"), T("value")});
    return load(pairs);
  }

  test_support::TempDir dir_;
  int count_ = 0;
};

TEST_F(LoadConfig, WithoutConfigSheetGivesTheDefaults) {
  SiteConfig cfg = load({});
  EXPECT_EQ(cfg, SiteConfig{});
  EXPECT_EQ(cfg.site_title, "Presses universitaires");
  EXPECT_EQ(cfg.order_mail_body, "Bonjour,\n\nJe souhaite commander : {title} ({id13}).\n\nMerci.");
  EXPECT_EQ(load({{T("site_title"), T("Autre")}}, "Config"), SiteConfig{});  // the name is exact
}

TEST_F(LoadConfig, FindsTheKeyAndValueColumnsByHeader) {
  // Columns A and B hold decoys: choosing columns by position would give the title "site_title",
  // while the headers in C and D, despite spaces, accent and capitals, lead to "Presses de Zelq".
  SiteConfig cfg = load({
      {T("Notes"), Cell(), T(" Clé "), T("VALEUR")},
      {T("ignoré"), T("site_title"), T("site_title"), T("Presses de Zelq")},
      {Cell(), Cell(), T("logo_height"), N(42)},
  });
  EXPECT_EQ(cfg.site_title, "Presses de Zelq");
  EXPECT_EQ(cfg.logo_height, 42);

  // No header here is recognised as the key column, so the first two columns serve as key and
  // value, even though the third one is called "Value".
  SiteConfig fallback = load({
      {T("Paramètre"), T("Contenu"), T("Value")},
      {T("site_subtitle"), T("Livres"), T("pas ici")},
  });
  EXPECT_EQ(fallback.site_subtitle, "Livres");

  EXPECT_EQ(load({{T("key")}, {T("site_title")}}), SiteConfig{});  // one column: ignored
}

TEST_F(LoadConfig, ReadsKeysExactlyAndLetTheLowerRowWin) {
  // Keys are trimmed but compared with their case: " site_subtitle " counts, "Site_Title" does
  // not. Rows with an unknown or absent key are passed over without an error.
  SiteConfig cfg = load_pairs({
      {T(" site_subtitle "), T("Un")},
      {T("Site_Title"), T("ignoré")},
      {T("inconnu"), T("ignoré")},
      {Cell(), T("sans clé")},
      {T("site_subtitle"), T("Deux")},
  });
  EXPECT_EQ(cfg.site_subtitle, "Deux");
  EXPECT_EQ(cfg.site_title, "Presses universitaires");
}

TEST_F(LoadConfig, ConvertsValuesByFieldKind) {
  struct Case {
    std::string key;
    Cell value;
    ConfigValue want;
  };
  // Numbers are cut toward zero (40.9 gives 40, -3.7 gives -3), and text that is not wholly a
  // number, or is too large for an int, leaves 38. An empty cell differs by kind: 38 for
  // logo_height, false for show_price, an empty string for site_title.
  const std::vector<Case> cases = {
      {"logo_height", T("40.9"), 40},
      {"logo_height", N(40.9), 40},
      {"logo_height", T(" 45 "), 45},
      {"logo_height", T("40 px"), 38},
      {"logo_height", T("12,5"), 38},
      {"logo_height", Cell(), 38},
      {"logo_height", T("1e12"), 38},
      {"ftp_port", T("2121"), 2121},
      {"new_months", N(-3.7), -3},
      {"show_price", Cell(), false},
      {"show_price", T("Oui"), true},
      {"show_price", N(0), false},
      {"show_price", Cell::boolean(true), true},
      {"ftp_tls", T("x"), true},
      {"ftp_passive", T("non"), false},
      {"site_title", Cell(), std::string()},
      {"site_title", T("  Zelq  "), std::string("Zelq")},
      {"site_title", N(2024), std::string("2024")},
      {"site_subtitle", N(12.5), std::string("12.5")},
      {"ftp_password", Cell::boolean(false), std::string("False")},
  };
  for (const auto& c : cases) {
    SiteConfig cfg = load_pairs({{T(c.key), c.value}});
    // ConfigValue is a variant, so equality also requires the same alternative: a false never
    // passes for a 0.
    EXPECT_EQ(cfg.get(c.key), c.want) << c.key << " = " << c.value.text_form();
  }
  // Without a row for it show_price stays true, whereas a row with an empty value, as in the table
  // above, turns it off.
  EXPECT_TRUE(load_pairs({}).show_price);
}

TEST_F(LoadConfig, AppliesTheKeyAliases) {
  struct Case {
    std::vector<Row> rows;
    std::string field;
    std::string want;
  };
  // Three precedence rules are covered. The favicon_file, brand_accent_color and *_default keys
  // count only when the main key has no row, so even a blank main row shuts them out. A filled
  // logo_file_left or logo_file_right beats logo_left or logo_right, and a blank one is ignored.
  // The plain logo_file comes last, filling logo_left only while that is still empty.
  const std::vector<Case> cases = {
      {{{T("favicon_file"), T("fav.ico")}}, "favicon", "assets/fav.ico"},
      {{{T("favicon_file"), T("fav.ico")}, {T("favicon"), T("ico/f.png")}}, "favicon", "ico/f.png"},
      {{{T("favicon"), Cell()}, {T("favicon_file"), T("fav.ico")}}, "favicon", ""},
      {{{T("brand_accent_color"), T("#123456")}}, "accent_color", "#123456"},
      {{{T("brand_accent_color"), T("#123456")}, {T("accent_color"), T("#abcdef")}}, "accent_color", "#abcdef"},
      {{{T("contact_email_default"), T("a@z.fr")}}, "contact_email", "a@z.fr"},
      {{{T("order_mode_default"), T("pdf")}}, "order_mode", "pdf"},
      {{{T("order_mode"), Cell()}, {T("order_mode_default"), T("pdf")}}, "order_mode", ""},
      {{{T("logo_left"), T("a.png")}, {T("logo_file_left"), T("b.png")}}, "logo_left", "assets/b.png"},
      {{{T("logo_left"), T("a.png")}, {T("logo_file_left"), Cell()}}, "logo_left", "assets/a.png"},
      {{{T("logo_file"), T("c.png")}}, "logo_left", "assets/c.png"},
      {{{T("logo_left"), Cell()}, {T("logo_file"), T("c.png")}}, "logo_left", "assets/c.png"},
      {{{T("logo_left"), T("a.png")}, {T("logo_file"), T("c.png")}}, "logo_left", "assets/a.png"},
      {{{T("logo_file_left"), T("b.png")}, {T("logo_file"), T("c.png")}}, "logo_left", "assets/b.png"},
      {{{T("logo_right"), T("r.png")}, {T("logo_file_right"), T("img/s.png")}}, "logo_right", "img/s.png"},
      {{{T("logo_right"), T("r.png")}, {T("logo_file_right"), Cell()}}, "logo_right", "assets/r.png"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SiteConfig cfg = load_pairs(cases[i].rows);
    EXPECT_EQ(std::get<std::string>(*cfg.get(cases[i].field)), cases[i].want) << "case " << i;
  }
}

TEST_F(LoadConfig, DecodesAPercentEncodedOrderMailBody) {
  // A plus sign stays a plus, and a percent sign without two hex digits after it stays too, so
  // "100%%20sûr" loses only its %20. In the last case %FF would not be valid UTF-8, and the whole
  // text is kept undecoded, %20 included.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Bonjour%2C%0D%0A%0D%0AJe%20souhaite%20%C3%A9crire%20%7Btitle%7D.", "Bonjour,\r\n\r\nJe souhaite écrire {title}."},
      {"Bonjour,\nJe souhaite {title}.", "Bonjour,\nJe souhaite {title}."},
      {"a+b%20c", "a+b c"},
      {"100%%20sûr", "100% sûr"},
      {"%FF%20", "%FF%20"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(load_pairs({{T("order_mail_body"), T(in)}}).order_mail_body, want) << in;
}

TEST_F(LoadConfig, PrefixesBareAssetFileNames) {
  // Only a name with no slash or backslash gets the assets/ prefix; an empty value stays empty
  // instead of becoming "assets/".
  SiteConfig cfg = load_pairs({
      {T("logo_right"), T("img/logo.png")},
      {T("footer_logo"), T("pied.png")},
      {T("social_image"), T("https://exemple.fr/partage.png")},
      {T("favicon"), T("dossier\\fav.ico")},
      {T("logo_left"), T("")},
  });
  EXPECT_EQ(cfg.logo_right, "img/logo.png");
  EXPECT_EQ(cfg.footer_logo, "assets/pied.png");
  EXPECT_EQ(cfg.social_image, "https://exemple.fr/partage.png");
  EXPECT_EQ(cfg.favicon, "dossier\\fav.ico");
  EXPECT_EQ(cfg.logo_left, "");
}

TEST(SiteConfigFields, EveryFieldIsReadableAndWritableByName) {
  const auto& fields = SiteConfig::fields();
  // An assertion rather than an expectation, because the fixed indexes below would run past the
  // end of a shorter list.
  ASSERT_EQ(fields.size(), 79u);
  EXPECT_EQ(fields.front().name, "site_title");
  EXPECT_EQ(fields[47].name, "social_1_name");
  EXPECT_EQ(fields[49].name, "social_1_icon");
  EXPECT_EQ(fields[72].name, "ftp_clean");
  EXPECT_EQ(fields.back().name, "openedition_collection_url");

  SiteConfig cfg;
  for (const ConfigField& f : fields) {
    // Each value is chosen to reveal a set() that does nothing or hits the wrong field: texts
    // carry the field's name, integers its length (8 for ftp_port), booleans the opposite of their
    // default.
    ConfigValue v = f.kind == ConfigFieldKind::Text      ? ConfigValue(std::string("v-") + f.name)
                    : f.kind == ConfigFieldKind::Integer ? ConfigValue(static_cast<int>(f.name.size()))
                                                         : ConfigValue(!std::get<bool>(*cfg.get(f.name)));
    ASSERT_TRUE(cfg.set(f.name, v)) << f.name;
    EXPECT_EQ(cfg.get(f.name), v) << f.name;
  }
  EXPECT_EQ(cfg.social_6_icon, "v-social_6_icon");
  EXPECT_EQ(cfg.ftp_port, 8);
  EXPECT_FALSE(cfg.show_price);

  // set() refuses a value of the wrong kind as well as an unknown name, and reports both by
  // returning false.
  EXPECT_FALSE(cfg.set("logo_height", std::string("40")));
  EXPECT_FALSE(cfg.set("absent", 1));
  EXPECT_EQ(cfg.get("absent"), std::nullopt);
}

}  // namespace
}  // namespace fendril
