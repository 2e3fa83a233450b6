#include <gtest/gtest.h>

#include "platform/text/Texto.h"

namespace {

TEST(Texto, AnsiRoundTripsEveryDefinedByte) {
  for (int b = 0; b < 256; ++b) {
    const char16_t unit = texto::ansiToUnit(static_cast<unsigned char>(b));
    ASSERT_EQ(texto::unitToAnsi(unit), static_cast<unsigned char>(b)) << b;
  }
}

TEST(Texto, AnsiConversions) {
  struct Caso {
    std::string utf8;
    std::string ansi;
  };
  const Caso casos[] = {
      {"Español", "Espa\xF1ol"},
      {"¿Desea salir?", "\xBF" "Desea salir?"},
      {"€ – “x”", "\x80 \x96 \x93x\x94"},
      {"Öffnen", "\xD6" "ffnen"},
      {"", ""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(texto::utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
    EXPECT_EQ(texto::ansiToUtf8(c.ansi), c.utf8) << c.utf8;
  }
  EXPECT_EQ(texto::utf8ToAnsi("ĳ→"), "??");
  // Straight from UTF-8 as through UTF-16: a letter beyond 16 bits is two units, a malformed
  // sequence one replacement, an undefined byte's C1 control that byte.
  for (const std::string s : {"a\xF0\x9F\x98\x80" "b", "x\xC0\xAFy\x80", "\xC2\x81\xC2\x9D\xC2\x80", "\xE2\x82"}) {
    EXPECT_EQ(texto::utf8ToAnsi(s), texto::utf16ToAnsi(texto::utf8ToUtf16(s))) << s;
  }
  EXPECT_EQ(texto::utf8ToAnsi("a\xF0\x9F\x98\x80" "b"), "a??b");
  EXPECT_EQ(texto::utf8ToAnsi("\xC2\x81\xC2\x80"), "\x81?");
  EXPECT_FALSE(texto::representableInAnsi(u"→"));
  EXPECT_TRUE(texto::representableInAnsi(u"ñÑçœŸ"));
}

TEST(Texto, Utf8Utf16) {
  EXPECT_EQ(texto::utf8ToUtf16("a\xC3\xB1\xF0\x9F\x98\x80"), std::u16string(u"añ\U0001F600"));
  EXPECT_EQ(texto::utf16ToUtf8(u"añ\U0001F600"), "a\xC3\xB1\xF0\x9F\x98\x80");
  // Malformed input: overlong form, lone continuation byte, truncated sequence, lone surrogate.
  EXPECT_EQ(texto::utf8ToUtf16("\xC0\xAF"), std::u16string(u"\uFFFD"));
  EXPECT_EQ(texto::utf8ToUtf16("\x80x"), std::u16string(u"\uFFFDx"));
  EXPECT_EQ(texto::utf8ToUtf16("\xE2\x82"), std::u16string(u"\uFFFD"));
  EXPECT_EQ(texto::utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
