/*
 * Tests the number-text routines against tables of texts and expected results. parseNumberText
 * reads an integer in a given radix and reports where its digits ended, turning to a double once
 * the digits pass 64 bits. readDecimalFloat reads decimal floats, and very long digit runs must
 * round exactly as strtod rounds the same text. formatInteger and formatDouble are checked for
 * their printed forms. Each table case runs under a trace or message naming its text, so a failure
 * points at the case that caused it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/text/Texto.h"
#include "script/NumberText.h"

namespace script {
namespace {

TEST(NumberText, IntegersAndTheirEnd) {
  struct Case {
    std::u16string text;
    int radix;
    NumberTextResult kind;
    std::int64_t value;
    std::size_t end;  // units read up to the end of the digits
  };
  // Radix 0 follows the prefix: "010" reads as octal 8, and "09" stops after the 0 because 9 is no
  // octal digit, giving 0 and end 1. A given radix 10 leaves the x of "0x12" unread, while radix
  // 16 accepts the prefix of "0xff". When no digit is read ("0x", "-", radix -3), end falls back
  // to the start. With radix 1000, "10 " is 1×1000+0.
  const Case cases[] = {
      {u"0x1A", 0, kIntegerResult, 26, 4},
      {u"010", 0, kIntegerResult, 8, 3},
      {u"09", 0, kIntegerResult, 0, 1},
      {u"12px", 0, kIntegerResult, 12, 2},
      {u"px", 0, kNoDigits, 0, 0},
      {u"123", 2, kIntegerResult, 1, 1},
      {u"  -42", 0, kIntegerResult, -42, 5},
      {u"+5", 10, kIntegerResult, 5, 2},
      {u"-0x10", 0, kIntegerResult, -16, 5},
      {u"0xff", 16, kIntegerResult, 255, 4},
      {u"0x12", 10, kIntegerResult, 0, 1},
      {u"zz", 36, kIntegerResult, 1295, 2},
      {u"9223372036854775807", 0, kIntegerResult, std::numeric_limits<std::int64_t>::max(), 19},
      {u"\t\n 7", 0, kIntegerResult, 7, 4},
      {u"0x", 0, kNoDigits, 0, 0},
      {u"-", 0, kNoDigits, 0, 0},
      {u"5", -3, kNoDigits, 0, 0},
      // Radices beyond 36 still stop at the first character that is no digit.
      {u"1", 100, kIntegerResult, 1, 1},
      {u"z~1", 99, kIntegerResult, 35, 1},
      {u"10 ", 1000, kIntegerResult, 1000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(texto::utf16ToUtf8(c.text) + " radix " + std::to_string(c.radix));
    const ParsedNumber r = parseNumberText(c.text.c_str(), c.radix);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.integer, c.value);
    // end points into the text, so its distance from the start counts the UTF-16 units consumed.
    EXPECT_EQ(static_cast<std::size_t>(r.end - c.text.c_str()), c.end);
    if (c.kind == kNoDigits) {
      EXPECT_EQ(r.number, 0.0);
    }
  }
}

TEST(NumberText, DigitsBeyondSixtyFourBitsGiveDoubles) {
  // 2^63 is one past int64's maximum. Doubles near it lie 2^(63-52) = 2048 apart.
  const double two63 = 9223372036854775808.0;
  struct Case {
    std::u16string text;
    int radix;
    double expected;
  };
  // "ffffffffffffffffff" is 2^72-1 and rounds up to 2^72. 0x8000000000000400 is 2^63+1024, exactly
  // half of 2048, so it goes to the even neighbour 2^63. 0x...C00 is 2^63+3072, halfway between
  // +2048 and +4096, and goes to +4096. 0x...BFF falls just below that half and stays at +2048.
  // The text of int64's minimum is expected as a double as well.
  const Case cases[] = {
      {u"99999999999999999999", 0, 1e20},
      {u"-9223372036854775808", 0, -two63},
      {u"9223372036854775808", 10, two63},
      {u"ffffffffffffffffff", 16, std::ldexp(1.0, 72)},
      // Power-of-two radices round to nearest, ties to even.
      {u"8000000000000400", 16, two63},             // half an ulp, even below
      {u"8000000000000401", 16, two63 + 2048},      // above half
      {u"8000000000000C00", 16, two63 + 4096},      // half, even above
      {u"0x8000000000000BFF", 0, two63 + 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(texto::utf16ToUtf8(c.text));
    const ParsedNumber r = parseNumberText(c.text.c_str(), c.radix);
    ASSERT_EQ(r.kind, kDoubleResult);
    EXPECT_EQ(r.number, c.expected);
  }
  // Forty-three '2' digits in radix 3 make 3^43-1, about 3.3e20 and past 64 bits. The double
  // comparison allows the few-ulp gap to 3^43.
  const std::u16string threes(43, u'2');
  const ParsedNumber r = parseNumberText(threes.c_str(), 3);
  ASSERT_EQ(r.kind, kDoubleResult);
  EXPECT_DOUBLE_EQ(r.number, std::pow(3.0, 43));
}

TEST(NumberText, DecimalFloatReader) {
  struct Case {
    std::u16string text;
    bool read;
    double expected;
  };
  // "3D2" shows that D is read as an exponent marker. In "7e" and "7e+" the exponent part lacks
  // digits and is left off. "1e-400" underflows to 0 but still counts as read. Texts with no
  // mantissa digit return false.
  const Case cases[] = {
      {u" 1.25e2x", true, 125}, {u"-.5", true, -0.5}, {u"3D2", true, 300}, {u"7e", true, 7},
      {u"7e+", true, 7},        {u"1e-2", true, 0.01}, {u".", false, 0},   {u"e5", false, 0},
      {u"", false, 0},          {u"1e-400", true, 0},
  };
  for (const Case& c : cases) {
    // Starting out at -1 means an expected 0 passes only if the reader wrote it.
    double out = -1;
    EXPECT_EQ(readDecimalFloat(c.text.c_str(), out), c.read) << texto::utf16ToUtf8(c.text);
    if (c.read) {
      EXPECT_EQ(out, c.expected) << texto::utf16ToUtf8(c.text);
    }
  }
}

// Digits far beyond what a double holds round as the whole text does (the C library's reading
// of all of it): those past the first 800 decide only a tie, such as 2^53 + 1 halfway between
// two doubles. A long text is read in time linear in its digits, its work charged to the check.
TEST(NumberText, LongDigitRunsRoundAsTheWholeText) {
  // 9007199254740993 is 2^53+1, halfway between the doubles 2^53 and 2^53+2. With 900 zeros and
  // e-900 it is an exact tie and rounds to the even 2^53. A 1 placed at the 917th digit lifts it
  // just above the tie, so it rounds to 2^53+2.
  const std::u16string tie = u"9007199254740993";
  const auto zeros = [](std::size_t n) { return std::u16string(n, u'0'); };
  const std::u16string floats[] = {
      tie + zeros(900) + u"e-900",           tie + zeros(900) + u"1e-901",
      tie + u"." + zeros(900) + u"1",        u"0." + zeros(900) + tie + zeros(900) + u"1e916",
      u"-" + tie + zeros(1000) + u"e-1000",  u"1" + zeros(400),
      u"0." + zeros(2000) + u"1",            u"12345678901234567890123" + zeros(3) + u".5e-20",
  };
  for (const std::u16string& text : floats) {
    double out = 0;
    ASSERT_TRUE(readDecimalFloat(text.c_str(), out));
    EXPECT_EQ(out, std::strtod(texto::utf16ToUtf8(text).c_str(), nullptr)) << texto::utf16ToUtf8(text);
  }
  // Decimal integers past 64 bits take the double path of parseNumberText and must round as strtod
  // does.
  const std::u16string integers[] = {tie + zeros(280), tie + zeros(280) + u"1", u"1" + zeros(400)};
  for (const std::u16string& text : integers) {
    const ParsedNumber parsed = parseNumberText(text.c_str(), 10);
    ASSERT_EQ(parsed.kind, kDoubleResult);
    EXPECT_EQ(parsed.number, std::strtod(texto::utf16ToUtf8(text).c_str(), nullptr));
  }
  int checks = 0;
  // 2^20 sevens overflow to infinity. The counter shows the WorkCheck callback fires about once
  // per kWorkBetweenStopChecks digits; the minus one allows for a partial final stretch.
  const std::u16string digits(std::size_t{1} << 20, u'7');
  double out = 0;
  ASSERT_TRUE(readDecimalFloat(digits.c_str(), out, WorkCheck([&checks] { ++checks; })));
  EXPECT_TRUE(std::isinf(out));
  EXPECT_GE(checks, static_cast<int>(digits.size() / kWorkBetweenStopChecks) - 1);
}

TEST(NumberText, Formatting) {
  // int64's minimum prints in full, though no int64 holds its magnitude.
  EXPECT_EQ(formatInteger(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(formatInteger(0), "0");
  struct Case {
    double value;
    const char* expected;
  };
  // The expected strings follow printf's %g: six significant digits, trailing zeros dropped, an
  // exponent once the value is large (123456789 gives "1.23457e+08"), and "inf" for infinity.
  const Case cases[] = {{0.5, "0.5"},       {100.0, "100"},       {1e21, "1e+21"},
                        {123456789.0, "1.23457e+08"}, {-0.0001, "-0.0001"}, {1.0 / 3, "0.333333"},
                        {std::numeric_limits<double>::infinity(), "inf"}};
  for (const Case& c : cases) EXPECT_EQ(formatDouble(c.value), c.expected);
}

}  // namespace
}  // namespace script
