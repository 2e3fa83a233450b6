/*
 * Sets up a compile and runs the parse. initFrontEnd must run first, because it stores the source,
 * enters the keywords and resets the parser state that parseSource then reads.
 */
#include "script/compiler/FrontEnd.h"

#include "script/ScriptStream.h"
#include "script/compiler/CompileState.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Keywords.h"
#include "script/compiler/Parser.h"

namespace script::compiler {

void initFrontEnd(EngineContext& ctx, CompileState& state, ScriptStream& source,
                  std::uint32_t switches) {
  state.source = &source;
  state.switches = switches;
  state.folding = true;
  state.typedJumps = true;
  state.diagnostics.clear();
  source.line = 1;
  registerKeywords(ctx);
  initParser(ctx, state);
  freeLongMessage(ctx);
}

bool parseSource(EngineContext& ctx, CompileState& state) {
  bool parsed = true;
  try {
    parseProgram(ctx, state);
  } catch (const CompileAbort&) {
    parsed = false;
  }
  // This runs after a finished parse and after an aborted one alike, so warnings reported before
  // the first error still reach the context.
  storeCompilerMessages(ctx, state.diagnostics);
  return parsed;
}

}  // namespace script::compiler
