// Benchmarks of the script engine: compiling, and running compiled images of scripts that
// exercise calls and recursion, integer and double loops, property and element access, and
// string concatenation. Compile/ElseIfChain compiles else-if chains of growing length and fits
// the growth of the compile time (it must stay linear: the viewer compiles at run time).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/CompiledImage.h"
#include "script/Engine.h"
#include "script/compiler/CompileState.h"
#include "script/compiler/Compiler.h"
#include "script/core/CoreClasses.h"
#include "script/objects/CoreObjects.h"
#include "tools/UsoBenchmark.h"

namespace {

struct Script {
  const char* name;
  const char* source;
};

const Script kScripts[] = {
    {"Recursion", "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } fib(20)"},
    {"Calls",
     "function add(a, b) { return a + b; } var t = 0; "
     "for (var i = 0; i < 20000; i++) t = add(t, i); t"},
    {"IntegerLoop",
     "var t = 0; for (var i = 0; i < 100000; i++) { t = (t + i * 3) % 1000003; } t"},
    {"DoubleLoop", "var x = 0.5; for (var i = 0; i < 100000; i++) { x = x * 1.0001 + 0.25; } x"},
    {"Properties",
     "var o = {a: 1, b: 2, c: 3}; var t = 0; "
     "for (var i = 0; i < 20000; i++) { o.a = o.b + o.c; t += o.a; } t"},
    {"Elements",
     "var a = new Array(); for (var i = 0; i < 64; i++) a[i] = i; var t = 0; "
     "for (var r = 0; r < 300; r++) for (var k = 0; k < 64; k++) t += a[k]; t"},
    {"StringConcatenation",
     "var s = ''; for (var i = 0; i < 2000; i++) s += 'x' + i; s.length"},
};

std::unique_ptr<script::Engine> newEngine() {
  script::core::installCoreClasses();
  script::installCoreObjects();
  script::compiler::installScriptCompiler();
  script::EngineOptions options;
  options.flags &= ~script::kOptionWarnUndefined;
  return script::createEngine(&options);
}

void compileScript(benchmark::State& state, const char* source) {
  script::EngineContext ctx;
  for (auto _ : state) {
    auto image = script::compiler::compileString(ctx, source, script::compiler::kSwitchAllPasses);
    benchmark::DoNotOptimize(image);
  }
}

// if (x == 0) {...} else if (x == 1) {...} ... with the given number of branches.
std::string elseIfChain(std::int64_t branches) {
  std::string source = "var x = 7; var y = 0;\nif (x == 0) { y = 0; }\n";
  for (std::int64_t i = 1; i < branches; ++i) {
    const std::string n = std::to_string(i);
    source += "else if (x == " + n + ") { y = " + n + "; }\n";
  }
  return source + "y";
}

void compileElseIfChain(benchmark::State& state) {
  const std::string source = elseIfChain(state.range(0));
  script::EngineContext ctx;
  for (auto _ : state) {
    auto image =
        script::compiler::compileString(ctx, source.c_str(), script::compiler::kSwitchAllPasses);
    if (!image) state.SkipWithError("the chain does not compile");
    benchmark::DoNotOptimize(image);
  }
  state.SetComplexityN(state.range(0));
}

// Runs the compiled script; under a step limit when counted, so that every instruction goes
// through the counting dispatch.
void runScriptOn(benchmark::State& state, const std::string& source, bool counted) {
  std::unique_ptr<script::Engine> engine = newEngine();
  if (!engine) {
    state.SkipWithError("the engine could not be created");
    return;
  }
  auto bytes = script::compiler::compileString(*engine->context, source.c_str(), 0);
  if (!bytes) {
    state.SkipWithError("the script does not compile");
    return;
  }
  std::unique_ptr<script::CompiledImage> image =
      script::readScriptImageMemory(bytes->data(), bytes->size());
  for (auto _ : state) {
    if (counted) engine->context->stepLimit = std::uint64_t{1} << 62;
    if (script::runScriptImage(*engine->context, *image) != 1) {
      state.SkipWithError(engine->context->message);
      return;
    }
  }
}

void runScript(benchmark::State& state, const char* source) {
  runScriptOn(state, source, false);
}

// The script as the body of a function, so that its variables are locals and its loops run
// as fused runs (the statements before the last expression, which it returns).
void runScriptInFunction(benchmark::State& state, const char* source) {
  const std::string body = source;
  const std::size_t last = body.find_last_of(";}");
  runScriptOn(state,
              "function body() { " + body.substr(0, last + 1) + " return " +
                  body.substr(last + 1) + "; } body()",
              false);
}

void runScriptCounted(benchmark::State& state, const char* source) {
  runScriptOn(state, source, true);
}

void evalScript(benchmark::State& state, const char* source) {
  std::unique_ptr<script::Engine> engine = newEngine();
  if (!engine) {
    state.SkipWithError("the engine could not be created");
    return;
  }
  for (auto _ : state) {
    if (script::evalSource(*engine, source) != 1) {
      state.SkipWithError(engine->context->message);
      return;
    }
  }
}

void registerAll() {
  for (const Script& s : kScripts) {
    benchmark::RegisterBenchmark((std::string("Run/") + s.name).c_str(), runScript, s.source)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const Script& s : kScripts) {
    // A script that is a function already runs on locals (a nested function would not see its
    // own name).
    if (std::string_view(s.source).substr(0, 9) != "function ") {
      benchmark::RegisterBenchmark((std::string("Local/") + s.name).c_str(), runScriptInFunction,
                                   s.source)
          ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark((std::string("Counted/") + s.name).c_str(), runScriptCounted,
                                 s.source)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const Script& s : kScripts) {
    benchmark::RegisterBenchmark((std::string("Compile/") + s.name).c_str(), compileScript,
                                 s.source)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("Compile/ElseIfChain", compileElseIfChain)
      ->RangeMultiplier(2)
      ->Range(8000, 64000)
      ->Complexity(benchmark::oN)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Eval/Recursion", evalScript, kScripts[0].source)
      ->Unit(benchmark::kMicrosecond);
}

constexpr const char* kUso =
    "usage: tolvane_script_bench [options]\n"
    "Times the script engine: compiling, and running compiled scripts of calls and recursion,\n"
    "integer and double loops, property and element access and string concatenation (Run/;\n"
    "Local/ runs each as the body of a function, Counted/ under a step limit);\n"
    "Compile/ElseIfChain fits the growth of the compile time (it must stay linear).\n"
    TOLVANE_OPCIONES_BENCHMARK;

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  return herramientas::correr_benchmarks(argc, argv, kUso);
}
