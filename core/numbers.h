#pragma once
// Locale-independent number text: a window toolkit may switch the C locale to a decimal comma.
#include <optional>
#include <string>
#include <string_view>

namespace core {

// A finite decimal number written in full ("12", "-4.5", "+.5", "5.", "9.78E+12"); no blanks,
// no hexadecimal, no infinity or not-a-number. none for anything else.
std::optional<double> parse_double(std::string_view s);
// The value of a short run of ASCII digits, as matched by a pattern; 0 when it holds none.
int digits_to_int(std::string_view digits);
// Fixed notation with that many decimals, correctly rounded from the stored value (as "%.*f").
std::string format_fixed(double v, int decimals);

}  // namespace core
