// The memory of strings that scripts build by appending: what a kept string holds beyond its
// text, read from the heap's own blocks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "script/ArrayElements.h"
#include "script/Atoms.h"
#include "script/Engine.h"
#include "script/EngineContext.h"
#include "script/Heap.h"
#include "script/PropertyTable.h"
#include "script/compiler/Compiler.h"
#include "script/core/CoreClasses.h"
#include "script/objects/CoreObjects.h"
#include "script/objects/RegExpClass.h"

namespace script::testing {
namespace {

class StringMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    compiler::installScriptCompiler();
    core::installCoreClasses();
    installCoreObjects();
    EngineOptions options;
    options.flags &= ~kOptionWarnUndefined;
    engine_ = createEngine(&options);
    ASSERT_NE(engine_, nullptr);
  }
  EngineContext& ctx() { return *engine_->context; }
  bool run(const std::string& source) { return evalSource(*engine_, source.c_str()) == 1; }
  ScriptValue global(const char* name) { return ctx().globals[internName(ctx(), name)]; }

  // Whether the string's text block holds room beyond its text (rounded up to 8 bytes) that
  // would make a free block of its own.
  static bool hasRoom(const ScriptValue& s) {
    const std::size_t bytes = std::size_t{s.string->length} * sizeof(char16_t);
    return blockSize(s.string->text) >= exactBlockSizeFor(bytes) + kBlockHeaderSize + kMinBlockSize;
  }

 private:
  std::unique_ptr<Engine> engine_;
};

// Strings grown by appends and then kept in an element or a property hold no room after their
// text, whatever began them.
TEST_F(StringMemory, StoredStringsGiveBackTheRoomOfTheirAppends) {
  struct Row {
    const char* begin;
    const char* keep;  // keeps s as a[i], or as the property t of a[i]
    bool inObject;
  };
  const Row rows[] = {
      {"var s = '' + (i % 10); ", "a[i] = s;", false},
      {"var s = '7'; ", "a[i] = s;", false},
      {"var s = 'x' + i; ", "a.push(s);", false},
      {"var s = '' + (i % 10); ", "var o = {}; o.t = s; a[i] = o;", true},
      {"var s = '' + (i % 10); ", "var o = {}; o['t'] = s; a[i] = o;", true},
  };
  const Atom t = internName(ctx(), "t");
  for (const Row& row : rows) {
    const std::string source = std::string("var a = []; for (var i = 0; i < 3000; i++) { ") +
                               row.begin + "for (var n = 0; n < 64; n++) s += 'abcdefgh'; " +
                               row.keep + " }";
    ASSERT_TRUE(run(source)) << source << ctx().message;
    ScriptArray& a = *global("a").array;
    ASSERT_EQ(a.length, 3000) << source;
    int roomy = 0;
    for (std::int64_t i = 0; i < a.length; ++i) {
      ScriptValue s = *findArrayElement(a, i);
      if (row.inObject) {
        ASSERT_TRUE(getTableProperty(ctx(), s.table, t, s));
      }
      ASSERT_EQ(s.tag, kTagString);
      ASSERT_GE(s.string->length, 513u);
      if (hasRoom(s)) ++roomy;
    }
    EXPECT_EQ(roomy, 0) << source;
  }
}

// Appending where the string is kept (a property, an element) or storing each step of a
// growing string keeps the room that the next append uses, so the appends stay in place.
TEST_F(StringMemory, StringsThatGrowWhereTheyAreKeptKeepTheirRoom) {
  const char* sources[] = {
      "var o = {t: ''}; for (var i = 0; i < 300; i++) o.t += 'abcdefgh'; var s = o.t;",
      "var a = ['']; for (var i = 0; i < 300; i++) a[0] += 'abcdefgh'; var s = a[0];",
      "var a = [], s = ''; for (var i = 0; i < 300; i++) { s += 'abcdefgh'; a[i] = s; }",
  };
  for (const char* source : sources) {
    ASSERT_TRUE(run(source)) << source << ctx().message;
    const ScriptValue s = global("s");
    ASSERT_EQ(s.string->length, 2400u) << source;
    EXPECT_TRUE(hasRoom(s)) << source;
  }
  // The steps stored since the text last moved share its block.
  const ScriptValue last = global("s");
  ScriptArray& a = *global("a").array;
  EXPECT_EQ(findArrayElement(a, 280)->string->text, last.string->text);
}

// The widened forms that regular expressions keep of long texts: a text the script no longer
// holds takes its form with it at the next collection (the form keeps neither the text nor its
// own room), while a text the script holds keeps its form and is not widened again.
TEST_F(StringMemory, TheWidenedFormOfADroppedTextGoesWithIt) {
  ASSERT_TRUE(run("function make(n, c) { var s = c; while (s.length < n) s += s; "
                  "return s.substring(0, n); } "
                  "var kept = make(300000, 'k'); var k = /k$/; k.test(kept); var re = /x$/, n = 0; "
                  "for (var i = 0; i < 40; i++) { "
                  "var t = i + make(200000, 'x'); if (re.test(t)) n++; } "
                  "t = null; re.test(''); k.test(kept);"))
      << ctx().message;
  ASSERT_EQ(global("n").integer, 40);
  const ScriptValue regExp = global("RegExp");
  ASSERT_EQ(regExp.tag, kTagHostObject);
  const WideInputs& inputs = static_cast<RegExpClassData*>(regExp.host->cls->classData)->wideInputs;
  ASSERT_GE(inputs.keptUnits(), 300000u);
  collectGarbage(ctx(), nullptr, nullptr);
  EXPECT_EQ(inputs.keptUnits(), 300000u);
  // Of the 41 texts of 0.6 MB and 0.4 MB, the live heap holds the one kept.
  EXPECT_LT(ctx().heap.liveBytes, std::size_t{2} << 20);
  const std::uint64_t widenings = inputs.widenings();
  ASSERT_TRUE(run("var again = k.test(kept) && !re.test(kept) && kept.match(/k$/g).length == 1;"))
      << ctx().message;
  EXPECT_EQ(global("again").word, 1u);
  EXPECT_EQ(inputs.widenings(), widenings);
}

}  // namespace
}  // namespace script::testing
