/*
 * Turns source text, source files and compiled files into runs of the context's interpreter, and
 * lets host code call script functions and methods. Public operations go through protectedCall or
 * runProtected, so a run-time error or a throw ends them with 0 and leaves the text in the message
 * buffer. Source is compiled by the one compiler installed process-wide, and runImageBytes reads
 * and runs the image bytes. eval and evals are bound as global host functions that carry the
 * engine, so scripts can reenter evalText and runSourceFile.
 */
#include "script/Engine.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/CompiledImage.h"
#include "script/Interpreter.h"
#include "script/PropertyTable.h"
#include "script/ScriptStrings.h"

namespace script {

namespace {

// A function-local static shared by every engine; callers take a shared copy, which keeps the
// compiler alive while they use it.
std::shared_ptr<ScriptCompiler>& installedCompiler() {
  static std::shared_ptr<ScriptCompiler> compiler;
  return compiler;
}

// Used when a caller passes no list: the first value holds the argument count, here 0, just as
// evalCall reads arguments[0] as the count and arguments[1] as the first argument.
const ScriptValue kNoArguments[1] = {ScriptValue::fromInteger(0)};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Runs an operation of the front door: its own error frame, a clean message buffer and last
// result, and the stack top restored afterwards. 0 when an error or a throw ended it.
template <class Operation>
int protectedCall(EngineContext& ctx, Operation&& operation) {
  // The caller's stack top is restored even after an unwind, so values that a failed run left on
  // the stack are dropped.
  ScriptValue* top = ctx.savedTop;
  int result = 0;
  const bool ok = runProtected(ctx, [&] {
    clearMessage(ctx);
    ctx.lastResult = ScriptValue();
    result = operation();
  });
  ctx.savedTop = top;
  return ok ? result : 0;
}

ArgumentList orNoArguments(ArgumentList arguments) {
  return arguments != nullptr ? arguments : kNoArguments;
}

// Script functions go to the installed execute operation, or to executeImage when none is set.
// Host objects whose class has a call operation put their result in lastResult. Anything else
// leaves a warning and returns 0.
int callValue(EngineContext& ctx, const ScriptValue* self, const ScriptValue& function,
              std::uint32_t count, ArgumentList arguments) {
  if (function.tag == kTagFunction) {
    ExecuteOperation execute = ctx.execute != nullptr ? ctx.execute : executeImage;
    return execute(ctx, nullptr, self, &function, arguments != nullptr ? count : 1,
                   orNoArguments(arguments));
  }
  if (function.tag == kTagHostObject && function.host->cls != nullptr &&
      function.host->cls->call != nullptr) {
    HostClass& cls = *function.host->cls;
    ScriptValue out;
    cls.call(ctx, cls, function.host->nativeData, out, orNoArguments(arguments));
    ctx.lastResult = out;
    return 1;
  }
  setMessage(ctx, "Warning: call a undefined function");
  return 0;
}

int unknownMethod(EngineContext& ctx, const char* name) {
  setMessage(ctx, "Warning: unknown method \"%s\"", name);
  return 0;
}

// Returns 0 with an "unknown method" warning when the class has no method operation or the
// operation answers 0; otherwise the result goes to lastResult.
int askMethod(EngineContext& ctx, HostClass* cls, void* data, Atom atom, const char* name,
              ArgumentList arguments) {
  if (cls == nullptr || cls->method == nullptr) return unknownMethod(ctx, name);
  ScriptValue out;
  if (cls->method(ctx, *cls, data, atom, out, orNoArguments(arguments)) == 0) {
    return unknownMethod(ctx, name);
  }
  ctx.lastResult = out;
  return 1;
}

// The receiver's tag picks the lookup. A host object asks its own class, and returns 0 with no
// message when that class has no method operation. A plain object calls a function property found
// in its table, with the receiver as self. A non-function property counts as an unknown method. A
// missing property falls back to the Object class, with a copy of the value as data. Other tags
// use classTable, bounds-checked.
int methodByName(EngineContext& ctx, const ScriptValue& receiver, const char* name,
                 std::uint32_t count, ArgumentList arguments) {
  const Atom atom = internName(ctx, name);
  ScriptValue copy = receiver;
  switch (receiver.tag) {
    case kTagHostObject:
      if (receiver.host->cls == nullptr || receiver.host->cls->method == nullptr) return 0;
      return askMethod(ctx, receiver.host->cls, receiver.host->nativeData, atom, name, arguments);
    case kTagObject: {
      ScriptValue found;
      if (getTableProperty(ctx, receiver.table, atom, found)) {
        if (found.tag != kTagFunction) return unknownMethod(ctx, name);
        return callValue(ctx, &receiver, found, count, arguments);
      }
      return askMethod(ctx, ctx.classTable[kTagObject], &copy, atom, name, arguments);
    }
    default: {
      HostClass* cls = receiver.tag < ctx.classTable.size() ? ctx.classTable[receiver.tag] : nullptr;
      return askMethod(ctx, cls, &copy, atom, name, arguments);
    }
  }
}

// Installed as the context's callMethodByName, so code that holds only the context still reaches
// the protected public operation.
int callMethodOperation(EngineContext& ctx, const ScriptValue& receiver, const char* name,
                        std::uint32_t count, ArgumentList arguments) {
  return callMethodByName(ctx, receiver, name, count, arguments);
}

Engine& engineOf(void* data) { return *static_cast<Engine*>(data); }

// With no argument the result is undefined. A non-string comes back unchanged. A string is
// compiled and run by evalText, and the result is that run's lastResult.
void evalCall(EngineContext& ctx, HostClass&, void* data, ScriptValue& out,
              ArgumentList arguments) {
  if (arguments[0].integer < 1) {
    out = ScriptValue();
    return;
  }
  const ScriptValue& source = arguments[1];
  if (source.tag != kTagString) {
    out = source;
    return;
  }
  const std::string text = stringValueToAnsi(source);
  // A text that does not compile runs nothing: undefined, not the value of an earlier run.
  ctx.lastResult = ScriptValue();
  evalText(engineOf(data), text.data(), text.size());
  out = ctx.lastResult;
}

// Like eval, but the string names a source file run through runSourceFile; no argument or a
// non-string gives undefined.
void evalsCall(EngineContext& ctx, HostClass&, void* data, ScriptValue& out,
               ArgumentList arguments) {
  out = ScriptValue();
  if (arguments[0].integer < 1 || arguments[1].tag != kTagString) return;
  const std::string name = stringValueToAnsi(arguments[1]);
  ctx.lastResult = ScriptValue();
  runSourceFile(engineOf(data), name.c_str());
  out = ctx.lastResult;
}

// Each bound function gets its own class, whose call operation is the given function. It also gets
// a host object whose native data is the engine, stored in the global slot indexed by the name's
// atom.
void bindEngineFunction(Engine& engine, const char* name, CallOperation call) {
  EngineContext& ctx = *engine.context;
  HostClass* cls = defineHostClass(ctx);
  cls->call = call;
  ScriptValue object;
  newHostObject(ctx, object, cls, &engine);
  ctx.globals[static_cast<std::size_t>(internName(ctx, name))] = object;
}

// While an error frame is open, the stop request is checked both before reading and before
// running. unreadable is the caller's failure result: 0 for evalSource, -1 for runSourceFile.
int runImageBytes(Engine& engine, const std::vector<std::uint8_t>& bytes, int unreadable) {
  endIfStopped(*engine.context);
  std::unique_ptr<CompiledImage> image = readScriptImageMemory(bytes.data(), bytes.size());
  if (image == nullptr) return unreadable;
  endIfStopped(*engine.context);
  return runScriptImage(*engine.context, *image);
}

// Compares from the last dot and ignores case, so "a.TPC" matches ".tpc" but "a.tpc.bak" does not.
bool hasExtension(const char* fileName, const char* extension) {
  const char* dot = std::strrchr(fileName, '.');
  return dot != nullptr && strcasecmp(dot, extension) == 0;
}

}  // namespace

void defaultEngineOptions(EngineOptions& options) { options = EngineOptions{}; }

// Copies each mapped option bit to its switch; unmapped bits such as kOptionWarnUndefined are
// dropped. Example: the default flags 0x58200 with no host word give 0x20|0x40|0x100 = 0x160.
std::uint32_t compilerSwitches(const EngineOptions& options) {
  static constexpr std::uint32_t kMap[][2] = {
      {0x10, 0x2},          {0x20, 0x4},         {0x40, 0x8},         {0x80, 0x10000},
      {0x100, 0x20000},     {0x400, 0x40000},    {0x800, 0x80000},    {0x1000, 0x100000},
      {0x2000, 0x200000},   {0x4000, 0x400000},  {0x8000, 0x20},      {0x10000, 0x40},
      {0x20000, 0x80},      {0x40000, 0x100}};
  std::uint32_t switches = options.hostWord != 0 ? 0x1 : 0;
  for (const auto& [bit, flag] : kMap) {
    if ((options.flags & bit) != 0) switches |= flag;
  }
  return switches;
}

void setScriptCompiler(std::shared_ptr<ScriptCompiler> compiler) {
  installedCompiler() = std::move(compiler);
}

// Returns null when the context cannot be allocated or when registering the built-in classes
// fails. Registration runs under an error frame, so a failure yields null instead of an unwind.
std::unique_ptr<EngineContext> createVm(std::uint32_t stackSize, std::uintptr_t hostWord,
                                        std::uint32_t flags) {
  std::unique_ptr<EngineContext> ctx;
  try {
    ctx = std::make_unique<EngineContext>(stackSize, hostWord, flags);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  ctx->execute = executeImage;
  ctx->nameAtPosition = functionNameAt;
  ctx->lineAtPosition = sourceLineAt;
  ctx->callMethodByName = callMethodOperation;
  if (!runProtected(*ctx, [&] { registerBuiltinClasses(*ctx); })) return nullptr;
  return ctx;
}

void destroyVm(std::unique_ptr<EngineContext> ctx) { ctx.reset(); }

// The context is made with flags 0 and takes only the warn-undefined bit from the options. The
// engine pointer is stored before eval and evals are bound.
std::unique_ptr<Engine> createEngine(const EngineOptions* options) {
  auto engine = std::make_unique<Engine>();
  if (options != nullptr) engine->options = *options;
  const EngineOptions& o = engine->options;
  engine->context = createVm(o.stackSize, o.hostWord, 0);
  if (engine->context == nullptr) return nullptr;
  EngineContext& ctx = *engine->context;
  ctx.engine = engine.get();
  if ((o.flags & kOptionWarnUndefined) != 0) ctx.flags |= kFlagWarnUndefinedGlobal;
  ctx.hook = o.hook;
  ctx.hookUserData = o.hookUserData;
  if (runProtected(*engine, registerEvalFunctions) == 0) return nullptr;
  return engine;
}

void destroyEngine(std::unique_ptr<Engine> engine) { engine.reset(); }

// A null text compiles as empty source; a failed compile returns 0 and leaves the compiler's
// messages in the buffer.
int evalSource(Engine& engine, const char* text) {
  EngineContext& ctx = *engine.context;
  std::shared_ptr<ScriptCompiler> compiler = installedCompiler();
  if (compiler == nullptr) {
    setMessage(ctx, "%s", kNoCompilerText);
    return 0;
  }
  std::optional<std::vector<std::uint8_t>> image =
      compiler->compileString(ctx, text != nullptr ? text : "", compilerSwitches(engine.options));
  if (!image) return 0;
  return runImageBytes(engine, *image, 0);
}

// Copies length bytes so the compiler gets a NUL-terminated text even when the input is a slice.
int evalText(Engine& engine, const char* text, std::size_t length) {
  const std::string copy(text != nullptr ? text : "", text != nullptr ? length : 0);
  return evalSource(engine, copy.c_str());
}

int runSourceFile(Engine& engine, const char* fileName) {
  EngineContext& ctx = *engine.context;
  std::shared_ptr<ScriptCompiler> compiler = installedCompiler();
  if (compiler == nullptr) {
    setMessage(ctx, "%s", kNoCompilerText);
    return -1;
  }
  std::optional<std::vector<std::uint8_t>> image =
      compiler->compileFile(ctx, fileName, compilerSwitches(engine.options));
  if (!image) return -1;
  return runImageBytes(engine, *image, -1);
}

int runCompiledFile(Engine& engine, const char* fileName) {
  EngineContext& ctx = *engine.context;
  std::unique_ptr<CompiledImage> image;
  {
    File file(std::fopen(fileName, "rb"));
    if (file == nullptr) {
      setMessage(ctx, "Can't open file \"%s\"", fileName);
      return 0;
    }
    image = readScriptImageFile(file.get());
  }
  if (image == nullptr) {
    setMessage(ctx, "Can't read the compiled script \"%s\"", fileName);
    return 0;
  }
  return runScriptImage(ctx, *image);
}

// Example: a file starting "#!..." has that line skipped, and is Compiled only when the next four
// bytes equal kImageMagic. A file that cannot be opened counts as Source.
ScriptFileKind scriptFileKind(const char* fileName) {
  if (hasExtension(fileName, ".tpc")) return ScriptFileKind::Compiled;
  if (hasExtension(fileName, ".tps")) return ScriptFileKind::Source;
  File file(std::fopen(fileName, "rb"));
  if (file == nullptr) return ScriptFileKind::Source;
  int c = std::fgetc(file.get());
  if (c == '#') {
    do {
      c = std::fgetc(file.get());
    } while (c != '\n' && c != EOF);
    if (c == EOF) return ScriptFileKind::Source;
  } else if (c != EOF) {
    // Puts the first byte back so the magic is read from the file's start.
    std::ungetc(c, file.get());
  }
  char magic[4];
  if (std::fread(magic, 1, 4, file.get()) == 4 && std::memcmp(magic, kImageMagic, 4) == 0) {
    return ScriptFileKind::Compiled;
  }
  return ScriptFileKind::Source;
}

int runScriptFile(Engine& engine, const char* fileName) {
  return scriptFileKind(fileName) == ScriptFileKind::Compiled ? runCompiledFile(engine, fileName)
                                                              : runSourceFile(engine, fileName);
}

// The function value is copied before the run, so the callee stays fixed even if the run changes
// the referenced storage.
int callFunctionValue(EngineContext& ctx, const ScriptValue* self, const ScriptValue& function,
                      std::uint32_t count, ArgumentList arguments) {
  const ScriptValue callee = function;
  return protectedCall(ctx, [&] { return callValue(ctx, self, callee, count, arguments); });
}

int callGlobalFunction(EngineContext& ctx, const char* name, const ScriptValue* function,
                       std::uint32_t count, ArgumentList arguments) {
  return protectedCall(ctx, [&] {
    // A name is looked up in the globals through its atom; otherwise the given value is used. With
    // neither, the callee is undefined, which callValue reports as a call of an undefined
    // function.
    const ScriptValue callee =
        name != nullptr ? ctx.globals[static_cast<std::size_t>(internName(ctx, name))]
                        : (function != nullptr ? *function : ScriptValue());
    const ScriptValue self = ScriptValue::null();
    return callValue(ctx, &self, callee, count, arguments);
  });
}

int callMethodByName(EngineContext& ctx, const ScriptValue& receiver, const char* name,
                     std::uint32_t count, ArgumentList arguments) {
  const ScriptValue copy = receiver;
  return protectedCall(ctx, [&] { return methodByName(ctx, copy, name, count, arguments); });
}

int runProtected(Engine& engine, EngineOperation operation) {
  return runProtected(*engine.context, [&] { operation(engine); }) ? 1 : 0;
}

void registerEvalFunctions(Engine& engine) {
  bindEngineFunction(engine, "eval", evalCall);
  bindEngineFunction(engine, "evals", evalsCall);
}

}  // namespace script
