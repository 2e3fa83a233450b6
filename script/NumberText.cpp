#include "script/NumberText.h"

#include <algorithm>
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

// The digits of a decimal number as the conversion needs them: the first kKeptDigits
// significant digits, then one digit 1 when any digit beyond them is not 0 (those digits only
// decide a tie, and 767 digits are the most a double's rounding can need), and the power of
// ten that the dropped digits and the point stand for. The value is kept x 10^exponent.
class DecimalDigits {
 public:
  void integerDigit(char16_t d) {
    if (kept_.empty() && d == u'0') return;
    if (kept_.size() < kKeptDigits) {
      kept_ += static_cast<char>(d);
    } else {
      droppedNonZero_ |= d != u'0';
      ++exponent_;
    }
  }
  void fractionDigit(char16_t d) {
    if (kept_.empty() && d == u'0') {
      --exponent_;
    } else if (kept_.size() < kKeptDigits) {
      kept_ += static_cast<char>(d);
      --exponent_;
    } else {
      droppedNonZero_ |= d != u'0';
    }
  }
  // The number as "digits e exponent", the text's own exponent added (saturated).
  std::string text(std::int64_t extraExponent) const {
    if (kept_.empty()) return "0";
    std::string out = kept_;
    std::int64_t exponent = exponent_ + extraExponent;
    if (droppedNonZero_) {
      out += '1';
      --exponent;
    }
    return out + "e" + std::to_string(exponent);
  }

 private:
  static constexpr std::size_t kKeptDigits = 800;
  std::string kept_;
  bool droppedNonZero_ = false;
  std::int64_t exponent_ = 0;
};

// An exponent's digits, saturated far beyond any double's range.
std::int64_t exponentValue(const char16_t*& p, WorkCheck& check) {
  constexpr std::int64_t kSaturated = std::int64_t{1} << 50;
  std::int64_t value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    check.charge(1);
    value = std::min(kSaturated, value * 10 + (*p - u'0'));
  }
  return value;
}

// The exact nearest double of a run of digits in a power-of-two radix (ties to even).
double powerOfTwoDigitsToDouble(const char16_t* digits, std::size_t count, int bitsPerDigit,
                                WorkCheck& check) {
  std::vector<bool> bits;
  bits.reserve(count * static_cast<std::size_t>(bitsPerDigit));
  for (std::size_t i = 0; i < count; ++i) {
    check.charge(1);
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

ParsedNumber parseNumberText(const char16_t* text, int radix, WorkCheck check) {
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
    check.charge(1);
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
    DecimalDigits decimal;
    for (const char16_t* d = digits; d != p; ++d) {
      check.charge(1);
      decimal.integerDigit(*d);
    }
    result.number = decimalToDouble(decimal.text(0));
  } else if (const int bits = bitsOfPowerOfTwo(radix); bits > 0) {
    result.number = powerOfTwoDigitsToDouble(digits, count, bits, check);
  } else {
    result.number = accumulated;
  }
  if (negative) result.number = -result.number;
  return result;
}

bool readDecimalFloat(const char16_t* text, double& out, WorkCheck check) {
  const char16_t* p = text;
  while (isNumberSpace(*p)) ++p;
  std::string sign;
  if (*p == u'-' || *p == u'+') sign += static_cast<char>(*p++);
  DecimalDigits decimal;
  bool anyDigit = false;
  for (; isAsciiDigit(*p); ++p, anyDigit = true) {
    check.charge(1);
    decimal.integerDigit(*p);
  }
  if (*p == u'.') {
    for (++p; isAsciiDigit(*p); ++p, anyDigit = true) {
      check.charge(1);
      decimal.fractionDigit(*p);
    }
  }
  if (!anyDigit) return false;
  std::int64_t exponent = 0;
  if (*p == u'e' || *p == u'E' || *p == u'd' || *p == u'D') {
    const char16_t* q = p + 1;
    const bool negative = *q == u'-';
    if (*q == u'-' || *q == u'+') ++q;
    if (isAsciiDigit(*q)) exponent = negative ? -exponentValue(q, check) : exponentValue(q, check);
  }
  out = decimalToDouble(sign + decimal.text(exponent));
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
