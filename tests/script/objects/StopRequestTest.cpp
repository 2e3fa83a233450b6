// The host's stop request ends a run wherever it is: every loop, written in every way and run by
// every dispatch of the interpreter, every native walk over a script's data, and nothing (a
// catch block, a callback, a native function) swallows it: no statement after it runs and the
// run fails "script stopped".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "script/ArrayElements.h"
#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/Conversions.h"
#include "script/Engine.h"
#include "script/EngineContext.h"
#include "script/PropertyTable.h"
#include "script/ScriptStrings.h"
#include "script/Trace.h"
#include "script/compiler/Compiler.h"
#include "script/core/CoreClasses.h"
#include "script/objects/CoreObjects.h"
#include "../ScriptTestSupport.h"

namespace script::testing {
namespace {

constexpr const char* kStopped = "failed: Runtime error: script stopped";

// An engine with every core class and a stop flag of its own. The global loopStarts() tells the
// asking thread that the code under test begins; the global raiseStop() raises the flag at
// once, from the script's own thread.
class StopRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    compiler::installScriptCompiler();
    core::installCoreClasses();
    installCoreObjects();
    setTraceSink(std::make_unique<MemoryTraceSink>());
    EngineOptions options;
    options.flags &= ~kOptionWarnUndefined;
    engine = createEngine(&options);
    ASSERT_NE(engine, nullptr);
    ctx().stopRequest = &stop;
    bindFunction("loopStarts", [](EngineContext&, HostClass&, void* data, ScriptValue& out,
                                  ArgumentList) {
      static_cast<StopRequest*>(data)->tellStarted();
      out = ScriptValue();
    });
    bindFunction("raiseStop", [](EngineContext&, HostClass&, void* data, ScriptValue& out,
                                 ArgumentList) {
      static_cast<StopRequest*>(data)->stop = true;
      out = ScriptValue();
    });
  }
  void TearDown() override {
    engine.reset();
    setTraceSink(nullptr);
  }
  EngineContext& ctx() { return *engine->context; }
  ScriptValue& global(const char* name) {
    return ctx().globals[static_cast<std::size_t>(internName(ctx(), name))];
  }
  void bindFunction(const char* name, CallOperation call) {
    HostClass* cls = defineHostClass(ctx());
    cls->call = call;
    newHostObject(ctx(), global(name), cls, this);
  }

  // The run's result as text, or "failed: " and the message.
  std::string run(const std::string& source) {
    if (evalSource(*engine, source.c_str()) != 1) return std::string("failed: ") + ctx().message;
    std::string out;
    runProtected(ctx(), [&] { out = stringValueToAnsi(toStringValue(ctx(), ctx().lastResult)); });
    return out;
  }

  // Runs the source with the stop raised from another thread a few milliseconds after the
  // source calls loopStarts(). A run that has not ended 20 s after the stop is a loop that never
  // reads it: the test program ends there, naming the source, rather than hang.
  std::string runStoppedAfterStart(const std::string& source) {
    return runStoppedAfterStart(source, std::chrono::milliseconds(5));
  }
  std::string runStoppedAfterStart(const std::string& source, std::chrono::milliseconds delay) {
    stop = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      started_ = ended_ = false;
    }
    std::thread asker([this, &source, delay] {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return started_ || ended_; });
      if (ended_) return;
      lock.unlock();
      std::this_thread::sleep_for(delay);
      stop = true;
      stoppedAt_ = std::chrono::steady_clock::now();
      lock.lock();
      if (!wake_.wait_for(lock, std::chrono::seconds(20), [this] { return ended_; })) {
        std::fprintf(stderr, "still running 20 s after the stop: %s\n", source.c_str());
        std::_Exit(3);
      }
    });
    const std::string result = run(source);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      endedAt_ = std::chrono::steady_clock::now();
    }
    wake_.notify_all();
    asker.join();
    stop = false;
    return result;
  }

  // How long the last runStoppedAfterStart went on after the stop (0 when it ended before).
  std::chrono::duration<double> ranAfterStop() const {
    return stoppedAt_ > endedAt_ ? std::chrono::duration<double>(0) : endedAt_ - stoppedAt_;
  }

  std::unique_ptr<Engine> engine;
  std::atomic<bool> stop{false};

 public:
  // What the host functions of a test did with the values they converted.
  std::vector<std::string> hostWrites;

 private:
  void tellStarted() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      started_ = true;
    }
    wake_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool started_ = false;
  bool ended_ = false;
  std::chrono::steady_clock::time_point stoppedAt_;
  std::chrono::steady_clock::time_point endedAt_;
};

// Replaces every "$X" of text by the value of key X.
std::string fill(std::string text, const std::vector<std::pair<std::string, std::string>>& keys) {
  for (const auto& [key, value] : keys) {
    for (std::size_t at; (at = text.find("$" + key)) != std::string::npos;) {
      text.replace(at, key.size() + 1, value);
    }
  }
  return text;
}

// Every loop form, with and without `var`, with a literal, a variable, a property or a
// comparison for its condition (or none), counting in numbers (fused runs and loops' steps) or
// in strings (their instructions one by one), at the top level, in a function and through eval,
// with and without a step limit. $S is the counter's start, $C the condition, $U the update.
struct LoopForm {
  const char* name;
  const char* text;
};
constexpr LoopForm kForLoops[] = {
    {"For", "for (var i = $S; $C; $U) {}"},
    {"ForWithBody", "var s = 0; for (var i = $S; $C; $U) { s = i; }"},
    {"ForWithoutVar", "var i; for (i = $S; $C; $U) {}"},
    {"ForTwoVars", "for (var i = $S, j = 0; $C; $U) {}"},
    {"ForUpdateInBody", "for (var i = $S; $C;) { $U; }"},
    {"LabelledContinue",
     "outer: for (var i = $S; $C; $U) { for (var j = 0; j < 3; j++) { if (j == 1) continue outer; } }"},
    {"TryCatch", "for (var i = $S; $C; $U) { try { throw i; } catch (e) { continue; } }"},
};
constexpr LoopForm kOtherLoops[] = {
    {"While", "var i = $S; while ($C) { i = i + 1; }"},
    {"DoWhile", "var i = $S; do { i = i + 1; } while ($C);"},
    {"ForInInWhile", "var o = {a: 1, b: 2}; var i = $S; while ($C) { for (var k in o) { i = i + 1; } }"},
};

struct LoopCase {
  std::string name;
  std::string source;
  bool stepLimit;
};
void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

std::vector<LoopCase> loopCases() {
  const std::pair<const char*, const char*> conditions[] = {
      {"Missing", ""}, {"Literal", "true"}, {"Variable", "c"}, {"Property", "a.length > 0"},
      {"Comparison", "i != -1"}};
  const std::pair<const char*, const char*> counters[] = {{"Numbers", "0"}, {"Strings", "''"}};
  std::vector<std::pair<std::string, std::string>> loops;
  for (const auto& [condition, text] : conditions) {
    for (const LoopForm& form : kForLoops) {
      loops.emplace_back(std::string(form.name) + condition, fill(form.text, {{"C", text}, {"U", "i++"}}));
      if (std::string(form.name) == "For") {
        loops.emplace_back(std::string(form.name) + condition + "Sum",
                           fill(form.text, {{"C", text}, {"U", "i = i + 1"}}));
      }
    }
    if (*text == '\0') continue;
    for (const LoopForm& form : kOtherLoops) {
      loops.emplace_back(std::string(form.name) + condition, fill(form.text, {{"C", text}}));
    }
  }
  std::vector<LoopCase> cases;
  for (const auto& [loopName, loop] : loops) {
    for (const auto& [counter, start] : counters) {
      const std::string body =
          "var c = true; var a = new Array(3); loopStarts(); " + fill(loop, {{"S", start}});
      const std::pair<std::string, std::string> scopes[] = {
          {"AtTop", body + " after = 1;"},
          {"InFunction", "function f() { " + body + " } f(); after = 1;"},
          {"ThroughEval", "eval(\"" + body + "\"); after = 1;"}};
      for (const auto& [scope, source] : scopes) {
        for (const bool limit : {false, true}) {
          cases.push_back({loopName + counter + scope + (limit ? "StepLimit" : ""), source, limit});
        }
      }
    }
  }
  return cases;
}

class EveryLoop : public StopRequest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(EveryLoop, EndsAtTheStop) {
  if (GetParam().stepLimit) ctx().stepLimit = std::uint64_t{1} << 50;
  EXPECT_EQ(runStoppedAfterStart(GetParam().source), kStopped) << GetParam().source;
  EXPECT_EQ(global("after").tag, kTagUndefined) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(Stop, EveryLoop, ::testing::ValuesIn(loopCases()),
                         [](const auto& info) { return info.param.name; });

// Calls (recursion, calls in every round) and runs that a native starts (a comparison of a
// sort, a conversion, eval) are stopped as loops are, and the stop goes on through every native
// and catch block that stands between: the statement after them never runs.
TEST_F(StopRequest, NothingSwallowsTheStop) {
  const char* sources[] = {
      "function f(n) { return n > 0 ? f(n - 1) + 1 : 0; } loopStarts(); while (true) f(40);",
      "function f() { return g(); } function g() { for (var i = 0; i < 5; i++) {} return 1; } "
      "loopStarts(); for (var k = 0; ; k++) f();",
      // A sort whose comparison loops, and one whose comparison does not.
      "var a = new Array(); for (var i = 0; i < 200000; i++) a[i] = (i * 7919) % 200000; "
      "function c(x, y) { for (var k = 0; k < 3; k++) {} return x - y; } loopStarts(); a.sort(c); "
      "after = a[0] + ',' + a[1] + ',' + a[2];",
      "var a = new Array(); for (var i = 0; i < 200000; i++) a[i] = (i * 7919) % 200000; "
      "function c(x, y) { return x - y; } loopStarts(); a.sort(c); after = a[0];",
      "function f() { while (true) {} } loopStarts(); var r = eval('f()'); after = r;",
      "loopStarts(); eval('while (true) {}'); after = 1;",
      "var o = {}; o.toString = function () { while (true) {} }; loopStarts(); var s = '' + o; "
      "after = s;",
      "var o = {}; o.toString = function () { while (true) {} }; loopStarts(); "
      "var s = [o, o].join('-'); after = s;",
      "var o = {}; o.valueOf = function () { while (true) {} }; loopStarts(); var n = o * 2; "
      "after = n;",
      "try { loopStarts(); while (true) {} } catch (e) { after = e; }",
      "function f() { try { while (true) {} } catch (e) { return 'caught'; } } loopStarts(); "
      "after = f();",
      "for (;;) { try { loopStarts(); while (true) {} } catch (e) { after = e; } }",
  };
  for (const char* source : sources) {
    global("after") = ScriptValue();
    EXPECT_EQ(runStoppedAfterStart(source), kStopped) << source;
    EXPECT_EQ(global("after").tag, kTagUndefined) << source;
  }
}

// A host function converting its arguments, then acting on the texts: the runner's trace, and
// a host function that keeps them as text, as a number or as a primitive value (as the viewer's
// profile, title, status bar, tray and controls take theirs). A stop inside the script's
// toString or valueOf that a conversion runs ends the host function with nothing done and the
// run fails "script stopped"; unstopped, the host gets the script's value.
template <class Convert>
void keepConverted(EngineContext& ctx, void* data, ArgumentList arguments, Convert convert) {
  std::string texts;
  for (std::int64_t i = 1; i <= arguments[0].integer; ++i) {
    texts += stringValueToAnsi(convert(ctx, arguments[i]));
  }
  static_cast<StopRequest*>(data)->hostWrites.push_back(texts);
}

TEST_F(StopRequest, AStopInAHostConversionEndsTheHostCallWithNothingDone) {
  // A new trace sink; what it is given.
  const auto traceAnew = [] {
    auto sink = std::make_unique<MemoryTraceSink>();
    const std::vector<std::string>& lines = sink->lines;
    setTraceSink(std::move(sink));
    return &lines;
  };
  bindFunction("trace", [](EngineContext& ctx, HostClass&, void*, ScriptValue& out,
                           ArgumentList arguments) {
    writeTrace(ctx, arguments);
    out = ScriptValue();
  });
  bindFunction("keepText", [](EngineContext& ctx, HostClass&, void* data, ScriptValue& out,
                              ArgumentList arguments) {
    keepConverted(ctx, data, arguments, toStringValue);
    out = ScriptValue();
  });
  bindFunction("keepNumber", [](EngineContext& ctx, HostClass&, void* data, ScriptValue& out,
                                ArgumentList arguments) {
    keepConverted(ctx, data, arguments, [](EngineContext& c, const ScriptValue& v) {
      return toStringValue(c, toNumberValue(c, v));
    });
    out = ScriptValue();
  });
  bindFunction("keepPrimitive", [](EngineContext& ctx, HostClass&, void* data, ScriptValue& out,
                                   ArgumentList arguments) {
    keepConverted(ctx, data, arguments, [](EngineContext& c, const ScriptValue& v) {
      return toStringValue(c, toPrimitiveValue(c, v, kHintString));
    });
    out = ScriptValue();
  });
  // The conversions loop `rounds` times (about a second at 10^8), then answer.
  const std::string objects =
      "function spin() { loopStarts(); for (var i = 0; i < rounds; i++) {} } "
      "var o = {}; o.toString = function () { spin(); return 'v'; }; "
      "var n = {}; n.valueOf = function () { spin(); return 7; }; "
      "var p = {}; p.toString = function () { return {}; }; p.valueOf = n.valueOf; ";
  const struct {
    const char* call;
    const char* traced;  // unstopped
    const char* kept;    // unstopped
  } rows[] = {
      {"trace('profile value: ', o)", "profile value: v", nullptr},
      {"trace(1, [1, [o]], 2)", "11,v2", nullptr},
      {"keepText('a', o)", nullptr, "av"},
      {"keepText([o, 'b'])", nullptr, "v,b"},
      {"keepNumber(n)", nullptr, "7"},
      {"keepNumber(o)", nullptr, "NaN"},
      {"keepPrimitive(o)", nullptr, "v"},
      {"keepPrimitive(p)", nullptr, "7"},
  };
  using Lines = std::vector<std::string>;
  for (const auto& [call, tracedText, keptText] : rows) {
    const Lines* traced = traceAnew();
    hostWrites.clear();
    ASSERT_EQ(run("rounds = 10; " + objects + call + "; 'ran'"), "ran") << call;
    EXPECT_EQ(*traced, tracedText != nullptr ? Lines{tracedText} : Lines{}) << call;
    EXPECT_EQ(hostWrites, keptText != nullptr ? Lines{keptText} : Lines{}) << call;

    traced = traceAnew();
    hostWrites.clear();
    global("after") = ScriptValue();
    const std::string stopped = "rounds = 1000000000; " + objects + call + "; after = 1;";
    EXPECT_EQ(runStoppedAfterStart(stopped), kStopped) << call;
    EXPECT_EQ(global("after").tag, kTagUndefined) << call;
    EXPECT_EQ(*traced, Lines{}) << call;
    EXPECT_EQ(hostWrites, Lines{}) << call;
  }
}

// A stop asked by the script's own thread in the middle of a native's work: the native goes no
// further (no more comparisons, conversions or elements) and no statement after it runs.
TEST_F(StopRequest, ANativeGoesNoFurtherThanTheStop) {
  const struct {
    const char* source;
    std::int64_t calls;  // of the script's callback, the one that raised the stop included
  } rows[] = {
      {"var calls = 0; function c(x, y) { if (++calls == 10) raiseStop(); return x - y; } "
       "var a = new Array(9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 19, 18, 17, 16, 15, 14); a.sort(c); "
       "after = a.join();",
       10},
      {"var calls = 0; var o = {}; o.toString = function () { if (++calls == 3) raiseStop(); "
       "return 'o'; }; var s = [o, o, o, o, o, o].join('-'); after = s;",
       3},
      {"var calls = 0; var o = {}; o.toString = function () { if (++calls == 3) raiseStop(); "
       "return 'o'; }; var a = new Array(o, o, o, o, o, o); a.sort(); after = a;",
       3},
  };
  for (const auto& [source, calls] : rows) {
    global("after") = ScriptValue();
    EXPECT_EQ(run(source), kStopped) << source;
    EXPECT_EQ(global("after").tag, kTagUndefined) << source;
    const ScriptValue made = global("calls");
    EXPECT_EQ(made.tag == kTagInteger ? made.integer : -1, calls) << source;
    stop = false;
  }
}

// Native work over a script's data reads the stop as it goes: asked before the call, each walk
// fails "script stopped" and an array it would rebuild keeps its elements; with the flag down the
// same call answers.
TEST_F(StopRequest, EveryNativeWalkReadsTheStop) {
  ASSERT_EQ(run("big = new Array(); for (var i = 0; i < 5000; i++) big[i] = 'x' + i; "
                "text = big.join(); comma = ','; dash = '-'; numbers = /[0-9]+/g; commas = /,/; o = {}; "
                "for (var i = 0; i < 5000; i++) o['p' + i] = i; 'made'"),
            "made");
  const struct {
    const char* receiver;
    const char* method;
    std::vector<const char*> arguments;  // globals
  } calls[] = {
      {"big", "join", {}},          {"big", "toString", {}},         {"big", "sort", {}},
      {"big", "concat", {"big"}},   {"big", "slice", {}},
      {"big", "reverse", {}},       {"big", "splice", {"comma"}},    {"big", "unshift", {"dash"}},
      {"text", "split", {"comma"}}, {"text", "split", {"commas"}},   {"text", "match", {"numbers"}},
      {"text", "replace", {"numbers", "dash"}},                      {"text", "search", {"numbers"}},
      {"numbers", "exec", {"text"}}, {"numbers", "test", {"text"}},
  };
  for (const auto& [receiver, method, names] : calls) {
    const std::string call = std::string(receiver) + "." + method;
    std::vector<ScriptValue> arguments{ScriptValue::fromInteger(static_cast<std::int64_t>(names.size()))};
    for (const char* name : names) arguments.push_back(global(name));
    const auto count = static_cast<std::uint32_t>(names.size());
    stop = true;
    EXPECT_EQ(callMethodByName(ctx(), global(receiver), method, count, arguments.data()), 0) << call;
    EXPECT_STREQ(ctx().message, "Runtime error: script stopped") << call;
    stop = false;
    EXPECT_EQ(run("big.length + ' ' + big[0] + ' ' + big[4999]"), "5000 x0 x4999") << call;
    EXPECT_EQ(callMethodByName(ctx(), global(receiver), method, count, arguments.data()), 1)
        << call << ": " << ctx().message;
    ASSERT_EQ(run("big = new Array(); for (var i = 0; i < 5000; i++) big[i] = 'x' + i; "
                  "numbers.lastIndex = 0; 'again'"),
              "again");
  }
  // The enumeration of a large object: the names' index is not half built.
  stop = true;
  EXPECT_EQ(raised(ctx(), [&] { getNthPropertyName(ctx(), global("o").table, 0); }),
            "Runtime error: script stopped");
  stop = false;
  EXPECT_EQ(run("var n = 0; for (var k in o) n++; n + ' ' + o['p4999']"), "5000 4999");
}

// Every native whose work grows with its input reads the stop as it goes: each call below runs
// for a long time over big inputs (seconds of work unstopped, far more under a sanitizer), the
// stop is raised from another thread once it runs, and the call ends with "script stopped"
// promptly, the statement after it never running; over a small input the same call answers as
// it always did. $N is the input's size; big(n, c) repeats c to n units. (A search by text is
// too quick over any input a test can hold: StringRules tests it reads the stop as it goes.)
struct BigNativeCall {
  const char* name;
  const char* input;  // makes the globals the call reads
  const char* call;   // sets r
  std::int64_t bigSize;
  std::int64_t smallSize;
  const char* smallAnswer;  // r as text after the call over the small input
};
constexpr BigNativeCall kBigNativeCalls[] = {
    {"SplitIntoUnits", "t = big($N, 'abcdefgh');", "r = t.split('').length;", 10 << 20, 10, "10"},
    {"SplitByUnit", "t = big($N, 'abcdefgh');", "r = t.split('a').length;", 10 << 20, 17, "4"},
    {"Concat", "t = big($N, 'abcdefgh');", "r = t.concat(t, t, t, t).length;", 10 << 20, 3, "15"},
    {"ToUpperCase", "t = big($N, 'abcdefgh');", "r = t.toUpperCase().substring(0, 9);",
     32 << 20, 9, "ABCDEFGHA"},
    {"ReplaceByText", "t = big($N, 'abcdefgh');", "r = t.replace('h', 'xy').length;", 32 << 20,
     9, "10"},
    {"Escape", "t = big($N, 'a b&c');", "r = escape(t).substring(0, 11);", 10 << 20, 6,
     "a%20b%26ca"},
    {"Unescape", "t = big($N, '%20%u0041');", "r = unescape(t).length;", 10 << 20, 9, "2"},
    {"EncodeURIComponent", "t = big($N, 'a b&c');",
     "r = encodeURIComponent(t).substring(0, 11);", 10 << 20, 6, "a%20b%26ca"},
    {"ParseFloat", "t = big($N, '1');", "r = parseFloat(t);", 32 << 20, 5, "11111"},
    {"ParseInt", "t = big($N, '1');", "r = parseInt(t);", 32 << 20, 5, "11111"},
    {"Eval", "t = big($N, 'x=x+1;');", "x = 0; eval(t); r = x;", 3 << 20, 60, "10"},
    {"NewFunction", "t = big($N, 'x=x+1;');", "f = new Function(t); x = 0; f(); r = x;", 3 << 20,
     60, "10"},
    {"NewRegExp", "t = big($N, 'a');", "r = new RegExp(t).exec(t + 'b').length;", 2 << 20, 50,
     "1"},
    {"ExactMatcherExecLoop", "t = big($N, 'a'); re = /(a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+)+b/g;",
     "var n = 0; while (re.exec(t)) n++; r = n;", 1 << 20, 20, "0"},
    {"DeleteRenumbers", "a = []; for (var i = 0; i < $N; i++) a[i] = i;",
     "delete a[0]; r = a.length + ':' + a[0] + ':' + a[a.length - 1];", 4000000, 5, "4:1:4"},
    {"Shift", "a = []; for (var i = 0; i < $N; i++) a[i] = i;",
     "r = a.shift() + ':' + a.length + ':' + a[0];", 4000000, 5, "0:4:1"},
    {"Truncate", "a = []; for (var i = 0; i < $N; i++) a[i] = i;",
     "a.length = 1; r = a.length + ':' + a[0] + ':' + a[1];", 4000000, 5, "1:0:undefined"},
    {"HtmlWrapper", "t = big($N, 'abcdefgh');", "r = t.bold().length;", 32 << 20, 3, "10"},
    {"Splice", "a = []; for (var i = 0; i < $N; i++) a[i] = i;",
     "r = a.splice(1, 1) + ':' + a.length + ':' + a[1];", 2000000, 5, "1:4:2"},
    {"Sort", "a = []; for (var i = 0; i < $N; i++) a[i] = i;",
     "a.sort(); r = a[0] + ':' + a[2] + ':' + a[a.length - 1];", 2000000, 12, "0:10:9"},
};

void PrintTo(const BigNativeCall& c, std::ostream* out) { *out << c.name; }

class BigNative : public StopRequest, public ::testing::WithParamInterface<BigNativeCall> {
 protected:
  void SetUp() override {
    StopRequest::SetUp();
    registerUriFunctions(ctx());  // the host's globals, which the viewer binds
  }
  std::string made(std::int64_t size) {
    return "function big(n, c) { var s = c; while (s.length < n) s = s + s; "
           "return s.substring(0, n); } " +
           fill(GetParam().input, {{"N", std::to_string(size)}}) + " 'made'";
  }
};

TEST_P(BigNative, EndsPromptlyAtTheStop) {
  const BigNativeCall& c = GetParam();
  ASSERT_EQ(run(made(c.bigSize)), "made");
  global("r") = ScriptValue();
  const std::string source = std::string("loopStarts(); ") + c.call + " after = 1;";
  EXPECT_EQ(runStoppedAfterStart(source, std::chrono::milliseconds(20)), kStopped);
  EXPECT_EQ(global("r").tag, kTagUndefined) << "the call ended before the stop";
  EXPECT_EQ(global("after").tag, kTagUndefined);
  EXPECT_LT(ranAfterStop().count(), 3.0);
}

TEST_P(BigNative, AnswersOverASmallInput) {
  const BigNativeCall& c = GetParam();
  ASSERT_EQ(run(made(c.smallSize)), "made");
  EXPECT_EQ(run(std::string(c.call) + " r"), c.smallAnswer);
}

// A compile of a big source stopped late, with its tree and most of its code made, lets go of
// its work at once: the run fails "script stopped" and nothing of the source or after it runs.
// The stop comes after 60% of the time the whole compile is expected to take (four times that of
// a quarter of the source, compiled first unstopped). Under a sanitizer the sources are a
// quarter as long, to keep the time and memory of the test in bounds.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::int64_t kLateSourceScale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::int64_t kLateSourceScale = 4;
#else
constexpr std::int64_t kLateSourceScale = 1;
#endif
#else
constexpr std::int64_t kLateSourceScale = 1;
#endif

TEST_F(StopRequest, ABigCompileStoppedLateEndsPromptly) {
  const struct {
    std::int64_t size;
    const char* call;  // compiles t
  } compiles[] = {
      {(4 << 20) / kLateSourceScale, "eval(t);"},
      {(8 << 20) / kLateSourceScale, "f = new Function(t);"},
  };
  for (const auto& [size, call] : compiles) {
    const std::int64_t statements = size / 6;  // 'x=x+1;' each
    ASSERT_EQ(run("var s = 'x=x+1;'; while (s.length < " + std::to_string(size) +
                  ") s = s + s; t = s.substring(0, " + std::to_string(statements * 6) +
                  "); quarter = t.substring(0, " + std::to_string(statements / 4 * 6) +
                  "); x = 0; f = undefined; 'made'"),
              "made");
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(run("new Function(quarter); 'compiled'"), "compiled");
    const std::chrono::duration<double> quarterTime = std::chrono::steady_clock::now() - begun;
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(quarterTime * 4 * 0.6);
    global("after") = ScriptValue();
    EXPECT_EQ(runStoppedAfterStart(std::string("loopStarts(); ") + call + " after = 1;", delay),
              kStopped)
        << call;
    EXPECT_EQ(run("x + ' ' + typeof f + ' ' + typeof after"), "0 undefined undefined") << call;
    EXPECT_LT(ranAfterStop().count(), 3.0) << call;
  }
}

// A delete renumbers every later element: the stop, raised while deletes follow one another,
// leaves each one done whole or not at all.
TEST_F(StopRequest, AStoppedDeleteLeavesNoHalfRenumberedArray) {
  for (const char* call : {"delete a[0];", "a.shift();"}) {
    ASSERT_EQ(run("a = []; for (var i = 0; i < 1000000; i++) a[i] = i; 'made'"), "made");
    EXPECT_EQ(runStoppedAfterStart(std::string("loopStarts(); for (var k = 0; k < 1000; k++) ") +
                                   call + " after = 1;", std::chrono::milliseconds(20)),
              kStopped)
        << call;
    // The first places hold a node of every chain; the last ones, the end of the direct index.
    EXPECT_EQ(run("var n = 1000000 - a.length, bad = 0; for (var i = 0; i < 1000; i++) { "
                  "if (a[i] !== i + n) bad++; if (a[a.length - 1 - i] !== 999999 - i) bad++; } "
                  "bad"),
              "0")
        << call;
  }
}

INSTANTIATE_TEST_SUITE_P(Stop, BigNative, ::testing::ValuesIn(kBigNativeCalls),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace script::testing
