#pragma once
// Number text: the parser that parseInt and the string-to-number conversion share, the decimal
// floating-point reader, and the engine's number formatting.
#include <cstdint>
#include <string>

#include "script/WorkCheck.h"

namespace script {

enum NumberTextResult : int { kNoDigits = 0, kIntegerResult = 1, kDoubleResult = 2 };

struct ParsedNumber {
  NumberTextResult kind = kNoDigits;
  std::int64_t integer = 0;
  double number = 0.0;
  const char16_t* end = nullptr;  // after the last digit; the text's start when none was read
};

// Parses NUL-terminated UTF-16 text: white space, a sign, white space, then digits of the radix
// (0 picks 16 for "0x", 8 for a leading "0", else 10). Both readers charge each unit they read
// to `check`, and their time is linear in the text however many digits it holds.
ParsedNumber parseNumberText(const char16_t* text, int radix, WorkCheck check = {});

// Reads a decimal floating-point number after leading white space: sign, digits with an
// optional point, an exponent introduced by e, E, d or D. False when nothing was read.
bool readDecimalFloat(const char16_t* text, double& out, WorkCheck check = {});

// The white space that number text skips.
bool isNumberSpace(char16_t unit);

// An integer in decimal; a double as "%g" writes it.
std::string formatInteger(std::int64_t value);
std::string formatDouble(double value);

}  // namespace script
