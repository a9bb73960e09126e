#include "onix_validator/isbn.h"

#include <gtest/gtest.h>

namespace kalvet {
namespace {

struct IsbnCase {
  const char* text;
  bool isbn13;
  bool isbn10;
};

TEST(Isbn, CheckCharactersAndShape) {
  const IsbnCase cases[] = {
      {"9782070368228", true, false},      // correct EAN-13 check digit
      {"9782070368229", false, false},     // wrong final digit
      {"978-2-07-036822-8", true, false},  // hyphens ignored
      {"9791032101230", true, false},      // 979 prefix
      {"9771234567003", false, false},     // EAN-13 valid but not a book prefix
      {"207036822X", false, true},         // ISBN-10
      {"2070368228", false, false},        // wrong check character
      {"080442957X", false, true},         // X stands for 10
      {"080442957x", false, true},         // lower-case x too
      {"08044295X7", false, false},        // X only as the tenth character
      {"0000000000", false, false},        // all zeros
      {"000000000X", false, false},
      {"0000000000000", false, false},
      {"97820703682", false, false},       // wrong length
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_isbn13(c.text), c.isbn13) << c.text;
    EXPECT_EQ(is_valid_isbn10(c.text), c.isbn10) << c.text;
    EXPECT_EQ(is_valid_isbn(c.text), c.isbn13 || c.isbn10) << c.text;
  }
}

}  // namespace
}  // namespace kalvet
