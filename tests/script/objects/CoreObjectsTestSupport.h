/*
 * Supplies a gtest fixture that builds one engine after installing the core objects and a memory
 * trace sink, plus helpers that wrap method calls, global calls, constructors and property access.
 * Each call helper builds an argument list whose first slot holds the count, followed by the
 * values, and reads the answer from ctx().lastResult. show turns any value into a short text, so
 * tests compare strings rather than tags and payloads. SetUp must run before any helper, because
 * ctx() dereferences the engine it creates; TearDown drops the engine before clearing the trace
 * sink.
 */
#pragma once
// A fixture with one engine whose core classes are registered, and helpers that call methods,
// globals and constructors through the front door and show results as short texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "../ScriptTestSupport.h"
#include "script/ArrayElements.h"
#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/Engine.h"
#include "script/Trace.h"
#include "script/objects/CoreObjects.h"

namespace script::testing {

class CoreObjectsTest : public ::testing::Test {
 protected:
  // The raw pointer is taken before ownership moves to setTraceSink, so tests can read
  // trace->lines later. The core objects are installed before the engine is created, and the URI
  // functions are registered on the new context last.
  void SetUp() override {
    auto sink = std::make_unique<MemoryTraceSink>();
    trace = sink.get();
    setTraceSink(std::move(sink));
    installCoreObjects();
    engine = createEngine();
    ASSERT_NE(engine, nullptr);
    registerUriFunctions(ctx());
  }
  // Undoes SetUp in reverse order: the engine is reset first, then the sink is cleared.
  void TearDown() override {
    engine.reset();
    setTraceSink(nullptr);
  }
  // Only valid between SetUp and TearDown; outside that span engine is null.
  EngineContext& ctx() { return *engine->context; }

  ScriptValue S(std::u16string_view t) { return str(ctx(), t); }
  static ScriptValue I(std::int64_t i) { return ScriptValue::fromInteger(i); }
  static ScriptValue D(double d) { return ScriptValue::fromDouble(d); }

  // The count goes in slot 0 ahead of the values: list({I(7), I(8)}) gives [2, 7, 8]. Callers
  // still pass the count again as a separate argument.
  static std::vector<ScriptValue> list(std::initializer_list<ScriptValue> args) {
    std::vector<ScriptValue> out{ScriptValue::fromInteger(static_cast<std::int64_t>(args.size()))};
    out.insert(out.end(), args.begin(), args.end());
    return out;
  }
  // Indexes the globals table by interned name and returns a reference, so assigning through it
  // defines or replaces that global.
  ScriptValue& global(const char* name) {
    return ctx().globals[static_cast<std::size_t>(internName(ctx(), name))];
  }
  // A method call by name; undefined (and a failure) when the call does not answer.
  ScriptValue call(const ScriptValue& receiver, const char* name,
                   std::initializer_list<ScriptValue> args = {}) {
    std::vector<ScriptValue> l = list(args);
    // A zero return means the call failed or the method is missing. The failure is recorded with
    // the engine's message and undefined is returned, so the test keeps running.
    if (callMethodByName(ctx(), receiver, name, static_cast<std::uint32_t>(args.size()),
                         l.data()) == 0) {
      ADD_FAILURE() << name << ": " << ctx().message;
      return ScriptValue();
    }
    // lastResult is shared by every call, so it is returned by value before a later call
    // overwrites it.
    return ctx().lastResult;
  }
  // Whether the receiver answers the method at all.
  bool answers(const ScriptValue& receiver, const char* name) {
    // Records no failure, so a test can expect a method to be absent.
    std::vector<ScriptValue> l = list({});
    return callMethodByName(ctx(), receiver, name, 0, l.data()) != 0;
  }
  ScriptValue callGlobal(const char* name, std::initializer_list<ScriptValue> args = {}) {
    std::vector<ScriptValue> l = list(args);
    // Unlike call, a failure here only fails an expectation, and lastResult is returned either
    // way.
    EXPECT_EQ(callGlobalFunction(ctx(), name, nullptr, static_cast<std::uint32_t>(args.size()),
                                 l.data()),
              1)
        << ctx().message;
    return ctx().lastResult;
  }
  ScriptValue construct(const char* className, std::vector<ScriptValue> l) {
    HostClass* cls = global(className).host->cls;
    ScriptValue out;
    // The construct hook runs inside runProtected, so an error it raises fails the expectation
    // with the message instead of leaving the test; out then keeps its default value.
    EXPECT_TRUE(runProtected(ctx(), [&] { cls->construct(ctx(), *cls, l.data(), out); }))
        << ctx().message;
    return out;
  }
  ScriptValue construct(const char* className, std::initializer_list<ScriptValue> args = {}) {
    return construct(className, list(args));
  }
  // An array literal: Array constructed with the negated element count.
  ScriptValue literal(std::initializer_list<ScriptValue> items) {
    std::vector<ScriptValue> l = list(items);
    // A negated count in slot 0 makes the rest of the list element values. For example,
    // literal({I(3)}) sends [-1, 3] and gives 1:[3], whereas construct("Array", {I(3)}) sends [1,
    // 3] and gives 3:[_,_,_].
    l[0].integer = -l[0].integer;
    return construct("Array", l);
  }
  ScriptValue prop(const ScriptValue& value, const char* name) {
    ScriptValue out;
    getValueProperty(ctx(), value, internName(ctx(), name), out, nullptr, 0);
    return out;
  }
  bool setProp(const ScriptValue& value, const char* name, const ScriptValue& newValue) {
    // Passes back setValueProperty's own answer. The array tests see true even when a negative
    // length is refused and the array is left as it was.
    return setValueProperty(ctx(), value, internName(ctx(), name), newValue, nullptr, 0);
  }

  // A short text of a value: integers plain, doubles with a "d", strings quoted, arrays as
  // length:[elements] with "_" for a missing element.
  std::string show(const ScriptValue& v) {
    // %.17g of any double plus the suffix fits well within 64 bytes.
    char buffer[64];
    switch (v.tag) {
      case kTagUndefined: return "undefined";
      case kTagNull: return "null";
      case kTagNaN: return "NaN";
      case kTagBoolean: return v.word != 0 ? "true" : "false";
      case kTagInteger: return std::to_string(v.integer);
      case kTagDouble:
        // Seventeen significant digits tell doubles apart. The d suffix keeps D(3) ("3d") apart
        // from I(3) ("3"), and D(2.5) shows as 2.5d.
        std::snprintf(buffer, sizeof buffer, "%.17gd", v.number);
        return buffer;
      case kTagString: return "\"" + text(v) + "\"";
      case kTagArray: {
        std::string out = std::to_string(v.array->length) + ":[";
        // At most 40 elements are walked, so a length of 4e9 still shows quickly; the length
        // itself is printed in full.
        for (std::int64_t i = 0; i < v.array->length && i < 40; ++i) {
          if (i > 0) out += ",";
          const ScriptValue* e = findArrayElement(*v.array, i);
          // A missing element comes back as null and shows as "_": setting the length of [1] to 5
          // gives 5:[1,_,_,_,_].
          out += e != nullptr ? show(*e) : "_";
        }
        return out + "]";
      }
      case kTagHostObject: return "<host>";
      // Any other tag shows its number, so an unexpected tag cannot match an expected text.
      default: return "<tag " + std::to_string(v.tag) + ">";
    }
  }

  std::unique_ptr<Engine> engine;
  // Points into the sink that setTraceSink owns, so it is only usable between SetUp and TearDown.
  MemoryTraceSink* trace = nullptr;
};

}  // namespace script::testing
