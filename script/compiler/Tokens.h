#pragma once
// Token codes of the script lexer. A code below 128 (or any byte the tables below do not use)
// is a single-character token: the character itself.
#include <cstdint>
#include <string>

namespace script::compiler {

enum TokenType : int {
  kTokenEnd = 128,
  kTokenInteger = 129,  // also a character literal
  kTokenFloat = 130,
  kTokenString = 131,
  kTokenIdentifier = 132,

  kTokenBreak = 133,
  kTokenContinue = 134,
  kTokenDelete = 135,
  kTokenElse = 136,
  kTokenFor = 137,
  kTokenFunction = 138,
  kTokenIf = 139,
  kTokenIn = 140,
  kTokenNew = 141,
  kTokenReturn = 142,
  kTokenThis = 143,
  kTokenTypeof = 144,
  kTokenVar = 145,
  kTokenVoid = 146,
  kTokenWhile = 147,
  kTokenWith = 148,
  kTokenCase = 149,
  kTokenCatch = 150,
  kTokenClass = 151,
  kTokenConst = 152,
  kTokenDebugger = 153,
  kTokenDefault = 154,
  kTokenDo = 155,
  kTokenEnum = 156,
  kTokenExport = 157,
  kTokenExtends = 158,
  kTokenFinally = 159,
  kTokenImport = 160,
  kTokenSuper = 161,
  kTokenSwitch = 162,
  kTokenThrow = 163,
  kTokenTry = 164,
  kTokenNull = 165,
  kTokenTrue = 166,
  kTokenFalse = 167,
  kTokenUndefined = 192,

  kTokenEqual = 168,            // ==
  kTokenNotEqual = 169,         // !=
  kTokenLessEqual = 170,        // <=
  kTokenGreaterEqual = 171,     // >=
  kTokenAnd = 172,              // &&
  kTokenOr = 173,               // ||
  kTokenIncrement = 174,        // ++
  kTokenDecrement = 175,        // --
  kTokenMulAssign = 176,        // *=
  kTokenDivAssign = 177,        // /=
  kTokenModAssign = 178,        // %=
  kTokenAddAssign = 179,        // +=
  kTokenSubAssign = 180,        // -=
  kTokenAndAssign = 181,        // &=
  kTokenXorAssign = 182,        // ^=
  kTokenOrAssign = 183,         // |=
  kTokenShlAssign = 184,        // <<=
  kTokenShl = 185,              // <<
  kTokenShr = 186,              // >>
  kTokenUshr = 187,             // >>>
  kTokenShrAssign = 188,        // >>=
  kTokenUshrAssign = 189,       // >>>=
  kTokenStrictEqual = 190,      // ===
  kTokenStrictNotEqual = 191,   // !==
};

// One scanned token. Integer literals carry `integer`, floating literals `number`, strings and
// identifiers `text` (8-bit bytes, which may include NUL bytes from escapes).
struct Token {
  int type = kTokenEnd;
  std::int64_t integer = 0;
  double number = 0.0;
  std::string text;
  std::uint32_t line = 0;
};

// Flags of a regular-expression literal.
inline constexpr std::uint32_t kRegexGlobal = 1;
inline constexpr std::uint32_t kRegexIgnoreCase = 2;
inline constexpr std::uint32_t kRegexMultiline = 4;

struct RegexLiteral {
  std::string source;
  std::uint32_t flags = 0;
};

}  // namespace script::compiler
