#pragma once
// One workbook cell value, as the reader hands it over and every loader consumes it.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace core {

struct Date {
  int year = 1970;
  int month = 1;
  int day = 1;
  auto operator<=>(const Date&) const = default;
};

// Days in that month (1 to 12) of the Gregorian calendar.
int days_in_month(int year, int month);

struct DateTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  Date date() const { return {year, month, day}; }
  auto operator<=>(const DateTime&) const = default;
};

class Cell {
 public:
  enum class Kind { Absent, MissingNumber, MissingDate, Integer, Float, Boolean, Text, Date, DateTime };

  Cell() = default;  // absent
  static Cell absent() { return Cell(); }
  static Cell missing_number() { return Cell(Kind::MissingNumber, std::monostate{}); }
  static Cell missing_date() { return Cell(Kind::MissingDate, std::monostate{}); }
  static Cell integer(std::int64_t v) { return Cell(Kind::Integer, v); }
  static Cell floating(double v);  // NaN becomes the missing-number marker
  static Cell boolean(bool v) { return Cell(Kind::Boolean, v); }
  static Cell text(std::string v) { return Cell(Kind::Text, std::move(v)); }
  static Cell date(core::Date v) { return Cell(Kind::Date, v); }
  static Cell datetime(core::DateTime v) { return Cell(Kind::DateTime, v); }

  Kind kind() const { return kind_; }
  bool is_absent() const { return kind_ == Kind::Absent; }
  // Absent or one of the missing markers: the cell holds no usable value.
  bool is_missing() const {
    return kind_ == Kind::Absent || kind_ == Kind::MissingNumber || kind_ == Kind::MissingDate;
  }
  bool is_number() const { return kind_ == Kind::Integer || kind_ == Kind::Float; }
  bool is_text() const { return kind_ == Kind::Text; }

  // Accessors require the matching kind (checked with an exception, never UB).
  std::int64_t as_integer() const { return std::get<std::int64_t>(value_); }
  double as_float() const { return std::get<double>(value_); }
  // Integer or floating point as a double.
  double as_number() const;
  bool as_bool() const { return std::get<bool>(value_); }
  const std::string& as_text() const { return std::get<std::string>(value_); }
  core::Date as_date() const { return std::get<core::Date>(value_); }
  core::DateTime as_datetime() const { return std::get<core::DateTime>(value_); }

  // Canonical text form, untrimmed: "" for absent/missing, 12.5, 2024.0, 1e+16, True, 2024-01-31 00:00:00.
  std::string text_form() const;

  bool operator==(const Cell& other) const = default;

 private:
  using Value = std::variant<std::monostate, std::int64_t, double, bool, std::string, core::Date, core::DateTime>;
  Cell(Kind k, Value v) : kind_(k), value_(std::move(v)) {}
  Kind kind_ = Kind::Absent;
  Value value_;
};

// Shortest text that reads back to the same double, always with a point or an exponent.
std::string format_float(double v);
std::string format_date(const Date& d);
std::string format_datetime(const DateTime& d);
std::string_view kind_name(Cell::Kind k);

}  // namespace core
