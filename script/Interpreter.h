#pragma once
// The stack machine that runs prepared code on the context's value stack.
#include <cstdint>

#include "script/Arithmetic.h"
#include "script/HostClass.h"
#include "script/ScriptValue.h"

namespace script {

// Values every frame push and reserveLocals keep free below the top.
inline constexpr std::uint32_t kStackHeadroom = 10;

// Runs a script function as the outermost frame of a run: callee slot, the argument list
// (count entries, element 0 the integer count), this (null when none), the four markers. The
// value left on top becomes the context's last result. Returns 1; errors unwind.
int interpret(EngineContext& ctx, const ScriptValue* self, const ScriptValue& function,
              std::uint32_t count, ArgumentList arguments);

// A new script function value over prepared code.
ScriptValue newFunctionValue(EngineContext& ctx, FunctionCode* code);

// The name of the function running at the saved position (".main" when none), and its source
// file and line (null without line records).
const char* functionNameAt(EngineContext& ctx, std::uint32_t position);
const char* sourceLineAt(EngineContext& ctx, std::uint32_t* line);

// Formats a warning (at most 1023 characters) and writes it to the trace output.
void warn(EngineContext& ctx, const char* format, const char* name = nullptr);

}  // namespace script
