#pragma once
// Helpers for the code generator's and the driver's tests: instruction listings of a source,
// and an engine that compiles and runs scripts with the core classes and a trace global.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/Conversions.h"
#include "script/Emitter.h"
#include "script/Engine.h"
#include "script/EngineContext.h"
#include "script/Opcodes.h"
#include "script/ScriptStream.h"
#include "script/ScriptStrings.h"
#include "script/Trace.h"
#include "script/compiler/CodeGenerator.h"
#include "script/compiler/CompileState.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Parser.h"
#include "script/core/CoreClasses.h"
#include "platform/text/Texto.h"

namespace script::compiler::testing {

inline std::string describe(const Instruction& i) {
  std::ostringstream out;
  if (i.opcode == kOpFunctionStart) return "function " + std::string(i.text);
  if (i.opcode == kOpLabel) return "L" + std::to_string(i.integer) + ":";
  out << opcodeMnemonic(static_cast<unsigned>(i.opcode));
  switch (i.operandKind) {
    case kOperandLabel: out << " L" << (i.label != nullptr ? i.label->integer : 0); break;
    case kOperandString: out << " " << i.text; break;
    case kOperandInteger: out << " " << i.integer; break;
    case kOperandDouble: out << " " << i.number; break;
    case kOperandRegExp: out << " /" << i.text << "/" << i.integer; break;
    default: break;
  }
  return out.str();
}

// The instructions the generator makes for a source, one per line; with a function name only
// that function's (without its start). Without passes unless asked.
inline std::string listing(const std::string& source, const std::string& function = ".main",
                           std::uint32_t passes = 0) {
  EngineContext ctx;
  CompileState state;
  std::unique_ptr<ScriptStream> stream = openStream(ctx, source.c_str(), kStringSource);
  state.source = stream.get();
  try {
    initCompiler(ctx, state);
    parseProgram(ctx, state);
    generateProgram(ctx, state);
  } catch (const CompileAbort&) {
    return "aborted: " + state.diagnostics;
  }
  optimiseInstructions(state.emitter, passes);
  std::string text;
  bool inside = false;
  for (const Instruction* i = state.emitter.head; i != nullptr; i = i->next) {
    if (i->opcode == kOpFunctionStart) {
      inside = i->text == function;
      continue;
    }
    if (inside) text += describe(*i) + "\n";
  }
  return text;
}

inline std::string textOf(EngineContext& ctx, const ScriptValue& v) {
  std::string out;
  runProtected(ctx, [&] { out = stringValueToAnsi(toStringValue(ctx, v)); });
  return out;
}

// The global trace writes its arguments as one line of the trace output.
inline void traceCall(EngineContext& ctx, HostClass&, void*, ScriptValue& out,
                      ArgumentList arguments) {
  writeTrace(ctx, arguments);
  out = ScriptValue();
}

class ScriptRun : public ::testing::Test {
 protected:
  void SetUp() override {
    installScriptCompiler();
    core::installCoreClasses();
    auto sink = std::make_unique<MemoryTraceSink>();
    trace = sink.get();
    setTraceSink(std::move(sink));
    EngineOptions options;
    options.flags &= ~kOptionWarnUndefined;
    engine = createEngine(&options);
    ASSERT_NE(engine, nullptr);
    HostClass* cls = defineHostClass(ctx());
    cls->call = traceCall;
    ScriptValue object;
    newHostObject(ctx(), object, cls, nullptr);
    ctx().globals[internName(ctx(), "trace")] = object;
  }
  void TearDown() override {
    engine.reset();
    setTraceSink(nullptr);
  }
  EngineContext& ctx() { return *engine->context; }

  // Runs the source; the text of its result, or "failed: " and the message.
  std::string run(const std::string& source) {
    trace->lines.clear();
    if (evalSource(*engine, source.c_str()) != 1) return std::string("failed: ") + ctx().message;
    return textOf(ctx(), ctx().lastResult);
  }
  std::string traced() const {
    std::string all;
    for (const std::string& line : trace->lines) all += line + "\n";
    return all;
  }
  ScriptValue global(const char* name) { return ctx().globals[internName(ctx(), name)]; }

  std::unique_ptr<Engine> engine;
  MemoryTraceSink* trace = nullptr;
};

}  // namespace script::compiler::testing
