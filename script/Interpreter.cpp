/*
 * Runs a script function in a new machine and reports the running function's name and source line
 * from ctx.savedFunction and ctx.savedPosition; warn writes formatted trace text, and
 * newFunctionValue wraps code in a collected function cell.
 */
#include "script/Interpreter.h"

#include <cstdio>

#include "script/EngineContext.h"
#include "script/Machine.h"
#include "script/Trace.h"

namespace script {

void warn(EngineContext& ctx, const char* format, const char* name) {
  char text[kMessageBufferSize];
  // A null name prints as empty text, and longer output is cut at kMessageBufferSize.
  std::snprintf(text, sizeof text, format, name != nullptr ? name : "");
  writeTraceA(ctx, text);
}

ScriptValue newFunctionValue(EngineContext& ctx, FunctionCode* code) {
  auto* cell = static_cast<FunctionCell*>(heapAlloc(ctx, sizeof(FunctionCell)));
  *cell = FunctionCell{};
  cell->code = code;
  return ScriptValue::fromFunction(cell);
}

// The position is ignored: the name comes from the saved function alone.
const char* functionNameAt(EngineContext& ctx, std::uint32_t) {
  if (ctx.savedFunction != nullptr && ctx.savedFunction->name != nullptr) {
    return ctx.savedFunction->name;
  }
  return ".main";
}

const char* sourceLineAt(EngineContext& ctx, std::uint32_t* line) {
  FunctionCode* code = ctx.savedFunction;
  if (code == nullptr || code->fileName == nullptr) return nullptr;
  std::uint32_t found = 0;
  for (std::uint32_t i = 0; i < code->lineCount; ++i) {
    // The last entry in array order whose cell is at or before savedPosition wins; with none, the
    // line stays 0.
    if (code->lines[i].cell <= ctx.savedPosition) found = code->lines[i].line;
  }
  if (line != nullptr) *line = found;
  return code->fileName;
}

int interpret(EngineContext& ctx, const ScriptValue* self, const ScriptValue& function,
              std::uint32_t count, ArgumentList arguments) {
  // 0 for a non-function or a function without code, with nothing run.
  if (function.tag != kTagFunction || function.function->code == nullptr) return 0;
  const std::size_t depth = ctx.runningCode.size();
  // The destructor runs on every exit, unwinding included, so runningCode regains its depth and
  // savedTop its value.
  struct Restore {
    EngineContext& ctx;
    std::size_t depth;
    ScriptValue* top;
    ~Restore() {
      ctx.runningCode.resize(depth);
      ctx.savedTop = top;
    }
  } restore{ctx, depth, ctx.savedTop};
  const ReentryScope reentry(ctx);
  ctx.runningCode.push_back(function.function->code);
  machine::Machine machine(ctx, ctx.savedTop);
  machine.start(self, function, count, arguments);
  machine.run();
  return 1;
}

}  // namespace script
