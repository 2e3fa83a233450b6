#pragma once
// The lexer: script source (8-bit text read one byte at a time from the compile's source
// stream) into tokens. The end of input is the byte 0. The stream's line counter is raised at
// every line feed the lexer consumes.
#include "script/compiler/Tokens.h"

namespace script {
struct EngineContext;
}

namespace script::compiler {

struct CompileState;

Token nextToken(EngineContext& ctx, CompileState& state);
// Called by the parser after it took a "/" token where an expression starts: scans the rest
// of the regular-expression literal and its flags.
RegexLiteral scanRegexLiteral(EngineContext& ctx, CompileState& state);

// Character classes of the source text.
bool isIdentifierStart(int c);
bool isIdentifierPart(int c);
bool isOctalDigit(int c);
bool isDecimalDigit(int c);
bool isHexDigit(int c);
bool isBlank(int c);
int hexDigitValue(int c);

}  // namespace script::compiler
