/*
 * Checks the numeric formatting helpers: integer text in a radix, printf-style templates limited
 * to one integer or one floating conversion, and the Math rules for rounding, exact powers, max
 * and min. Templates are checked before any formatting, and output is cut at 255 units. Rejected
 * templates give a false result instead of text.
 */
#include "script/objects/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace script {
namespace {

TEST(NumberFormat, IntegerRadixText) {
  struct Case {
    std::int64_t value;
    int radix;
    std::string text;
  };
  // In radixes other than 10, negative values print their 64-bit two's-complement pattern, so -1
  // gives sixteen f digits in hex and sixty-four ones in binary. Radix 10 keeps the minus sign,
  // down to INT64_MIN.
  const Case cases[] = {
      {255, 16, "ff"},
      {255, 10, "255"},
      {-255, 10, "-255"},
      {-1, 16, "ffffffffffffffff"},
      {-1, 2, std::string(64, '1')},
      {35, 36, "z"},
      {0, 2, "0"},
      {INT64_MIN, 10, "-9223372036854775808"},
      {255, 0, "255"},  // a radix outside 2 to 36 means 10
      {255, 1, "255"},
      {255, -16, "255"},
      {255, 37, "255"},
  };
  for (const Case& c : cases) EXPECT_EQ(integerToRadixText(c.value, c.radix), c.text);
}

TEST(NumberFormat, TemplatesOfTheAllowedKinds) {
  // One integer conversion with flags, width and %% escapes is accepted. Other template text,
  // including non-ASCII units, passes through, and %X of -1 shows the 64-bit pattern.
  EXPECT_EQ(formatIntegerWithTemplate(u"%05d", 3), u"00003");
  EXPECT_EQ(formatIntegerWithTemplate(u"[%-4x] 100%%", 255), u"[ff  ] 100%");
  EXPECT_EQ(formatIntegerWithTemplate(u"%X", -1), u"FFFFFFFFFFFFFFFF");
  EXPECT_EQ(formatIntegerWithTemplate(u"%+d \u20AC", INT64_MAX), u"+9223372036854775807 \u20AC");
  EXPECT_EQ(formatDoubleWithTemplate(u"%.2f", 3.14159), u"3.14");
  EXPECT_EQ(formatDoubleWithTemplate(u"%10.3e", 1234.5), u" 1.234e+03");
  EXPECT_EQ(formatDoubleWithTemplate(u"%G", 1e-10), u"1E-10");
  // The output is cut at 255 units.
  EXPECT_EQ(formatDoubleWithTemplate(u"%.300f", 1.0)->size(), 255u);
  EXPECT_EQ(formatIntegerWithTemplate(u"%999d", 1)->size(), 255u);
}

TEST(NumberFormat, WidthsAndPrecisionsOfAnyLength) {
  const std::u16string spaces(255, u' ');
  const std::u16string zeros(255, u'0');
  // Widths and precisions beyond the cap are not refused; the result is the first 255 units of the
  // full output. For example, %5000.4900x of 255 would be 100 spaces, 4898 zeros and "ff", which
  // cuts to 100 spaces and 155 zeros.
  const struct {
    const char16_t* format;
    std::int64_t value;
    std::u16string text;
  } integers[] = {
      {u"%1000d", 3, spaces},
      {u"%-1000d", 3, u"3" + std::u16string(254, u' ')},
      {u"%01000d", -3, u"-" + std::u16string(254, u'0')},
      {u"%.1000d", 3, zeros},
      {u"%99999999999999999999d", 3, spaces},            // past any int
      {u"%5000.4900x", 255, std::u16string(100, u' ') + std::u16string(155, u'0')},  // both large
      {u"[%1000.2d]", 7, u"[" + std::u16string(254, u' ')},
  };
  for (const auto& c : integers) {
    EXPECT_EQ(formatIntegerWithTemplate(c.format, c.value), c.text)
        << std::string(c.format, c.format + std::char_traits<char16_t>::length(c.format));
  }
  // Past the library's precision the digits go on as a smaller precision shows them.
  EXPECT_EQ(formatDoubleWithTemplate(u"%.5000f", 0.1), formatDoubleWithTemplate(u"%.253f", 0.1));
  // %.253f of 0.1 ("0." and 253 digits) and %#.254g of 1.5 ("1." and 253 digits) are each exactly
  // 255 units. A far larger precision must therefore give the same cut text.
  EXPECT_EQ(formatDoubleWithTemplate(u"%#.5000g", 1.5), formatDoubleWithTemplate(u"%#.254g", 1.5));
  EXPECT_EQ(formatDoubleWithTemplate(u"%.5000g", 1.5), u"1.5") << "g drops its trailing zeros";
  // The full text is "1.", 5000 zeros and "e+00", 5006 units, so a width of 5100 adds 94 spaces in
  // front. The cut at 255 leaves 159 zeros after "1.".
  EXPECT_EQ(formatDoubleWithTemplate(u"%5100.5000e", 1.0),
            std::u16string(94, u' ') + u"1." + std::u16string(159, u'0'));
  // An infinity prints as a short word whatever the precision, so a width of 300 puts 297 spaces
  // before it, and the first 255 units are all spaces.
  EXPECT_EQ(formatDoubleWithTemplate(u"%300.5000f", INFINITY), spaces) << "an infinity grows not";
}

TEST(NumberFormat, TemplatesThatNeverReachTheLibrary) {
  // Each of these lacks exactly one plain integer conversion, or adds a star, a length modifier, a
  // positional argument, %n, %c or %p, or ends mid-conversion. %% alone has no conversion at all.
  for (const char16_t* bad : {u"%s", u"%d %d", u"%f", u"%n", u"%*d", u"%.*d", u"%ld", u"%lld",
                              u"%hd", u"%1$d", u"%", u"abc", u"%%", u"%c",
                              u"%p", u"%5"}) {
    SCOPED_TRACE(std::string(bad, bad + std::char_traits<char16_t>::length(bad)));
    EXPECT_FALSE(formatIntegerWithTemplate(bad, 3));
  }
  // For a double, integer conversions, two conversions, the L modifier, %a and a star width are
  // all rejected.
  for (const char16_t* bad : {u"%d", u"%x", u"%e %f", u"%Lf", u"%a", u"%*f"}) {
    EXPECT_FALSE(formatDoubleWithTemplate(bad, 3.5));
  }
  // A template with a NUL unit followed by %n is rejected; checking does not stop at the NUL.
  EXPECT_FALSE(formatIntegerWithTemplate(std::u16string(u"%d\0%n", 5), 3));
}

TEST(NumberFormat, MathExactRules) {
  struct RoundCase {
    double x;
    std::int32_t result;
  };
  // Halves round toward positive infinity (2.5 to 3, -2.5 to -2), and the result wraps modulo
  // 2^32. So 2147483648 becomes INT32_MIN, 4294967297 becomes 1, and -2147483649 becomes
  // INT32_MAX.
  for (const RoundCase& c : {RoundCase{2.5, 3}, {-2.5, -2}, {-0.4, 0}, {1.49, 1},
                             {2147483648.0, -2147483647 - 1}, {4294967297.0, 1}, {-2147483649.0, 2147483647}}) {
    EXPECT_EQ(mathRoundToInt32(c.x), c.result) << c.x;
  }
  // An exact integer comes back only for a non-negative exponent and a result whose magnitude is
  // below 2^53; otherwise the result is nullopt.
  EXPECT_EQ(mathPowExactInteger(2, 10), 1024);
  EXPECT_EQ(mathPowExactInteger(-3, 3), -27);
  EXPECT_EQ(mathPowExactInteger(2, 53), std::nullopt);  // 2^53 is not below 2^53
  EXPECT_EQ(mathPowExactInteger(2, 52), 4503599627370496);
  EXPECT_EQ(mathPowExactInteger(2, -1), std::nullopt);  // 0.5 stays a double

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // An empty list gives NaN, and so does any NaN among the values.
  EXPECT_TRUE(std::isnan(mathMaxOf({})));
  EXPECT_TRUE(std::isnan(mathMaxOf(std::vector<double>{1, nan, 3})));
  EXPECT_TRUE(std::isnan(mathMinOf(std::vector<double>{nan})));
  EXPECT_EQ(mathMaxOf(std::vector<double>{2, 7}), 7.0);
  EXPECT_EQ(mathMinOf(std::vector<double>{2, 7, -1}), -1.0);
  // Only a strictly greater argument replaces the kept one: -0 stays when 0 follows.
  EXPECT_TRUE(std::signbit(mathMaxOf(std::vector<double>{-0.0, 0.0})));
}

}  // namespace
}  // namespace script
