// tolvane_script_run: runs a script file (".tps" source, ".tpc" image, or a file recognised by
// its content) on an engine with the core classes and the URI functions.
//   tolvane_script_run [-w] [-s steps] [-t ms] script
// The trace output goes to standard output; -w turns on the warnings (undefined variables and
// the compiler's optional warnings); -s runs the script under a step limit of that many steps;
// -t raises the engine's stop request from another thread that many milliseconds after the run
// starts, as the viewer does when it is asked to end, and tells on standard error how long the
// run went on after it (wall and processor time).
// The compiler's diagnostic lines and a run-time error go to standard error; the exit status
// is 1 when the script does not compile or fails.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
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

double processSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Raises the stop request `delay` after it is made, unless the run ends first; tells how long
// the run went on after the request.
class StopAsker {
 public:
  StopAsker(std::atomic<bool>& stop, std::chrono::milliseconds delay)
      : stop_(stop), asking_([this, delay] { ask(delay); }) {}
  ~StopAsker() {
    const auto ended = std::chrono::steady_clock::now();
    const double cpu = processSeconds();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    asking_.join();
    if (asked_) {
      std::fprintf(stderr, "ended %.1f ms (%.1f ms of processor time) after the stop request\n",
                   std::chrono::duration<double, std::milli>(ended - askedAt_).count(),
                   (cpu - askedCpu_) * 1000.0);
    }
  }
  StopAsker(const StopAsker&) = delete;
  StopAsker& operator=(const StopAsker&) = delete;

 private:
  void ask(std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, delay, [this] { return done_; })) return;
    askedAt_ = std::chrono::steady_clock::now();
    askedCpu_ = processSeconds();
    asked_ = true;
    stop_ = true;
  }

  std::atomic<bool>& stop_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool asked_ = false;
  std::chrono::steady_clock::time_point askedAt_;
  double askedCpu_ = 0.0;
  std::thread asking_;
};

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* usage = "usage: tolvane_script_run [-w] [-s steps] [-t ms] script\n";
  bool warnings = false;
  std::uint64_t steps = 0;
  long stopAfter = -1;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-w") == 0) {
      warnings = true;
    } else if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc) {
      steps = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "-t") == 0 && i + 1 < argc) {
      stopAfter = std::strtol(argv[++i], nullptr, 10);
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
  std::atomic<bool> stop{false};
  int result = 0;
  if (stopAfter >= 0) {
    engine->context->stopRequest = &stop;
    const StopAsker asker(stop, std::chrono::milliseconds(stopAfter));
    result = script::runScriptFile(*engine, file);
  } else {
    result = script::runScriptFile(*engine, file);
  }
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
