// Feeds arbitrary bytes to the whole compiler as script source; every image it writes must
// pass the loader's verifier and run (within a step limit) without harm. The first byte
// chooses the switches.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/CompiledImage.h"
#include "script/Engine.h"
#include "script/compiler/CompileState.h"
#include "script/compiler/Compiler.h"
#include "script/core/CoreClasses.h"
#include "script/objects/CoreObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace script;
  if (size == 0) return 0;
  static const bool installed = [] {
    core::installCoreClasses();
    installCoreObjects();
    compiler::installScriptCompiler();
    return true;
  }();
  static_cast<void>(installed);
  std::uint32_t switches = 0;
  if (data[0] & 1) switches |= compiler::kSwitchLineRecords;
  if (data[0] & 2) switches |= compiler::kSwitchAllPasses;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  EngineOptions options;
  options.flags &= ~kOptionWarnUndefined;
  std::unique_ptr<Engine> engine = createEngine(&options);
  if (engine == nullptr) return 0;
  EngineContext& ctx = *engine->context;
  const auto bytes = compiler::compileString(ctx, text.c_str(), switches);
  if (!bytes) return 0;
  std::unique_ptr<CompiledImage> image = readScriptImageMemory(bytes->data(), bytes->size());
  if (image == nullptr) __builtin_trap();
  VerifiedImage verified;
  ImageProblem problem;
  if (!verifyScriptImage(*image, verified, problem)) __builtin_trap();
  ctx.stepLimit = 20000;
  ctx.heap.arenaLimit = std::size_t{64} << 20;
  runScriptImage(ctx, *image);
  return 0;
}
