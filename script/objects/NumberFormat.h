#pragma once
// Number's text forms (toString with a radix, format with a script's template) and the exact
// rules of Math that do not need the engine.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace script {

// An integer in a radix from 2 to 36 (digits 0-9 and a-z); any other radix means 10. A negative
// integer has a minus sign in radix 10 and is written as its 64-bit two's-complement pattern in
// every other radix.
std::string integerToRadixText(std::int64_t value, int radix);

// Formats with a script's printf-style template. The template must hold exactly one conversion
// (flags, width and precision as plain digits of any length) besides any "%%", of an integer
// kind (d i o u x X) for an integer or a floating kind (e E f g G) for a double. None when the
// template fails the check: the caller then gives the number's plain string form. The result is
// the first 255 units of the formatted text.
std::optional<std::u16string> formatIntegerWithTemplate(std::u16string_view templateText,
                                                        std::int64_t value);
std::optional<std::u16string> formatDoubleWithTemplate(std::u16string_view templateText,
                                                       double value);

// Math.round of a finite double: floor(x + 0.5) wrapped into a signed 32-bit integer.
std::int32_t mathRoundToInt32(double x);

// Math.pow of two integers: the exact integer when the result is whole and its magnitude is
// below 2^53 (a negative exponent's fraction stays a double).
std::optional<std::int64_t> mathPowExactInteger(std::int64_t base, std::int64_t exponent);

// Math.max and Math.min over converted arguments: NaN when there are none or one is NaN; a
// later argument replaces the kept one only when strictly greater (smaller).
double mathMaxOf(std::span<const double> values);
double mathMinOf(std::span<const double> values);

}  // namespace script
