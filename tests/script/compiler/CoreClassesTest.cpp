// Object, Function and Boolean, through scripts and through their slots.
#include "GeneratorSupport.h"

namespace script::compiler::testing {
namespace {

using CoreClasses = ScriptRun;

// A script and the text that `run` is expected to give for it.
struct CoreCase {
  const char* source;
  const char* result;
};

TEST_F(CoreClasses, AnswerAsScriptsExpect) {
  // `new Function` joins its string arguments into a function. A non-string argument, an
  // unterminated body, or a comment swallowing the closing brace all give null instead of raising.
  // `Object(o)` returns `o` itself, while `Object(null)` and `new Object(undefined)` give a fresh
  // object. `Object.toSource()` works, but a plain object's `toSource` is undefined.
  const CoreCase cases[] = {
      {"new Function('return 1')()", "1"},
      {"new Function('a', 'b', 'return a + b')(2, 3)", "5"},
      {"new Function()() === undefined", "true"},
      {"new Function('a', 5, 'return a') == null", "true"},
      {"new Function('return 1 // the brace ends in here') == null", "true"},
      {"new Function('return (') == null", "true"},
      {"typeof Function('x')", "undefined"},
      {"typeof Object(null) + typeof new Object(undefined)", "objectobject"},
      {"var o = {}; new Object(o) === o", "true"},
      {"var o = {}; Object(o) === o", "true"},
      {"Object.toSource()", "new Object()"},
      {"typeof ({}).toSource()", "undefined"},
      {"Object.toString() + Boolean.toString()", "[type Function][type Function]"},
      {"Function.toString()", "[object Function]"},
      {"function g() {} g.toString()", "[object Function]"},
      {"({}).toString()", "[object Object]"},
      {"var o = {}; o.valueOf() === o", "true"},
      {"Object.valueOf() === Object && Function.valueOf() === Function", "true"},
      {"true.toString() + false.toString()", "truefalse"},
      {"Boolean('') + ',' + Boolean('x') + ',' + Boolean()", "false,true,false"},
      {"typeof new Boolean(1) + new Boolean(1)", "booleantrue"},
      {"Boolean.valueOf() === Boolean", "true"},
  };
  for (const CoreCase& c : cases) EXPECT_EQ(run(c.source), c.result) << c.source;
}

TEST_F(CoreClasses, EachNewFunctionIsTheNextAnonymousGlobal) {
  // Each `new Function` is stored as a global named `@F_` plus a running count, starting at 0. The
  // functions stay callable through `f` and `g`.
  EXPECT_EQ(run("var f = new Function('return 10'); var g = new Function('return 20'); 1"), "1");
  EXPECT_EQ(global("@F_0").tag, kTagFunction);
  EXPECT_EQ(global("@F_1").tag, kTagFunction);
  EXPECT_EQ(run("f() + g()"), "30");
}

TEST_F(CoreClasses, ObjectCalledWithTwoArgumentsConvertsTheFirst) {
  // With two arguments, the first is still converted, and null fails with the conversion error.
  EXPECT_EQ(run("Object(null, 1)"), "failed: Runtime error: Can't convert to object");
}

// `functionSourceText` reads a value array whose first element is the argument count. The last
// string becomes the body, and the earlier ones become parameters joined by ", ". A non-string
// parameter leaves an empty gap, as in "a, ".
TEST(FunctionSource, IsBuiltFromTheStringArguments) {
  EngineContext ctx;
  auto list = [&](std::initializer_list<const char16_t*> texts) {
    std::vector<ScriptValue> values{ScriptValue::fromInteger(static_cast<std::int64_t>(texts.size()))};
    for (const char16_t* t : texts) {
      // A `nullptr` entry becomes the integer 5, giving a non-string argument.
      values.push_back(t != nullptr ? stringValueFromWide(ctx, t) : ScriptValue::fromInteger(5));
    }
    return values;
  };
  EXPECT_EQ(core::functionSourceText(list({}).data()), "function () {}");
  EXPECT_EQ(core::functionSourceText(list({u"return 1"}).data()), "function () {return 1}");
  EXPECT_EQ(core::functionSourceText(list({u"a", u"b", u"return a"}).data()),
            "function (a, b) {return a}");
  EXPECT_EQ(core::functionSourceText(list({u"a", nullptr, u"return a"}).data()),
            "function (a, ) {return a}");
}

}  // namespace
}  // namespace script::compiler::testing

namespace script::compiler::testing {
namespace {

// The context here comes from `createVm` rather than `createEngine`. The compiler and core classes
// are installed first so that building a function from text works. The constructor runs under
// `runProtected`, and the new function, when called, leaves 7 in `lastResult`.
TEST(FunctionConstructor, WorksOnAContextMadeWithoutTheFrontDoor) {
  installScriptCompiler();
  core::installCoreClasses();
  std::unique_ptr<EngineContext> ctx = createVm(kDefaultStackSize, 0, 0);
  ASSERT_NE(ctx, nullptr);
  const ScriptValue arguments[] = {ScriptValue::fromInteger(1),
                                   stringValueFromWide(*ctx, u"return 7")};
  ScriptValue out;
  HostClass& cls = *ctx->classTable[kTagFunction];
  ASSERT_TRUE(runProtected(*ctx, [&] { core::constructFunction(*ctx, cls, arguments, out); }));
  ASSERT_EQ(out.tag, kTagFunction);
  // A return of 1 means the call succeeded. Otherwise the context's message explains the failure.
  ASSERT_EQ(callFunctionValue(*ctx, nullptr, out, 1, nullptr), 1) << ctx->message;
  EXPECT_EQ(ctx->lastResult.integer, 7);
}

}  // namespace
}  // namespace script::compiler::testing
