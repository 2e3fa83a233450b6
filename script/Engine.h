#pragma once
// The engine's front door: create and destroy engines, run images and script files, evaluate
// source text through the compiler when one is installed, and call script functions by value
// and by name. Each operation protects itself with an error frame and reports failure by its
// result, with the text in the context's message buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/EngineContext.h"

namespace script {

inline constexpr std::uint32_t kDefaultEngineFlags = 0x58200;
inline constexpr std::uint32_t kOptionWarnUndefined = 0x200;

struct EngineOptions {
  std::uint32_t stackSize = kDefaultStackSize;
  std::uintptr_t hostWord = 0;
  std::uint32_t flags = kDefaultEngineFlags;
  HookOperation hook = nullptr;
  std::uintptr_t hookUserData = 0;
};

void defaultEngineOptions(EngineOptions& options);
// The compiler switches of the option bits (and 0x1 for a host word).
std::uint32_t compilerSwitches(const EngineOptions& options);

// What the front door needs of a compiler: an image in memory, or nothing with the compiler's
// messages in the context's message buffer.
class ScriptCompiler {
 public:
  virtual ~ScriptCompiler() = default;
  virtual std::optional<std::vector<std::uint8_t>> compileString(EngineContext& ctx,
                                                                  std::string_view text,
                                                                  std::uint32_t switches) = 0;
  virtual std::optional<std::vector<std::uint8_t>> compileFile(EngineContext& ctx,
                                                                const std::string& fileName,
                                                                std::uint32_t switches) = 0;
};
// Installs the compiler for every engine (null: none; source then reports that no compiler is
// available).
void setScriptCompiler(std::shared_ptr<ScriptCompiler> compiler);

inline constexpr const char* kNoCompilerText = "No script compiler is available";

struct Engine {
  EngineOptions options;
  std::unique_ptr<EngineContext> context;
};

std::unique_ptr<EngineContext> createVm(std::uint32_t stackSize, std::uintptr_t hostWord,
                                        std::uint32_t flags);
void destroyVm(std::unique_ptr<EngineContext> ctx);
// Null on failure.
std::unique_ptr<Engine> createEngine(const EngineOptions* options = nullptr);
void destroyEngine(std::unique_ptr<Engine> engine);

int evalSource(Engine& engine, const char* text);
int evalText(Engine& engine, const char* text, std::size_t length);
int runSourceFile(Engine& engine, const char* fileName);
int runCompiledFile(Engine& engine, const char* fileName);
int runScriptFile(Engine& engine, const char* fileName);

int callFunctionValue(EngineContext& ctx, const ScriptValue* self, const ScriptValue& function,
                      std::uint32_t count, ArgumentList arguments);
int callGlobalFunction(EngineContext& ctx, const char* name, const ScriptValue* function,
                       std::uint32_t count, ArgumentList arguments);
int callMethodByName(EngineContext& ctx, const ScriptValue& receiver, const char* name,
                     std::uint32_t count, ArgumentList arguments);

using EngineOperation = void (*)(Engine& engine);
int runProtected(Engine& engine, EngineOperation operation);
void registerEvalFunctions(Engine& engine);

// Which runner a script file name chooses: by extension, else by the image magic after an
// optional "#" line.
enum class ScriptFileKind { Compiled, Source };
ScriptFileKind scriptFileKind(const char* fileName);

}  // namespace script
