/*
 * Turns cell values into their canonical text and supplies the number and calendar helpers around
 * them. Cell::text_form switches on the kind and hands floats and dates to the format functions,
 * which can also be called on their own. The missing kinds give an empty string, so the text alone
 * cannot tell them from an empty text cell.
 */
#include "core/cell.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace core {

Cell Cell::floating(double v) {
  // A NaN kept as a Float would compare unequal to itself, and two such cells would never be equal
  // under the defaulted operator==.
  if (std::isnan(v)) return missing_number();
  return Cell(Kind::Float, v);
}

double Cell::as_number() const {
  // A kind that is neither Integer nor Float falls through to as_float, which throws
  // std::bad_variant_access.
  if (kind_ == Kind::Integer) return static_cast<double>(as_integer());
  return as_float();
}

std::string format_float(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  // Shortest round-trip digits, then laid out as fixed between 1e-4 and 1e16, else exponent.
  char buf[64];
  // 12.5 comes out as "1.25e+01", which is then split into the digits "125" and the exponent 1;
  // the layouts below only place the point among those digits.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  // to_chars writes no terminating NUL; the string adds the one that atoi needs below.
  std::string sci(buf, res.ptr);
  bool negative = sci[0] == '-';
  if (negative) sci.erase(0, 1);
  auto epos = sci.find('e');
  std::string mantissa = sci.substr(0, epos);
  int exponent = std::atoi(sci.c_str() + epos + 1);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;

  std::string out;
  if (exponent >= -4 && exponent < 16) {
    int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
      // For 0.0001 the exponent -4 gives point -3, so three zeros go between "0." and the digit
      // "1".
      out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
      // 2024 has the digits "2024" and point 4, so no zero is added; 100 has only "1" and point 3,
      // so two are.
      out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0') + ".0";
    } else {
      out = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
    }
  } else {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char exp[16];
    // The exponent has a sign and at least two digits, as in 1e-05 and 1.5e+300.
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += exp;
  }
  return negative ? "-" + out : out;
}

int days_in_month(int year, int month) {
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month indexes the table directly, so the caller must keep it within 1 to 12.
  return DAYS[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string format_date(const Date& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

std::string format_datetime(const DateTime& d) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                d.second);
  return buf;
}

std::string Cell::text_form() const {
  switch (kind_) {
    case Kind::Absent:
    case Kind::MissingNumber:
    case Kind::MissingDate:
      return {};
    case Kind::Integer:
      return std::to_string(as_integer());
    case Kind::Float:
      return format_float(as_float());
    case Kind::Boolean:
      return as_bool() ? "True" : "False";
    case Kind::Text:
      return as_text();
    case Kind::Date:
      return format_date(as_date());
    case Kind::DateTime:
      return format_datetime(as_datetime());
  }
  return {};
}

std::string_view kind_name(Cell::Kind k) {
  switch (k) {
    case Cell::Kind::Absent: return "absent";
    case Cell::Kind::MissingNumber: return "missing_number";
    case Cell::Kind::MissingDate: return "missing_date";
    case Cell::Kind::Integer: return "integer";
    case Cell::Kind::Float: return "float";
    case Cell::Kind::Boolean: return "boolean";
    case Cell::Kind::Text: return "text";
    case Cell::Kind::Date: return "date";
    case Cell::Kind::DateTime: return "datetime";
  }
  return "absent";
}

}  // namespace core
