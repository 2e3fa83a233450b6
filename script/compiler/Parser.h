#pragma once
// The parser: recursive descent with one token of look-ahead over the lexer's tokens. It puts
// every function of the source into the function list and the top-level statements into the
// main statement list of the compile state. Every syntax error ends the compile.
#include <cstdint>

namespace script {
struct EngineContext;
}

namespace script::compiler {

struct AstNode;
struct CompileState;

// Resets the counters and empties the function list, the main statement list and the name
// stack.
void initParser(EngineContext& ctx, CompileState& state);
// Parses source elements up to the end of input.
void parseProgram(EngineContext& ctx, CompileState& state);

// A new node of the compile (owned by the state); kinds no construct uses become kNodeEmpty.
AstNode* newAstNode(CompileState& state, std::uint32_t kind, std::uint32_t line);

}  // namespace script::compiler
