#include "script/NumberText.h"

#include <charconv>
#include <cmath>
#include <locale.h>
#include <stdlib.h>
#include <vector>

namespace script {

namespace {

// The value of a digit character (0-9, a-z, A-Z), or -1 for any other character.
int digitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return -1;
}

// A digit of the radix; the scan stops at anything else, whatever the radix.
bool isDigitOf(char16_t c, int radix) {
  const int d = digitValue(c);
  return d >= 0 && d < radix;
}

bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Decimal conversion that does not depend on the process locale.
double decimalToDouble(const std::string& ascii) {
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(ascii.c_str(), nullptr, cLocale);
}

// The exact nearest double of a run of digits in a power-of-two radix (ties to even).
double powerOfTwoDigitsToDouble(const char16_t* digits, std::size_t count, int bitsPerDigit) {
  std::vector<bool> bits;
  bits.reserve(count * static_cast<std::size_t>(bitsPerDigit));
  for (std::size_t i = 0; i < count; ++i) {
    const int d = digitValue(digits[i]);
    for (int b = bitsPerDigit - 1; b >= 0; --b) bits.push_back(((d >> b) & 1) != 0);
  }
  std::size_t first = 0;
  while (first < bits.size() && !bits[first]) ++first;
  if (first == bits.size()) return 0.0;
  const std::size_t mantissaEnd = std::min(bits.size(), first + 53);
  std::uint64_t mantissa = 0;
  for (std::size_t i = first; i < mantissaEnd; ++i) mantissa = (mantissa << 1) | (bits[i] ? 1 : 0);
  const std::size_t remaining = bits.size() - mantissaEnd;
  if (remaining > 0 && bits[mantissaEnd]) {
    bool sticky = (mantissa & 1) != 0;
    for (std::size_t i = mantissaEnd + 1; i < bits.size() && !sticky; ++i) sticky = bits[i];
    if (sticky) ++mantissa;
  }
  return std::ldexp(static_cast<double>(mantissa), static_cast<int>(remaining));
}

int bitsOfPowerOfTwo(int radix) {
  if (radix < 2 || (radix & (radix - 1)) != 0) return 0;
  int bits = 0;
  while ((1 << bits) < radix) ++bits;
  return bits;
}

}  // namespace

bool isNumberSpace(char16_t c) {
  return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

ParsedNumber parseNumberText(const char16_t* text, int radix) {
  ParsedNumber result;
  result.end = text;
  const char16_t* p = text;
  while (isNumberSpace(*p)) ++p;
  bool negative = false;
  if (*p == u'-' || *p == u'+') {
    negative = *p == u'-';
    ++p;
  }
  while (isNumberSpace(*p)) ++p;
  const bool hexPrefix = p[0] == u'0' && (p[1] == u'x' || p[1] == u'X');
  if (radix == 0) {
    radix = hexPrefix ? 16 : (p[0] == u'0' ? 8 : 10);
  }
  if (radix == 16 && hexPrefix) p += 2;

  const char16_t* digits = p;
  std::uint64_t value = 0;
  bool overflow = false;
  double accumulated = 0.0;
  for (; isDigitOf(*p, radix); ++p) {
    const int d = digitValue(*p);
    accumulated = accumulated * radix + d;
    std::uint64_t next;
    if (__builtin_mul_overflow(value, static_cast<std::uint64_t>(radix), &next) ||
        __builtin_add_overflow(next, static_cast<std::uint64_t>(d), &next)) {
      overflow = true;
    }
    value = next;
  }
  if (p == digits) return result;
  result.end = p;
  if (!overflow && value < (std::uint64_t{1} << 63)) {
    result.kind = kIntegerResult;
    result.integer = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    return result;
  }
  result.kind = kDoubleResult;
  const std::size_t count = static_cast<std::size_t>(p - digits);
  if (radix == 10) {
    result.number = decimalToDouble(std::string(digits, p));
  } else if (const int bits = bitsOfPowerOfTwo(radix); bits > 0) {
    result.number = powerOfTwoDigitsToDouble(digits, count, bits);
  } else {
    result.number = accumulated;
  }
  if (negative) result.number = -result.number;
  return result;
}

bool readDecimalFloat(const char16_t* text, double& out) {
  const char16_t* p = text;
  while (isNumberSpace(*p)) ++p;
  std::string ascii;
  if (*p == u'-' || *p == u'+') ascii += static_cast<char>(*p++);
  bool anyDigit = false;
  for (; isAsciiDigit(*p); ++p, anyDigit = true) ascii += static_cast<char>(*p);
  if (*p == u'.') {
    ascii += '.';
    for (++p; isAsciiDigit(*p); ++p, anyDigit = true) ascii += static_cast<char>(*p);
  }
  if (!anyDigit) return false;
  if (*p == u'e' || *p == u'E' || *p == u'd' || *p == u'D') {
    const char16_t* q = p + 1;
    std::string exponent = "e";
    if (*q == u'-' || *q == u'+') exponent += static_cast<char>(*q++);
    if (isAsciiDigit(*q)) {
      for (; isAsciiDigit(*q); ++q) exponent += static_cast<char>(*q);
      ascii += exponent;
    }
  }
  out = decimalToDouble(ascii);
  return true;
}

std::string formatInteger(std::int64_t value) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

std::string formatDouble(double value) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, r.ptr);
}

}  // namespace script
