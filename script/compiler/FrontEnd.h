#pragma once
// The front half of a compile: readying the state, and lexing and parsing a whole source
// under the handler that turns the first error into a failed compile.
#include <cstdint>

namespace script {
struct EngineContext;
struct ScriptStream;
}  // namespace script

namespace script::compiler {

struct CompileState;

// Stores the source and the switches, numbers the source's lines from 1, enters the keywords,
// resets the parser and frees a long message an earlier compile left.
void initFrontEnd(EngineContext& ctx, CompileState& state, ScriptStream& source,
                  std::uint32_t switches);

// Parses the whole source into the state; false when an error ended it. Either way the
// diagnostics are copied into the context (message buffer or long message).
bool parseSource(EngineContext& ctx, CompileState& state);

}  // namespace script::compiler
