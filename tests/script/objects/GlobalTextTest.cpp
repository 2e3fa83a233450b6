/*
 * Checks the text helpers behind the script's global functions against fixed tables. Escape and
 * unescape must round-trip each case in both directions, and single UTF-8 characters must encode
 * to known bytes while malformed sequences are rejected. URI encoding and decoding must keep or
 * reject given inputs, and integer parsing must report the kind of number it found. Results that
 * are rejected test false.
 */
#include "script/objects/GlobalText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace script {
namespace {

TEST(GlobalText, EscapeAndUnescape) {
  struct Case {
    std::u16string plain, escaped;
  };
  // Each row is checked both ways. Units below 0x100 take the two-digit %XX form, 0x20AC takes
  // %uXXXX, the third row lists units kept as they are, and a NUL unit is escaped rather than
  // dropped.
  const Case cases[] = {
      {u" ", u"%20"},
      {u"\u20AC", u"%u20AC"},
      {u"aZ09@*_+-./", u"aZ09@*_+-./"},
      {u"\u00E9~\n", u"%E9%7E%0A"},
      {std::u16string(1, u'\0'), u"%00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeText(c.plain), c.escaped);
    EXPECT_EQ(unescapeText(c.escaped), c.plain);
  }
  // Unescaping accepts lowercase hexadecimal digits in both the %u and %XX forms, although
  // escapeText writes uppercase.
  EXPECT_EQ(unescapeText(u"%u20ac%e9"), u"\u20AC\u00E9");
  // A "%" without hexadecimal digits is copied, also at the end and with a short %u form.
  EXPECT_EQ(unescapeText(u"100% %zz %u12 %4"), u"100% %zz %u12 %4");
  // A lone percent sign with nothing after it is copied as well.
  EXPECT_EQ(unescapeText(u"%"), u"%");
}

TEST(GlobalText, Utf8Chars) {
  struct Case {
    std::uint32_t cp;
    std::vector<std::uint8_t> bytes;
  };
  // The rows cover encoded lengths from one to six bytes. The 0x7FFFFFFF row is only encoded,
  // because decoding is checked just for code points up to U+10FFFF.
  const Case cases[] = {
      {0x41, {0x41}},
      {0x7FF, {0xDF, 0xBF}},
      {0x20AC, {0xE2, 0x82, 0xAC}},
      {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
      {0x7FFFFFFF, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
  };
  for (const Case& c : cases) {
    // Six bytes is the longest sequence the encoder writes, as the 0x7FFFFFFF row shows.
    std::uint8_t bytes[6];
    const int count = encodeUtf8Char(c.cp, bytes);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + count), c.bytes);
    if (c.cp <= 0x10FFFF) { EXPECT_EQ(decodeUtf8Char(bytes, count), c.cp); }
  }
  // Each of these must make decodeUtf8Char test false: overlong forms, a surrogate, a value past
  // U+10FFFF, a five-byte lead, a cut-short sequence, and a continuation byte replaced by ASCII.
  const std::vector<std::vector<std::uint8_t>> invalid = {
      {0xC0, 0xAF},              // overlong "/"
      {0xE0, 0x80, 0xAF},        // overlong "/"
      {0xED, 0xA0, 0x80},        // encoded surrogate
      {0xF4, 0x90, 0x80, 0x80},  // above U+10FFFF
      {0xF8, 0x88, 0x80, 0x80, 0x80},
      {0xE2, 0x82},              // lead byte of three in two
      {0xC3, 0x41},
  };
  for (const auto& bytes : invalid) EXPECT_FALSE(decodeUtf8Char(bytes.data(), static_cast<int>(bytes.size())));
}

TEST(GlobalText, UriEncoding) {
  EXPECT_EQ(encodeUriComponentText(u" "), u"%20");
  // Both encoders escape a space, but encodeUriText keeps the ? # ; / that encodeUriComponentText
  // escapes.
  EXPECT_EQ(encodeUriText(u"a b?c#d;/"), u"a%20b?c#d;/");
  EXPECT_EQ(encodeUriComponentText(u"a?#"), u"a%3F%23");
  // Characters become UTF-8 bytes, so the emoji, a surrogate pair in UTF-16, becomes one four-byte
  // sequence.
  EXPECT_EQ(encodeUriComponentText(u"\u20AC\U0001F600"), u"%E2%82%AC%F0%9F%98%80");
  EXPECT_EQ(encodeUriComponentText(u"-_.!~*'()"), u"-_.!~*'()");
  // Encoding stops at the first NUL unit, so the text after it is dropped.
  EXPECT_EQ(encodeUriComponentText(std::u16string(u"ab\0cd", 5)), u"ab");
  // A surrogate with no partner, low or high, makes encoding fail. A high surrogate followed by an
  // ordinary unit is still unpaired.
  const std::u16string loneLow(1, u'\xDC00'), loneHigh(1, u'\xD800');
  EXPECT_FALSE(encodeUriComponentText(loneLow));
  EXPECT_FALSE(encodeUriComponentText(loneHigh));
  EXPECT_FALSE(encodeUriText(loneHigh + u"a"));
}

TEST(GlobalText, UriDecoding) {
  // Both decoders decode a space, but decodeUriText leaves the escape of a reserved ; as it is.
  EXPECT_EQ(decodeUriText(u"%3B%20"), u"%3B ");
  EXPECT_EQ(decodeUriComponentText(u"%3B%20"), u"; ");
  EXPECT_EQ(decodeUriText(u"%E2%82%AC"), u"\u20AC");
  EXPECT_EQ(decodeUriComponentText(u"%e2%82%ac"), u"\u20AC");
  EXPECT_EQ(decodeUriComponentText(u"%F0%9F%98%80"), u"\U0001F600");
  // An encoded NUL is left as its escape text, not decoded into the string.
  EXPECT_EQ(decodeUriComponentText(u"a%00b"), u"a%00b");
  // Each input must fail in both decoders: short or non-hex escapes, a lone continuation byte,
  // overlong, surrogate and out-of-range sequences, a bad lead, and multi-byte sequences that are
  // cut short or whose next unit is not an escaped continuation byte.
  for (const char16_t* bad : {u"%", u"%2", u"%zz", u"%80", u"%C0%AF", u"%E0%80%AF", u"%ED%A0%80",
                              u"%F4%90%80%80", u"%FE", u"%E2%82", u"%E2%82%41", u"%E2%82AC",
                              u"%FC%80%80%80%80%AF"}) {
    SCOPED_TRACE(std::string(bad, bad + std::char_traits<char16_t>::length(bad)));
    EXPECT_FALSE(decodeUriComponentText(bad));
    EXPECT_FALSE(decodeUriText(bad));
  }
}

TEST(GlobalText, ParseIntTexts) {
  struct Case {
    std::u16string text;
    int radix;
    NumberTextResult kind;
    double value;
  };
  // Radix 0 picks the base from the text: 0x gives 16, a leading 0 gives 8 (so "09" stops after
  // the 0), and anything else gives 10. Parsing stops at the first non-digit ("123" in radix 2
  // gives 1), and leading whitespace and a sign are allowed. Radix 16 still takes a 0x prefix,
  // radix 1 or a negative radix finds no digits, and values past 64-bit integers come back as
  // doubles.
  const Case cases[] = {
      {u"0x1A", 0, kIntegerResult, 26},     {u"010", 0, kIntegerResult, 8},
      {u"09", 0, kIntegerResult, 0},        {u"12px", 0, kIntegerResult, 12},
      {u"px", 0, kNoDigits, 0},             {u"123", 2, kIntegerResult, 1},
      {u"  \t-42", 0, kIntegerResult, -42}, {u"ff", 16, kIntegerResult, 255},
      {u"0xff", 16, kIntegerResult, 255},   {u"z", 36, kIntegerResult, 35},
      {u"12", 1, kNoDigits, 0},             {u"12", -3, kNoDigits, 0},
      {u"12345678901234567890", 0, kDoubleResult, 12345678901234567890.0},
      {u"ffffffffffffffffff", 16, kDoubleResult, 4722366482869645213696.0},  // 2^72
  };
  for (const Case& c : cases) {
    const ParsedNumber n = parseIntText(c.text, c.radix);
    EXPECT_EQ(n.kind, c.kind);
    if (c.kind == kIntegerResult) { EXPECT_EQ(n.integer, static_cast<std::int64_t>(c.value)); }
    if (c.kind == kDoubleResult) { EXPECT_EQ(n.number, c.value); }
  }
}

}  // namespace
}  // namespace script
