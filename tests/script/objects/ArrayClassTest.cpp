// Array through the front door: construction, length, every method, and a sort whose
// comparison changes the array and collects garbage.
#include "CoreObjectsTestSupport.h"
#include "script/Heap.h"

namespace script::testing {
namespace {

using ArrayClassTest = CoreObjectsTest;

TEST_F(ArrayClassTest, ConstructionAndLength) {
  EXPECT_EQ(show(construct("Array", {I(3)})), "3:[_,_,_]");
  EXPECT_EQ(show(call(construct("Array", {I(3)}), "join", {S(u"-")})), "\"--\"");
  EXPECT_EQ(show(literal({I(3)})), "1:[3]");
  EXPECT_EQ(show(construct("Array", {I(1), I(2)})), "2:[1,2]");
  EXPECT_EQ(show(construct("Array", {D(2.5)})), "1:[2.5d]");
  EXPECT_EQ(show(construct("Array", {S(u"3")})), "1:[\"3\"]");
  EXPECT_EQ(show(construct("Array", {I(-4)})), "0:[]");  // a negative length is refused
  EXPECT_EQ(show(prop(global("Array"), "length")), "1");

  ScriptValue a = literal({I(1), I(2), I(3)});
  EXPECT_EQ(show(prop(a, "length")), "3");
  EXPECT_TRUE(setProp(a, "length", I(1)));
  EXPECT_EQ(show(a), "1:[1]");
  EXPECT_TRUE(setProp(a, "length", I(5)));
  EXPECT_EQ(show(a), "5:[1,_,_,_,_]");
  EXPECT_TRUE(setProp(a, "length", S(u"2")));
  EXPECT_TRUE(setProp(a, "length", I(-1)));
  EXPECT_EQ(show(a), "5:[1,_,_,_,_]");
  EXPECT_TRUE(setProp(a, "length", D(2.9)));
  EXPECT_EQ(show(a), "2:[1,_]");
  // Arrays made by the constructor link to the class prototype.
  EXPECT_EQ(prop(prop(a, "__proto__"), "__proto__").table, global("Array").host->cls->prototype);
}

TEST_F(ArrayClassTest, JoinConcatAndToString) {
  ScriptValue a = literal({ScriptValue::null(), ScriptValue()});
  EXPECT_EQ(show(call(a, "join")), "\"undefined,undefined\"");
  setProp(a, "length", I(4));
  EXPECT_EQ(show(call(a, "join", {S(u"+")})), "\"undefined+undefined++\"");
  EXPECT_EQ(show(call(literal({I(1), D(2.5), S(u"x")}), "toString")), "\"1,2.5,x\"");
  EXPECT_EQ(show(call(literal({}), "join")), "\"\"");
  EXPECT_EQ(show(call(global("Array"), "toString")), "\"[object Array]\"");
  EXPECT_FALSE(answers(literal({}), "valueOf"));
  EXPECT_FALSE(answers(literal({}), "toSource"));

  ScriptValue b = construct("Array", {I(2)});
  EXPECT_EQ(show(call(literal({I(1)}), "concat", {b, I(7), literal({I(8), I(9)})})),
            "6:[1,_,_,7,8,9]");
}

TEST_F(ArrayClassTest, HugeLengthsAreRefusedOrSkipped) {
  ScriptValue a = literal({I(1)});
  setProp(a, "length", D(4e9));
  // join would need billions of separators: refused instead of exhausting memory.
  std::vector<ScriptValue> l = list({});
  EXPECT_EQ(callMethodByName(ctx(), a, "join", 0, l.data()), 0);
  EXPECT_NE(std::string(ctx().message).find("Out of memory"), std::string::npos);
  // With an empty separator nothing grows with the length, and it ends at once.
  EXPECT_EQ(show(call(a, "join", {S(u"")})), "\"1\"");
  // The walking methods visit present elements only.
  call(a, "reverse");
  EXPECT_EQ(show(*findArrayElement(*a.array, 3999999999)), "1");
  EXPECT_EQ(show(prop(call(a, "slice", {I(0), I(2000000000)}), "length")), "2000000000");
  // Lengths beyond what index arithmetic can hold are refused.
  EXPECT_NE(raised(ctx(), [&] { setProp(a, "length", D(1e300)); }).find("Out of memory"),
            std::string::npos);
  HostClass* cls = global("Array").host->cls;
  std::vector<ScriptValue> huge = list({I(std::int64_t{1} << 60)});
  ScriptValue out;
  EXPECT_NE(raised(ctx(), [&] { cls->construct(ctx(), *cls, huge.data(), out); })
                .find("Out of memory"),
            std::string::npos);
  // push stops at 2^32 - 1.
  setProp(a, "length", D(4294967294.0));
  EXPECT_EQ(show(call(a, "push", {I(1), I(2), I(3)})), "4294967295");
}

TEST_F(ArrayClassTest, ChangingMethods) {
  struct Case {
    std::vector<std::int64_t> items;
    const char* method;
    std::vector<ScriptValue> args;
    const char* result;
    const char* after;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3}, "reverse", {}, "undefined", "3:[3,2,1]"},
      {{1, 2, 3}, "pop", {}, "3", "2:[1,2]"},
      {{}, "pop", {}, "undefined", "0:[]"},
      {{1, 2}, "push", {I(7), I(8)}, "4", "4:[1,2,7,8]"},
      {{1, 2, 3}, "shift", {}, "1", "2:[2,3]"},
      {{3}, "unshift", {I(1), I(2)}, "3", "3:[2,1,3]"},
      {{3}, "unshift", {}, "1", "1:[3]"},
      {{1, 2, 3}, "slice", {I(1), I(10)}, "9:[2,3,_,_,_,_,_,_,_]", "3:[1,2,3]"},
      {{1, 2, 3, 4}, "slice", {I(3), I(1)}, "2:[2,3]", "4:[1,2,3,4]"},
      {{1, 2, 3}, "slice", {D(1.0)}, "3:[1,2,3]", "3:[1,2,3]"},
      {{1, 2, 3}, "slice", {I(-2)}, "2:[2,3]", "3:[1,2,3]"},
      {{1, 2}, "splice", {I(5), I(0), I(9)}, "0:[]", "6:[1,2,_,_,_,9]"},
      {{1, 2, 3, 4}, "splice", {I(1)}, "3:[2,3,4]", "1:[1]"},
      {{1, 2, 3}, "splice", {I(1), I(1), I(7), I(8)}, "1:[2]", "4:[1,7,8,3]"},
      {{1, 2, 3}, "splice", {I(-1), I(-5)}, "0:[]", "3:[1,2,3]"},
      {{1, 2, 3, 4}, "splice", {I(0), I(2)}, "2:[1,2]", "2:[3,4]"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptValue> items{I(-static_cast<std::int64_t>(c.items.size()))};
    for (std::int64_t i : c.items) items.push_back(I(i));
    ScriptValue a = construct("Array", items);
    std::vector<ScriptValue> l{I(static_cast<std::int64_t>(c.args.size()))};
    l.insert(l.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(callMethodByName(ctx(), a, c.method, static_cast<std::uint32_t>(c.args.size()),
                               l.data()),
              1);
    EXPECT_EQ(show(ctx().lastResult), c.result) << c.method;
    EXPECT_EQ(show(a), c.after) << c.method;
  }
}

TEST_F(ArrayClassTest, DefaultSortOrder) {
  ScriptValue a = literal({ScriptValue(), I(2), ScriptValue(), I(1)});
  removeArrayElement(*a.array, 0);
  removeArrayElement(*a.array, 2);
  EXPECT_EQ(show(call(a, "sort")), "undefined");
  EXPECT_EQ(show(a), "4:[1,2,_,_]");

  ScriptValue b = literal({ScriptValue(), S(u"b"), S(u"a")});
  call(b, "sort");
  EXPECT_EQ(show(b), "3:[\"a\",\"b\",undefined]");
  ScriptValue c = literal({I(10), I(9), I(1)});
  call(c, "sort");
  EXPECT_EQ(show(c), "3:[1,10,9]");
}

// A comparison function made by the host: compares the integer parts of two elements. When
// armed it first empties the array being sorted, collects garbage and fills the heap with new
// strings, so that a sort reading the array's old element blocks would see other data.
struct CompareState {
  EngineContext* ctx = nullptr;
  ScriptValue array;
  bool disturb = false;
  int calls = 0;
};
CompareState gCompare;

std::int64_t keyOf(const ScriptValue& v) {
  if (v.tag == kTagInteger) return v.integer;
  if (v.tag == kTagString) return v.string->text[0] - u'0';
  return 0;
}

void compareCall(EngineContext& ctx, HostClass&, void*, ScriptValue& out, ArgumentList args) {
  ++gCompare.calls;
  if (gCompare.disturb) {
    gCompare.disturb = false;
    setValueProperty(ctx, gCompare.array, internName(ctx, "length"), ScriptValue::fromInteger(0),
                     nullptr, 0);
    collectGarbage(ctx, nullptr, nullptr);
    for (int i = 0; i < 2000; ++i) stringValueFromWide(ctx, u"XXXXXXXXXXXXXXXXXXXXXXXX");
  }
  const std::int64_t d = keyOf(args[1]) - keyOf(args[2]);
  out = ScriptValue::fromDouble(static_cast<double>(d));
}

TEST_F(ArrayClassTest, SortWithComparisonIsStableAndGuarded) {
  HostClass* cls = defineHostClass(ctx());
  cls->call = compareCall;
  bindClassObject(ctx(), "compareTens", cls);
  ScriptValue& compare = global("compareTens");

  // Equal keys keep their order: the second unit tells the elements apart.
  ScriptValue& a = global("sorted");
  a = literal({S(u"3a"), S(u"1a"), S(u"3b"), S(u"1b"), S(u"2a")});
  gCompare = {&ctx(), a, false, 0};
  call(a, "sort", {compare});
  EXPECT_EQ(show(a), "5:[\"1a\",\"1b\",\"2a\",\"3a\",\"3b\"]");
  EXPECT_GT(gCompare.calls, 0);

  // A comparison that empties the array and collects: the sort still works on the values it
  // took, which stay alive, and puts them back as elements 0 to n - 1.
  a = literal({S(u"3x"), S(u"1y"), S(u"2z")});
  gCompare = {&ctx(), a, true, 0};
  call(a, "sort", {compare});
  EXPECT_EQ(show(a), "0:[]");
  EXPECT_EQ(show(*findArrayElement(*a.array, 0)), "\"1y\"");
  EXPECT_EQ(show(*findArrayElement(*a.array, 1)), "\"2z\"");
  EXPECT_EQ(show(*findArrayElement(*a.array, 2)), "\"3x\"");
}

}  // namespace
}  // namespace script::testing
