#pragma once
// The state of one compile: the source, the diagnostics written so far, the switches, the
// parser's state and every syntax-tree node of the compile (released with the state).
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "script/compiler/SyntaxTree.h"
#include "script/compiler/Tokens.h"

namespace script {
struct ScriptStream;
}

namespace script::compiler {

// Compiler switches (the flags argument of a compile).
inline constexpr std::uint32_t kSwitchRewindForListing = 0x2;
inline constexpr std::uint32_t kSwitchLineRecords = 0x4;
inline constexpr std::uint32_t kSwitchPassA = 0x20;
inline constexpr std::uint32_t kSwitchPassB = 0x40;
inline constexpr std::uint32_t kSwitchPassD = 0x80;
inline constexpr std::uint32_t kSwitchPassC = 0x100;
inline constexpr std::uint32_t kSwitchAllPasses = 0x1e0;
inline constexpr std::uint32_t kSwitchWarnMissingSemicolon = 0x100000;
inline constexpr std::uint32_t kSwitchWarnLineTerminators = 0x200000;

// How deep source may nest (statements, expressions, functions): deeper input is a syntax
// error, so that neither the parser nor the walks over the tree exhaust the C stack.
inline constexpr std::uint32_t kMaxParseDepth = 256;
inline constexpr std::uint32_t kMaxTreeHeight = 1000;

struct ParserState {
  bool peeked = false;
  Token peekedToken;
  std::uint32_t lastLine = 0;          // line of the last token taken
  std::uint32_t tokenCount = 0;        // tokens taken
  std::uint32_t argumentsCount = 0;    // identifiers "arguments" taken
  std::uint32_t insertedSemicolons = 0;
  NodeList functions;                  // every function of the source, in order
  NodeList mainStatements;             // the top-level statements
  std::vector<std::string> functionNames;  // global names of the functions being parsed
  std::uint32_t anonymousCount = 0;    // "@F_" names handed out
  std::uint32_t depth = 0;             // current nesting of the recursive descent
};

struct CompileState {
  ScriptStream* source = nullptr;  // not owned
  std::string diagnostics;         // the warning and error lines, CR LF each
  std::uint32_t switches = 0;
  bool folding = true;
  bool typedJumps = true;

  ParserState parser;
  std::deque<AstNode> nodes;  // owns every node of the compile

  bool hasSwitch(std::uint32_t bit) const { return (switches & bit) != 0; }
};

}  // namespace script::compiler
