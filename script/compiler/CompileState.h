#pragma once
// The state of one compile: the source, the diagnostics written so far, the switches, the
// parser's state and every syntax-tree node of the compile (released with the state).
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/BlockStore.h"
#include "script/Emitter.h"
#include "script/TextPool.h"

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
  std::vector<std::string_view> functionNames;  // global names of the functions being parsed
  std::uint32_t anonymousCount = 0;    // "@F_" names handed out
  std::uint32_t depth = 0;             // current nesting of the recursive descent
};

// A name the code generator resolved to a frame slot.
enum class NameKind : std::uint8_t { Parameter = 1, Local = 2 };

struct ScopeEntry {
  NameKind kind = NameKind::Local;
  std::uint32_t slot = 0;
  std::uint32_t line = 0;
  std::uint32_t useCount = 0;
};

// One compile-time scope: a function body, a block, a for or for-in with var, a catch clause.
struct Scope {
  std::uint32_t nextSlot = 0;
  std::unordered_map<std::string, ScopeEntry> names;
};

// Where break and continue go, and what leaving a construct must undo.
struct JumpTarget {
  Instruction* breakLabel = nullptr;
  Instruction* continueLabel = nullptr;
  std::vector<std::string_view> names;  // the labels standing directly before it, none for none
  std::uint32_t keptValues = 0; // values the construct keeps on the stack while its body runs
  std::uint32_t withCount = 0;  // with statements entered since this target
  std::uint32_t tryCount = 0;   // try blocks entered since this target
  // A finally statement: the stack holds false, or a thrown value under true, while it runs.
  bool finallyFlag = false;

  bool bears(std::string_view name) const {
    for (std::string_view n : names) {
      if (n == name) return true;
    }
    return false;
  }
};

// The code generator's part of the compile state.
struct GeneratorState {
  std::vector<Scope> scopes;         // the root scope first, the innermost last
  std::vector<JumpTarget> targets;   // the bottom entry first, the innermost last
  std::uint32_t highestSlot = 0;     // local slots the current function has used
  std::uint32_t line = 0;            // source line of the code being generated
};

struct CompileState {
  ScriptStream* source = nullptr;  // not owned
  std::string diagnostics;         // the warning and error lines, CR LF each
  std::uint32_t switches = 0;
  // The engine's stop request, charged for every source unit read (the emitter has its own).
  WorkCheck check;
  bool folding = true;
  bool typedJumps = true;

  ParserState parser;
  BlockStore<AstNode> nodes;  // owns every node of the compile
  TextPool texts;             // owns the texts of the nodes

  GeneratorState generator;
  Emitter emitter;

  bool hasSwitch(std::uint32_t bit) const { return (switches & bit) != 0; }
};

}  // namespace script::compiler
