/*
 * Turns the byte stream into tokens, one call at a time. nextToken and scanRegexLiteral each build
 * a short-lived Scanner that holds only references, so all lexing position lives in the source
 * stream (its pushback and line counter). next() skips blanks and comments, stamps the token with
 * the line it starts on, and dispatches on the first byte to the string, character, word, number
 * or operator scanner. Each byte read charges the compile's work check, and errors go through
 * reportError, which does not return.
 */
#include "script/compiler/Lexer.h"

#include <locale.h>
#include <stdlib.h>

#include <cstring>
#include <string_view>

#include "script/ScriptStream.h"
#include "script/compiler/CompileState.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Keywords.h"

namespace script::compiler {

namespace {

// A 0 byte from the stream ends input, so a NUL byte inside the source also ends it.
constexpr int kEndOfInput = 0;

struct OperatorRow {
  const char* text;
  int token;
};

// Longest texts first, so that the first match is the greedy one.
constexpr OperatorRow kOperators[] = {
    {">>>=", kTokenUshrAssign}, {"===", kTokenStrictEqual}, {"!==", kTokenStrictNotEqual},
    {">>>", kTokenUshr},        {"<<=", kTokenShlAssign},   {">>=", kTokenShrAssign},
    {"==", kTokenEqual},        {"!=", kTokenNotEqual},     {"<=", kTokenLessEqual},
    {">=", kTokenGreaterEqual}, {"&&", kTokenAnd},          {"||", kTokenOr},
    {"++", kTokenIncrement},    {"--", kTokenDecrement},    {"*=", kTokenMulAssign},
    {"/=", kTokenDivAssign},    {"%=", kTokenModAssign},    {"+=", kTokenAddAssign},
    {"-=", kTokenSubAssign},    {"&=", kTokenAndAssign},    {"^=", kTokenXorAssign},
    {"|=", kTokenOrAssign},     {"<<", kTokenShl},          {">>", kTokenShr},
};
constexpr std::size_t kLongestOperator = 4;

class Scanner {
 public:
  Scanner(EngineContext& ctx, CompileState& state) : ctx_(ctx), state_(state) {}

  Token next();
  RegexLiteral regex();

 private:
  // Every read charges one unit, including a byte read again after unget.
  int get() {
    state_.check.charge(1);
    return getStreamChar(ctx_, *state_.source);
  }
  void unget(int c) { ungetStreamChar(*state_.source, c); }
  int peek() {
    const int c = get();
    unget(c);
    return c;
  }
  // The line counter lives on the stream, so it carries across the short-lived Scanner objects.
  std::uint32_t& line() { return state_.source->line; }

  void skipBlanksAndComments();
  void skipToLineEnd();
  void skipBlockComment();
  [[noreturn]] void unterminated(const char* kind) {
    reportError(ctx_, state_, line(), "unterminated %s constant", kind);
  }
  // Used inside literals, where reaching the end of input is an error rather than the end of the
  // token.
  int getInLiteral(const char* kind) {
    const int c = get();
    if (c == kEndOfInput) unterminated(kind);
    return c;
  }

  int scanEscape(const char* kind);
  int scanHexEscape(const char* kind);
  int scanUnicodeEscape(const char* kind);
  int scanOctalEscape(int first);
  std::string scanStringLiteral(int delimiter, const char* kind);
  void scanCharacterLiteral(Token& token);
  void scanWord(int first, Token& token);
  void scanNumber(int first, Token& token);
  void scanDecimal(int first, Token& token);
  void scanOperator(int first, Token& token);
  std::string scanRegexSource();

  EngineContext& ctx_;
  CompileState& state_;
};

void Scanner::skipToLineEnd() {
  for (;;) {
    const int c = get();
    if (c == kEndOfInput || c == '\n') {
      unget(c);  // the blank skipper counts the line feed
      return;
    }
  }
}

void Scanner::skipBlockComment() {
  int previous = 0;
  for (;;) {
    const int c = get();
    if (c == kEndOfInput) {
      // An unclosed comment runs to the end of input. Pushing the 0 back lets next() return the
      // end token.
      unget(c);
      return;
    }
    if (c == '\n') ++line();
    if (previous == '*' && c == '/') return;
    previous = c;
  }
}

void Scanner::skipBlanksAndComments() {
  for (;;) {
    const int c = get();
    if (isBlank(c)) {
      if (c == '\n') ++line();
      continue;
    }
    // '/' may open either kind of comment, and '#' opens a line comment only as "#!". Any other
    // pair is pushed back, second byte first, so c comes out again before it.
    if (c == '/' || c == '#') {
      const int after = get();
      if (c == '/' && after == '*') {
        skipBlockComment();
        continue;
      }
      if ((c == '/' && after == '/') || (c == '#' && after == '!')) {
        skipToLineEnd();
        continue;
      }
      unget(after);
    }
    unget(c);
    return;
  }
}

int Scanner::scanHexEscape(const char* kind) {
  const int high = getInLiteral(kind);
  const int low = getInLiteral(kind);
  if (!isHexDigit(high) || !isHexDigit(low)) {
    reportError(ctx_, state_, line(), "illegal character '%s%c%c'", "\\x", high, low);
  }
  // Example: "\x4A" gives 4 * 16 + 10 = 74.
  return hexDigitValue(high) * 16 + hexDigitValue(low);
}

int Scanner::scanUnicodeEscape(const char* kind) {
  int digits[4];
  for (int& digit : digits) digit = getInLiteral(kind);
  for (int digit : digits) {
    if (!isHexDigit(digit)) {
      reportError(ctx_, state_, line(), "illegal unicode character '%s%c%c%c%c'", "\\u",
                  digits[0], digits[1], digits[2], digits[3]);
    }
  }
  // The text is 8-bit: only the low byte of the unit is kept.
  return hexDigitValue(digits[2]) * 16 + hexDigitValue(digits[3]);
}

int Scanner::scanOctalEscape(int first) {
  int value = first - '0';
  // After a leading 0, up to three more digits are taken; otherwise up to two. A non-octal byte
  // ends the escape early and is pushed back.
  const int more = first == '0' ? 3 : 2;
  for (int i = 0; i < more; ++i) {
    const int c = get();
    if (!isOctalDigit(c)) {
      unget(c);
      break;
    }
    value = value * 8 + (c - '0');
  }
  // Example: "\101" and "\0101" both give 65, while "\777" gives 511 & 0xFF = 255.
  return value & 0xFF;
}

int Scanner::scanEscape(const char* kind) {
  const int c = getInLiteral(kind);
  switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    case '"':
    case '\'':
    case '?':
    case '\\': return c;
    case 'x': return scanHexEscape(kind);
    case 'u': return scanUnicodeEscape(kind);
    default: break;
  }
  // Any octal digit, not only 0, starts an octal escape, so "\7" is the byte 7.
  if (isOctalDigit(c)) return scanOctalEscape(c);
  // Any other escaped byte is kept as itself after a warning. An escaped line feed only gets here
  // from a character literal, so the line is counted here.
  reportWarning(ctx_, state_, line(), "unknown escape sequence '%c%c'", '\\', c);
  if (c == '\n') ++line();
  return c;
}

std::string Scanner::scanStringLiteral(int delimiter, const char* kind) {
  std::string text;
  bool warned = false;
  for (;;) {
    const int c = getInLiteral(kind);
    if (c == delimiter) return text;
    // A raw line feed is kept in the text and counted. The optional warning fires at most once per
    // literal, however many lines it spans.
    if (c == '\n') {
      if (!warned && state_.hasSwitch(kSwitchWarnLineTerminators)) {
        reportWarning(ctx_, state_, line(),
                      "ECMAScript don't allow line terminators in %s constants", kind);
        warned = true;
      }
      ++line();
      text.push_back('\n');
      continue;
    }
    if (c == '\\') {
      // A backslash right before a line feed continues the line: both bytes are dropped and only
      // the line is counted.
      if (peek() == '\n') {
        get();
        ++line();
        continue;
      }
      text.push_back(static_cast<char>(scanEscape(kind)));
      continue;
    }
    text.push_back(static_cast<char>(c));
  }
}

void Scanner::scanCharacterLiteral(Token& token) {
  // Reached after "#'". It reads one byte or escape, then requires the closing quote.
  int c = get();
  if (c == kEndOfInput) unterminated("character");
  if (c == '\\') {
    c = scanEscape("character");
  } else if (c == '\n') {
    ++line();
  }
  if (get() != '\'') reportError(ctx_, state_, line(), "illegal character");
  token.type = kTokenInteger;
  // The byte is sign-extended through int8_t, so "#'\xFF'" yields -1 and "#'A'" yields 65.
  token.integer = static_cast<std::int8_t>(static_cast<std::uint8_t>(c));
}

void Scanner::scanWord(int first, Token& token) {
  std::string word(1, static_cast<char>(first));
  for (int c = get();; c = get()) {
    if (!isIdentifierPart(c)) {
      unget(c);
      break;
    }
    word.push_back(static_cast<char>(c));
  }
  const int keyword = lookupKeyword(ctx_, word);
  if (keyword != kTokenEnd) {
    token.type = keyword;
    return;
  }
  token.type = kTokenIdentifier;
  token.text = std::move(word);
}

double textToDouble(const std::string& text) {
  // The process locale may use another decimal point; script source always uses ".".
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(text.c_str(), nullptr, cLocale);
}

void Scanner::scanNumber(int first, Token& token) {
  token.type = kTokenInteger;
  // A leading 0 picks the radix from the next byte: "0x1F" is 31 and "017" is octal 15. "0.5" and
  // "0e3" go on to the decimal scanner with that byte pushed back.
  if (first == '0') {
    const int c = get();
    if (c == 'x' || c == 'X') {
      std::uint64_t value = 0;
      for (int d = get();; d = get()) {
        if (!isHexDigit(d)) {
          unget(d);
          break;
        }
        value = value * 16 + static_cast<std::uint64_t>(hexDigitValue(d));
      }
      token.integer = static_cast<std::int64_t>(value);
      return;
    }
    if (isOctalDigit(c)) {
      std::uint64_t value = static_cast<std::uint64_t>(c - '0');
      for (int d = get();; d = get()) {
        if (!isOctalDigit(d)) {
          unget(d);
          break;
        }
        value = value * 8 + static_cast<std::uint64_t>(d - '0');
      }
      token.integer = static_cast<std::int64_t>(value);
      return;
    }
    // A bare 0 followed by anything else is the integer 0, and the following byte is left for the
    // next token.
    if (c != '.' && c != 'e' && c != 'E') {
      unget(c);
      token.integer = 0;
      return;
    }
    unget(c);
  }
  scanDecimal(first, token);
}

void Scanner::scanDecimal(int first, Token& token) {
  std::string text;
  bool floating = false;
  int c = first;
  // first may be '.', which next() passes on only when a digit follows, so ".5" has no integer
  // part.
  while (isDecimalDigit(c)) {
    text.push_back(static_cast<char>(c));
    c = get();
  }
  if (c == '.') {
    floating = true;
    text.push_back('.');
    for (c = get(); isDecimalDigit(c); c = get()) text.push_back(static_cast<char>(c));
  }
  if (c == 'e' || c == 'E') {
    floating = true;
    text.push_back('e');
    c = get();
    if (c == '+' || c == '-') {
      text.push_back(static_cast<char>(c));
      c = get();
    }
    // An exponent needs at least one digit after its optional sign: "1e+" is an error, while
    // "1e+3" gives 1000.0 as a float.
    if (!isDecimalDigit(c)) {
      reportError(ctx_, state_, line(), "invalid exponent part in a decimal literal");
    }
    for (; isDecimalDigit(c); c = get()) text.push_back(static_cast<char>(c));
  }
  unget(c);
  if (!floating) {
    std::uint64_t value = 0;
    bool fits = true;
    for (char digit : text) {
      const auto d = static_cast<std::uint64_t>(digit - '0');
      // Stops before value * 10 + d could pass INT64_MAX. 9223372036854775807 stays an integer;
      // 9223372036854775808 falls through to a float.
      if (value > (static_cast<std::uint64_t>(INT64_MAX) - d) / 10) {
        fits = false;
        break;
      }
      value = value * 10 + d;
    }
    if (fits) {
      token.type = kTokenInteger;
      token.integer = static_cast<std::int64_t>(value);
      return;
    }
  }
  token.type = kTokenFloat;
  token.number = textToDouble(text);
}

void Scanner::scanOperator(int first, Token& token) {
  // Reads the first byte plus the next three, whatever they are; the bytes not used are given back
  // below.
  char text[kLongestOperator + 1] = {static_cast<char>(first)};
  std::size_t read = 1;
  while (read < kLongestOperator) text[read++] = static_cast<char>(get());
  for (const OperatorRow& row : kOperators) {
    const std::size_t length = std::strlen(row.text);
    // A row matches as a prefix of the four bytes. The bytes past its length are pushed back
    // last-first, so they are read again in source order: ">>=x" matches ">>=" and returns 'x'.
    if (std::memcmp(text, row.text, length) == 0) {
      for (std::size_t i = read; i > length; --i) unget(static_cast<unsigned char>(text[i - 1]));
      token.type = row.token;
      return;
    }
  }
  // When no row matches, the three extra bytes are returned. The unsigned char cast brings bytes
  // from 0x80 up back unchanged, and the token type is the first character's own code, such as '='
  // or '<'.
  for (std::size_t i = read; i > 1; --i) unget(static_cast<unsigned char>(text[i - 1]));
  token.type = first;
}

Token Scanner::next() {
  Token token;
  skipBlanksAndComments();
  // The line is taken after blanks are skipped, so it is the line the token starts on.
  token.line = line();
  const int c = get();
  if (c == kEndOfInput) {
    unget(c);
    token.type = kTokenEnd;
    return token;
  }
  if (c == '"' || c == '\'') {
    token.type = kTokenString;
    token.text = scanStringLiteral(c, "string");
  } else if (c == '#' && peek() == '\'') {
    get();
    // "#'" starts a character literal, which becomes an integer token. A '#' followed by anything
    // else falls through to the single-byte case.
    scanCharacterLiteral(token);
  } else if (isIdentifierStart(c)) {
    scanWord(c, token);
  } else if (isDecimalDigit(c) || (c == '.' && isDecimalDigit(peek()))) {
    scanNumber(c, token);
  } else if (std::strchr("=!<>&|+-*/%^", c) != nullptr) {
    // Only bytes that begin some multi-byte operator go through the table. Others, such as '(',
    // ';', '~', or a '.' not before a digit, are their own token codes.
    scanOperator(c, token);
  } else {
    // A byte from 0x80 up is its signed value, so that it never reads as a token code.
    token.type = c >= 0x80 ? c - 0x100 : c;
  }
  return token;
}

std::string Scanner::scanRegexSource() {
  static const char* const kKind = "regular expression";
  std::string source;
  for (;;) {
    const int c = getInLiteral(kKind);
    if (c == '/') return source;
    if (c == '\n') ++line();
    if (c != '\\') {
      source.push_back(static_cast<char>(c));
      continue;
    }
    const int escaped = getInLiteral(kKind);
    // Control-character and numeric escapes become bytes here. \c keeps its next byte, and any
    // other escape, such as "\d" or "\/", is kept with its backslash.
    switch (escaped) {
      // An escaped line feed is dropped and only the line is counted; a raw one above stays in the
      // source.
      case '\n': ++line(); break;
      case 'f': source.push_back('\f'); break;
      case 'n': source.push_back('\n'); break;
      case 'r': source.push_back('\r'); break;
      case 't': source.push_back('\t'); break;
      case 'v': source.push_back('\v'); break;
      case '0': source.push_back(static_cast<char>(scanOctalEscape('0'))); break;
      case 'x': source.push_back(static_cast<char>(scanHexEscape(kKind))); break;
      case 'u': source.push_back(static_cast<char>(scanUnicodeEscape(kKind))); break;
      case 'c':
        source += "\\c";
        source.push_back(static_cast<char>(getInLiteral(kKind)));
        break;
      default:
        source.push_back('\\');
        source.push_back(static_cast<char>(escaped));
        break;
    }
  }
}

RegexLiteral Scanner::regex() {
  RegexLiteral literal;
  literal.source = scanRegexSource();
  // Any run of g, i and m bytes after the closing slash sets flags, repeats included. The first
  // other byte is pushed back.
  for (;;) {
    const int c = get();
    if (c == 'g') {
      literal.flags |= kRegexGlobal;
    } else if (c == 'i') {
      literal.flags |= kRegexIgnoreCase;
    } else if (c == 'm') {
      literal.flags |= kRegexMultiline;
    } else {
      unget(c);
      return literal;
    }
  }
}

}  // namespace

bool isIdentifierStart(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$' || c == '_';
}
bool isIdentifierPart(int c) { return isIdentifierStart(c) || isDecimalDigit(c); }
bool isOctalDigit(int c) { return c >= '0' && c <= '7'; }
bool isDecimalDigit(int c) { return c >= '0' && c <= '9'; }
bool isHexDigit(int c) {
  return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Covers bytes 9 through 13 (tab, line feed, vertical tab, form feed, carriage return) and space.
bool isBlank(int c) { return (c >= 9 && c <= 13) || c == ' '; }
int hexDigitValue(int c) {
  if (isDecimalDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// A fresh Scanner per call costs little, because everything that matters lives in the stream and
// the compile state.
Token nextToken(EngineContext& ctx, CompileState& state) { return Scanner(ctx, state).next(); }

RegexLiteral scanRegexLiteral(EngineContext& ctx, CompileState& state) {
  return Scanner(ctx, state).regex();
}

}  // namespace script::compiler
