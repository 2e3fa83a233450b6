// The engine front door, class records and the trace output.
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "EngineTestSupport.h"
#include "script/ClassRecords.h"
#include "script/PropertyTable.h"

namespace script::testing {
namespace {

using FrontDoor = EngineTest;

// 0x20 | 0x40 | 0x100 = 0x160, the same value the installed compiler sees below.
TEST_F(FrontDoor, DefaultOptionsGiveThreeCompilerSwitches) {
  EngineOptions options;
  defaultEngineOptions(options);
  EXPECT_EQ(options.stackSize, 4096u);
  EXPECT_EQ(compilerSwitches(options), 0x20u | 0x40u | 0x100u);
  options.hostWord = 5;
  options.flags = 0x20;
  EXPECT_EQ(compilerSwitches(options), 0x1u | 0x4u);
  EXPECT_NE(ctx().flags & kFlagWarnUndefinedGlobal, 0u);
}

TEST_F(FrontDoor, SourceReportsThatNoCompilerIsAvailable) {
  // With no compiler installed, eval reports failure as 0 with kNoCompilerText, while the file
  // entry points return -1.
  EXPECT_EQ(evalSource(*engine, "1 + 2"), 0);
  EXPECT_STREQ(ctx().message, kNoCompilerText);
  EXPECT_EQ(runSourceFile(*engine, "x.tps"), -1);
  EXPECT_EQ(runScriptFile(*engine, "nowhere"), -1);
}

// compileString records the text and switches it was handed and returns the image for 1 + 2
// whatever the text is. compileFile sets an error message and returns nothing, so the file path's
// failure can be checked.
class ImageCompiler : public ScriptCompiler {
 public:
  std::optional<std::vector<std::uint8_t>> compileString(EngineContext&, std::string_view text,
                                                          std::uint32_t switches) override {
    seenText = std::string(text);
    seenSwitches = switches;
    ImageAssembler a;
    a.function(".main");
    a.op(kOpPush1).op(kOpPush2).op(kOpAdd);
    return a.image();
  }
  std::optional<std::vector<std::uint8_t>> compileFile(EngineContext& ctx, const std::string&,
                                                        std::uint32_t) override {
    setMessage(ctx, "error: line 1: nothing here");
    return std::nullopt;
  }
  std::string seenText;
  std::uint32_t seenSwitches = 0;
};

TEST_F(FrontDoor, AnInstalledCompilerIsUsedForSourceAndEval) {
  auto compiler = std::make_shared<ImageCompiler>();
  setScriptCompiler(compiler);
  // The length of 5 means the compiler sees only "1 + 2", so the trailing characters never reach
  // it.
  EXPECT_EQ(evalText(*engine, "1 + 2xyz", 5), 1) << ctx().message;
  EXPECT_EQ(compiler->seenText, "1 + 2");
  EXPECT_EQ(compiler->seenSwitches, 0x160u);
  EXPECT_EQ(ctx().lastResult.integer, 3);
  EXPECT_EQ(runSourceFile(*engine, "a.tps"), -1);
  EXPECT_STREQ(ctx().message, "error: line 1: nothing here");

  // eval: a string is evaluated, anything else comes back unchanged, nothing gives undefined.
  const ScriptValue eval = global("eval");
  // As in the calls below, the argument array leads with the integer 1 and carries the real
  // argument in its second entry.
  const ScriptValue source[2] = {ScriptValue::fromInteger(1), str(ctx(), u"1+2")};
  ASSERT_EQ(callFunctionValue(ctx(), nullptr, eval, 2, source), 1) << ctx().message;
  EXPECT_EQ(ctx().lastResult.integer, 3);
  const ScriptValue other[2] = {ScriptValue::fromInteger(1), ScriptValue::fromDouble(2.5)};
  ASSERT_EQ(callFunctionValue(ctx(), nullptr, eval, 2, other), 1);
  EXPECT_EQ(ctx().lastResult.number, 2.5);
  ASSERT_EQ(callFunctionValue(ctx(), nullptr, eval, 0, nullptr), 1);
  EXPECT_EQ(ctx().lastResult.tag, kTagUndefined);
  // The compiler is installed without naming an engine, so it is cleared here to keep it out of
  // the other tests.
  setScriptCompiler(nullptr);
}

TEST_F(FrontDoor, CallsByValueAndByName) {
  ImageAssembler a;
  a.function("twice");  // returns this-independent 2 * first argument
  a.opB(kOpLoadArg, 2).op(kOpPush2).op(kOpMul).op(kOpReturn);
  a.function("fails");
  a.op(kOpPop);
  ASSERT_EQ(run(a), 1);
  const ScriptValue args[2] = {ScriptValue::fromInteger(1), ScriptValue::fromInteger(21)};
  // twice reads the argument 21 with LoadArg 2 and returns 21 * 2 = 42.
  ASSERT_EQ(callGlobalFunction(ctx(), "twice", nullptr, 2, args), 1) << ctx().message;
  EXPECT_EQ(ctx().lastResult.integer, 42);
  EXPECT_EQ(callGlobalFunction(ctx(), "nothing", nullptr, 1, nullptr), 0);
  EXPECT_STREQ(ctx().message, "Warning: call a undefined function");
  // fails pops from an empty stack, which becomes a runtime error and a return value of 0.
  EXPECT_EQ(callGlobalFunction(ctx(), "fails", nullptr, 1, nullptr), 0);
  EXPECT_EQ(std::string(ctx().message).rfind("Runtime error: ", 0), 0u);

  // A method of a plain object found along its chain runs with the object as this.
  PropertyTable* object = newPropertyTable(ctx());
  setTableProperty(ctx(), object, internName(ctx(), "twice"), global("twice"));
  ASSERT_EQ(callMethodByName(ctx(), ScriptValue::fromTable(object), "twice", 2, args), 1);
  EXPECT_EQ(ctx().lastResult.integer, 42);
  EXPECT_EQ(callMethodByName(ctx(), ScriptValue::fromTable(object), "other", 1, nullptr), 0);
  EXPECT_STREQ(ctx().message, "Warning: unknown method \"other\"");
  // After the failed calls, the stack top is back where it started and no error frames are left.
  EXPECT_EQ(ctx().savedTop, ctx().initialTop());
  EXPECT_EQ(ctx().errorFrames, nullptr);
}

TEST_F(FrontDoor, RunProtectedReportsAnErrorOfItsOperation) {
  // An error raised inside the operation gives 0 and a "Runtime error: " message, and a normal
  // return gives 1.
  EXPECT_EQ(runProtected(*engine, [](Engine& e) { raiseError(*e.context, "no"); }), 0);
  EXPECT_STREQ(ctx().message, "Runtime error: no");
  EXPECT_EQ(runProtected(*engine, [](Engine&) {}), 1);
}

TEST_F(FrontDoor, ClassObjectsTakePropertiesIntoTheirPrototype) {
  HostClass* cls = defineHostClass(ctx());
  cls->property = noProperties;
  bindClassObject(ctx(), "Thing", cls);
  ScriptValue instance;
  newHostObject(ctx(), instance, cls, engine.get());
  ctx().globals[static_cast<std::size_t>(internName(ctx(), "instance"))] = instance;
  ImageAssembler a;
  a.function(".main");
  // The size written on the class object Thing is read back through the instance. Thing's own
  // property table stays null, so the value went into the prototype instead.
  a.op(kOpPush3).opN(kOpLoadGlobal, "Thing").opN(kOpSetProperty, "size");
  a.opN(kOpLoadGlobal, "instance").opN(kOpGetProperty, "size");
  ASSERT_EQ(run(a), 1) << ctx().message;
  EXPECT_EQ(ctx().lastResult.integer, 3);
  EXPECT_EQ(global("Thing").host->properties, nullptr);
}

TEST_F(FrontDoor, ProtoOfAStringIsItsPerValueTable) {
  const ScriptValue s = str(ctx(), u"abc");
  ScriptValue proto;
  // A string's __proto__ is its own per-value table, and that table links on to the string class
  // prototype.
  ASSERT_TRUE(getValueProperty(ctx(), s, kAtomProto, proto, nullptr, 0));
  ASSERT_EQ(proto.tag, kTagObject);
  EXPECT_EQ(proto.table, s.string->properties);
  ScriptValue link;
  ASSERT_TRUE(getTableProperty(ctx(), proto.table, kAtomProto, link));
  ASSERT_EQ(link.tag, kTagObject);
  EXPECT_EQ(link.table, ctx().classTable[kTagString]->prototype);
  // A name that nowhere exists is not stored on a plain object.
  PropertyTable* object = newPropertyTable(ctx());
  // Setting a name that exists nowhere returns false and creates no slot.
  EXPECT_FALSE(setValueProperty(ctx(), ScriptValue::fromTable(object), internName(ctx(), "q"),
                                ScriptValue::fromInteger(1), nullptr, 0));
  EXPECT_EQ(findPropertySlot(object, internName(ctx(), "q")), nullptr);
}

TEST_F(FrontDoor, StandInClassesAnswerToStringWithTheirName) {
  // Each of these globals is a host object whose string conversion gives back its own name.
  for (const char* name : {"Date", "Math", "Object", "Window", "Application", "ActiveXObject"}) {
    ASSERT_EQ(global(name).tag, kTagHostObject) << name;
    EXPECT_EQ(text_of(toStringValue(ctx(), global(name))), name);
  }
  EXPECT_EQ(global("NaN").tag, kTagNaN);
  EXPECT_EQ(text_of(toStringValue(ctx(), ScriptValue::fromInteger(12))), "12");
}

TEST_F(FrontDoor, TraceWritesArgumentsAsOneLine) {
  const ScriptValue args[3] = {ScriptValue::fromInteger(2), str(ctx(), u"a"),
                               ScriptValue::fromInteger(1)};
  // The leading 2 is not written. The two values after it are joined with no separator into "a1".
  writeTrace(ctx(), args);
  ASSERT_EQ(trace->lines.size(), 1u);
  EXPECT_EQ(trace->lines[0], "a1");

  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("script_trace_" + std::to_string(::getpid()));
  // The process id keeps the file name apart from other test processes running at the same time.
  SetTraceFile(std::fopen(path.c_str(), "wb"));
  writeTrace(ctx(), args);
  writeTraceW(ctx(), u"caf\u00e9");
  CloseTraceFile();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  char buffer[32] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
  std::fclose(f);
  // Each trace line ends with CR LF, and é is written as the single byte 0xE9 rather than as
  // UTF-8.
  EXPECT_EQ(std::string(buffer, n), "a1\r\ncaf\xe9\r\n");
  std::filesystem::remove(path);
  // Without a trace file nothing is written and nothing fails.
  writeTraceA(ctx(), "lost");
  // Closing the trace file turns tracing off.
  EXPECT_FALSE(traceIsOn());
}

}  // namespace
}  // namespace script::testing
