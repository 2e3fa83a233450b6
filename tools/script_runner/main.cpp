// tolvane_script_run: runs a script file (".tps" source, ".tpc" image, or a file recognised by
// its content) on an engine with the core classes and the URI functions.
//   tolvane_script_run [-w] [-s steps] script
// The trace output goes to standard output; -w turns on the warnings (undefined variables and
// the compiler's optional warnings); -s runs the script under a step limit of that many steps.
// The compiler's diagnostic lines and a run-time error go to standard error; the exit status
// is 1 when the script does not compile or fails.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/Engine.h"
#include "script/Trace.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/core/CoreClasses.h"
#include "script/objects/CoreObjects.h"

namespace {

class StdoutTraceSink : public script::TraceSink {
 public:
  void writeLine(std::string_view line) override {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
};

// The compiler of the front door, printing each compile's diagnostic lines.
class ReportingCompiler : public script::ScriptCompiler {
 public:
  std::optional<std::vector<std::uint8_t>> compileString(script::EngineContext& ctx,
                                                          std::string_view text,
                                                          std::uint32_t switches) override {
    const std::string copy(text);
    return report(ctx, script::compiler::compileString(ctx, copy.c_str(), switches));
  }
  std::optional<std::vector<std::uint8_t>> compileFile(script::EngineContext& ctx,
                                                        const std::string& fileName,
                                                        std::uint32_t switches) override {
    return report(ctx, script::compiler::compileFile(ctx, fileName.c_str(), switches));
  }

 private:
  static std::optional<std::vector<std::uint8_t>> report(
      script::EngineContext& ctx, std::optional<std::vector<std::uint8_t>> image) {
    std::fputs(script::compiler::compilerMessages(ctx), stderr);
    if (image) script::clearMessage(ctx);
    return image;
  }
};

void traceCall(script::EngineContext& ctx, script::HostClass&, void*, script::ScriptValue& out,
               script::ArgumentList arguments) {
  script::writeTrace(ctx, arguments);
  out = script::ScriptValue();
}

// A command-line host's trace global, unless a registration made one.
void bindTrace(script::EngineContext& ctx) {
  script::ScriptValue& global = ctx.globals[script::internName(ctx, "trace")];
  if (global.tag != script::kTagUndefined) return;
  script::HostClass* cls = script::defineHostClass(ctx);
  cls->call = traceCall;
  script::newHostObject(ctx, global, cls, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* usage = "usage: tolvane_script_run [-w] [-s steps] script\n";
  bool warnings = false;
  std::uint64_t steps = 0;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-w") == 0) {
      warnings = true;
    } else if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc) {
      steps = std::strtoull(argv[++i], nullptr, 10);
    } else if (argv[i][0] == '-' || file != nullptr) {
      std::fputs(usage, stderr);
      return 2;
    } else {
      file = argv[i];
    }
  }
  if (file == nullptr) {
    std::fputs(usage, stderr);
    return 2;
  }

  script::core::installCoreClasses();
  script::installCoreObjects();
  script::setScriptCompiler(std::make_shared<ReportingCompiler>());
  script::setTraceSink(std::make_unique<StdoutTraceSink>());
  script::EngineOptions options;
  options.flags &= ~script::kOptionWarnUndefined;
  if (warnings) options.flags |= script::kOptionWarnUndefined | 0x1000 | 0x2000;
  std::unique_ptr<script::Engine> engine = script::createEngine(&options);
  if (engine == nullptr) {
    std::fprintf(stderr, "the script engine could not be created\n");
    return 1;
  }
  if (steps != 0) engine->context->stepLimit = steps;
  bindTrace(*engine->context);
  script::registerUriFunctions(*engine->context);
  const int result = script::runScriptFile(*engine, file);
  std::fflush(stdout);
  if (result != 1) {
    // Compile failures were printed by the compiler; a run-time error or a failed load is here.
    if (result != -1 && engine->context->message[0] != '\0') {
      std::fprintf(stderr, "%s\n", engine->context->message);
    }
    return 1;
  }
  return 0;
}
