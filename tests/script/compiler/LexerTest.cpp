// Tokens of the script lexer: numbers, strings, escapes, operators, comments and their errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CompilerTestSupport.h"
#include "script/compiler/Keywords.h"
#include "script/compiler/Tokens.h"

namespace script::compiler {
namespace {

using testing::SourceFixture;

// A token as one readable word: "i:31", "d:1000", "s:text", "n:name", or the token code.
std::string describe(const Token& t) {
  // Floats print with %.17g so the exact double shows: 1E-2 gives d:0.01, and 9223372036854775808
  // gives d:9.2233720368547758e+18. Any other token prints its numeric type, which for a
  // single-character operator is that character's code, such as 59 for ';' and 47 for '/'.
  switch (t.type) {
    case kTokenInteger: return "i:" + std::to_string(t.integer);
    case kTokenFloat: {
      char text[64];
      std::snprintf(text, sizeof text, "d:%.17g", t.number);
      return text;
    }
    case kTokenString: return "s:" + t.text;
    case kTokenIdentifier: return "n:" + t.text;
    default: return std::to_string(t.type);
  }
}

// Joins the descriptions of the fixture's tokens with spaces. When scanning aborted, " !" and the
// diagnostics follow, so a row that fails still compares as one string.
std::string scan(const std::string& source) {
  SourceFixture f(source);
  std::string out;
  for (const Token& t : f.tokens()) out += (out.empty() ? "" : " ") + describe(t);
  if (f.aborted) out += " !" + f.state.diagnostics;
  return out;
}

struct LexCase {
  const char* source;
  const char* tokens;
};

TEST(Lexer, ScansTokenTable) {
  // Notable rows: 017 is octal 15, while 08 splits into 0 and 8. The largest 64-bit value stays an
  // integer, and one more becomes a float. #'c' is a character constant, with '\xff' read as -1,
  // and a lone # is token 35. x+++y takes ++ first, and keywords are case-sensitive. Adjacent
  // quoted strings stay separate tokens, an unterminated comment yields no token and no error, and
  // a backslash before a newline drops both.
  const LexCase cases[] = {
      {"0x1F 0XfF 017 08 0", "i:31 i:255 i:15 i:0 i:8 i:0"},
      {"1e3 1.5 .5 2. 1E-2 0.25", "d:1000 d:1.5 d:0.5 d:2 d:0.01 d:0.25"},
      {"9223372036854775807", "i:9223372036854775807"},
      {"9223372036854775808", "d:9.2233720368547758e+18"},
      {"0x10000000000000001", "i:1"},  // modulo 2^64
      {"#'A' #'\\n' #'\\xff' #x", "i:65 i:10 i:-1 35 n:x"},
      {"a===b", "n:a 190 n:b"},
      {"a>>>=1", "n:a 189 i:1"},
      {"a>>>b>>=c<<=d!==e", "n:a 187 n:b 188 n:c 184 n:d 191 n:e"},
      {"x+++y", "n:x 174 43 n:y"},
      {"a/b/=c", "n:a 47 n:b 177 n:c"},
      {"if iffy In $_x9 undefined", "139 n:iffy n:In n:$_x9 192"},
      {"class enum super", "151 156 161"},
      {"a // comment\nb /* x\n y */ c", "n:a n:b n:c"},
      {"#!/bin/run\nx", "n:x"},
      {"/* unterminated", ""},
      {"'it''s' \"\"", "s:it s:s s:"},
      {"\"\\a\\b\\f\\n\\r\\t\\v\\\"\\'\\?\\\\\"", "s:\a\b\f\n\r\t\v\"'?\\"},
      {"'\\101\\0101\\477\\x41\\u20AC'", "s:AA?A\xAC"},
      {"'a\\\nb'", "s:ab"},
      {"@ \x80 \x85", "64 -128 -123"},  // high bytes never read as token codes
  };
  for (const LexCase& c : cases) EXPECT_EQ(scan(c.source), c.tokens) << c.source;
}

// The escaped NUL stays inside the token text, which therefore has length 3.
TEST(Lexer, KeepsNulBytesFromEscapes) {
  SourceFixture f("'a\\0b'");
  const std::vector<Token> tokens = f.tokens();
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].text, std::string("a\0b", 3));
}

TEST(Lexer, CountsLinesOfTokens) {
  SourceFixture f("a\n/* \n */ b\n\"x\ny\" c\n'p\\\nq' d");
  std::vector<std::uint32_t> lines;
  for (const Token& t : f.tokens()) lines.push_back(t.line);
  EXPECT_EQ(lines, (std::vector<std::uint32_t>{1, 3, 4, 5, 6, 7}));
}

struct ErrorCase {
  const char* source;
  const char* diagnostics;
};

TEST(Lexer, ReportsErrorsWithTheirLines) {
  const ErrorCase cases[] = {
      {"#'AB'", "error: line 1: illegal character\r\n"},
      {"\n\"abc", "error: line 2: unterminated string constant\r\n"},
      {"'abc\\", "error: line 1: unterminated string constant\r\n"},
      {"'\\x4", "error: line 1: unterminated string constant\r\n"},
      {"#'", "error: line 1: unterminated character constant\r\n"},
      {"'\\x4g'", "error: line 1: illegal character '\\x4g'\r\n"},
      {"'\\u12G4'", "error: line 1: illegal unicode character '\\u12G4'\r\n"},
      {"x\n\n1e+", "error: line 3: invalid exponent part in a decimal literal\r\n"},
      {"1ex", "error: line 1: invalid exponent part in a decimal literal\r\n"},
  };
  for (const ErrorCase& c : cases) {
    SourceFixture f(c.source);
    f.tokens();
    EXPECT_TRUE(f.aborted) << c.source;
    EXPECT_EQ(f.state.diagnostics, c.diagnostics) << c.source;
  }
}

TEST(Lexer, WarnsAndGoesOn) {
  SourceFixture f("'\\q'\n\"a\nb\nc\"", kSwitchWarnLineTerminators);
  const std::vector<Token> tokens = f.tokens();
  EXPECT_FALSE(f.aborted);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].text, "q");
  EXPECT_EQ(tokens[1].text, "a\nb\nc");
  EXPECT_EQ(f.state.diagnostics,
            "warning: line 1: unknown escape sequence '\\q'\r\n"
            "warning: line 2: ECMAScript don't allow line terminators in string constants\r\n");
  EXPECT_EQ(f.state.source->line, 4u);

  // Without the switch, the raw newline in a string is accepted silently.
  SourceFixture quiet("\"a\nb\"");
  quiet.tokens();
  EXPECT_EQ(quiet.state.diagnostics, "");
}

// The opening slash counts as already consumed. scanRegexLiteral reads to the next unescaped slash
// and then reads flag letters, stopping at the first other character, which is left for the next
// token.
TEST(Lexer, ScansRegularExpressionsOnRequest) {
  struct RegexCase {
    const char* rest;  // after the opening slash
    const char* source;
    std::uint32_t flags;
    const char* next;  // the token after the literal
  };
  const RegexCase cases[] = {
      {"a\\/b/g;", "a\\/b", kRegexGlobal, "59"},
      {"\\d+/", "\\d+", 0, ""},
      {"x/gimgq", "x", kRegexGlobal | kRegexIgnoreCase | kRegexMultiline, "n:q"},
      {"\\t\\x41\\cA\\\\/", "\tA\\cA\\\\", 0, ""},
  };
  for (const RegexCase& c : cases) {
    SourceFixture f(c.rest);
    const RegexLiteral literal = scanRegexLiteral(f.ctx, f.state);
    EXPECT_EQ(literal.source, c.source) << c.rest;
    EXPECT_EQ(literal.flags, c.flags) << c.rest;
    const std::vector<Token> after = f.tokens();
    EXPECT_EQ(after.empty() ? std::string() : describe(after[0]), c.next) << c.rest;
  }
  SourceFixture open("abc\n");
  EXPECT_THROW(scanRegexLiteral(open.ctx, open.state), CompileAbort);
  EXPECT_EQ(open.state.diagnostics,
            "error: line 2: unterminated regular expression constant\r\n");
}

// Registering twice still leaves 36 entries. Lookups are case-sensitive, an unknown word gives
// kTokenEnd, and addKeyword for a known word leaves its code unchanged.
TEST(Keywords, TableHoldsEachWordOnce) {
  EngineContext ctx;
  registerKeywords(ctx);
  registerKeywords(ctx);
  EXPECT_EQ(ctx.keywordEntries.size(), 36u);
  EXPECT_EQ(lookupKeyword(ctx, "while"), kTokenWhile);
  EXPECT_EQ(lookupKeyword(ctx, "undefined"), kTokenUndefined);
  EXPECT_EQ(lookupKeyword(ctx, "While"), kTokenEnd);
  addKeyword(ctx, "while", 7);
  EXPECT_EQ(lookupKeyword(ctx, "while"), kTokenWhile);
}

}  // namespace
}  // namespace script::compiler
