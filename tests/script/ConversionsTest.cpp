/*
 * Checks the script engine's value conversions, each test on a fresh EngineContext from the
 * fixture. The conversions covered are strings and other kinds to numbers, doubles to 64- and
 * 32-bit integers, values to text, truthiness, typeof names, loose and strict equality, relational
 * comparison, and conversion to objects and primitives. Plain objects reach toString and valueOf
 * through ctx.callMethodByName, which one test points at FakeMethods. Host objects answer through
 * their HostClass method, and a class set in ctx.classTable for a tag formats that tag's values.
 * Later tests cover building string values, storing single units and keeping pool constants alive
 * through collection.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ScriptTestSupport.h"
#include "script/Atoms.h"
#include "script/PropertyTable.h"

namespace script {
namespace {

using testing::raised;
using testing::str;
using testing::text;

class Conversions : public ::testing::Test {
 protected:
  EngineContext ctx;
};

TEST_F(Conversions, StringToNumber) {
  struct Case {
    std::u16string_view input;
    std::uint32_t tag;
    // Integer results are checked by casting this double back to int64.
    double expected;  // integer results compared exactly through the double
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Worked rules from the table. "010" reads as 8, but "010.5" as 10.5 and "08.5" as integer 0.
  // Trailing text is ignored ("12abc" gives 12), and "2d1" gives 20. A sign may be followed by
  // spaces, and U+00A0 is skipped as leading space. "Infinity" is not a number. 20 digits become a
  // double.
  const Case cases[] = {
      {u"", kTagInteger, 0},         {u"12abc", kTagInteger, 12},   {u"010", kTagInteger, 8},
      {u"0x1A", kTagInteger, 26},    {u"0X10", kTagInteger, 16},    {u" -7", kTagInteger, -7},
      {u"- 7", kTagInteger, -7},     {u"08.5", kTagInteger, 0},     {u".5", kTagDouble, 0.5},
      {u"1.5", kTagDouble, 1.5},     {u"1e2", kTagDouble, 100},     {u"1e3", kTagDouble, 1000},
      {u"2d1", kTagDouble, 20},      {u"12e", kTagDouble, 12},      {u"010.5", kTagDouble, 10.5},
      {u"1e999", kTagDouble, inf},   {u"-1e999", kTagDouble, -inf}, {u"abc", kTagNaN, 0},
      {u"   ", kTagNaN, 0},          {u"-", kTagNaN, 0},            {u"Infinity", kTagNaN, 0},
      {u"\u00A01", kTagInteger, 1},  {u"0x", kTagDouble, 0},
      {u"99999999999999999999", kTagDouble, 1e20},
  };
  for (const Case& c : cases) {
    const ScriptValue v = toNumberValue(ctx, str(ctx, c.input));
    // Failures are labelled with the input converted to UTF-8.
    SCOPED_TRACE(texto::utf16ToUtf8(c.input));
    ASSERT_EQ(v.tag, c.tag);
    if (c.tag == kTagInteger) {
      EXPECT_EQ(v.integer, static_cast<std::int64_t>(c.expected));
    }
    if (c.tag == kTagDouble) {
      EXPECT_EQ(v.number, c.expected);
    }
  }
}

TEST_F(Conversions, OtherKindsToNumber) {
  // Null becomes an integer, true becomes 1, and undefined and atoms become the NaN tag.
  EXPECT_EQ(toNumberValue(ctx, ScriptValue::null()).tag, kTagInteger);
  EXPECT_EQ(toNumberValue(ctx, ScriptValue::boolean(true)).integer, 1);
  EXPECT_EQ(toNumberValue(ctx, ScriptValue::undefined()).tag, kTagNaN);
  EXPECT_EQ(toNumberValue(ctx, ScriptValue::fromAtom(3)).tag, kTagNaN);
  EXPECT_EQ(toNumberValue(ctx, ScriptValue::fromDouble(2.5)).number, 2.5);
}

TEST_F(Conversions, IntegerConversionsAreDefinedForEveryDouble) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::int64_t least = std::numeric_limits<std::int64_t>::min();
  struct Case {
    ScriptValue value;
    std::int64_t as64;
    std::int32_t as32;
  };
  // The 64-bit form truncates toward zero (-1.9 gives -1). Infinities give 0. IEEE NaN, 1e300 and
  // -2^63 all give the int64 minimum. The 32-bit form keeps the low 32 bits: 2^32 gives 0,
  // 0x1_0000_0005 gives 5 and 0xFFFFFFFF gives -1. The NaN tag, unlike an IEEE NaN double, gives
  // 0.
  const Case cases[] = {
      {ScriptValue::fromDouble(4294967296.0), 4294967296, 0},
      {ScriptValue::fromDouble(-1.9), -1, -1},
      {ScriptValue::fromDouble(inf), 0, 0},
      {ScriptValue::fromDouble(-inf), 0, 0},
      {ScriptValue::fromDouble(std::nan("")), least, 0},
      {ScriptValue::fromDouble(1e300), least, 0},
      {ScriptValue::fromDouble(-9223372036854775808.0), least, 0},
      {ScriptValue::fromInteger(0x1'0000'0005), 0x1'0000'0005, 5},
      {ScriptValue::fromInteger(0xFFFF'FFFF), 0xFFFF'FFFF, -1},
      {ScriptValue::nan(), 0, 0},
      {ScriptValue::undefined(), 0, 0},
      {ScriptValue::boolean(true), 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toInt64Value(ctx, c.value), c.as64) << c.value.tag;
    EXPECT_EQ(toInt32Value(ctx, c.value), c.as32) << c.value.tag;
  }
}

TEST_F(Conversions, ToStringWithoutRegisteredClasses) {
  struct Case {
    ScriptValue value;
    const char* expected;
  };
  // Null prints as "undefined" here. Doubles show six significant digits, e.g. 0.000012345678 as
  // "1.23457e-05" and 1e21 as "1e+21". An atom prints its name, and a table prints "object".
  const Case cases[] = {
      {ScriptValue::undefined(), "undefined"},
      {ScriptValue::null(), "undefined"},
      {ScriptValue::boolean(false), "false"},
      {ScriptValue::fromInteger(-7), "-7"},
      {ScriptValue::fromDouble(1.5), "1.5"},
      {ScriptValue::fromDouble(100.0), "100"},
      {ScriptValue::fromDouble(1e21), "1e+21"},
      {ScriptValue::fromDouble(0.000012345678), "1.23457e-05"},
      {ScriptValue::nan(), "NaN"},
      {ScriptValue::fromAtom(kAtomValueOf), "valueOf"},
      {ScriptValue::fromTable(newPropertyTable(ctx)), "object"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(toStringValue(ctx, c.value)), c.expected);
  ScriptValue internal;
  // A value with an internal tag, set by hand, converts to "unknown".
  internal.tag = kTagFrameMarker;
  EXPECT_EQ(text(toStringValue(ctx, internal)), "unknown");
}

TEST_F(Conversions, BooleanRules) {
  struct Case {
    ScriptValue value;
    bool expected;
  };
  // The NaN tag is false while an IEEE NaN double is true. The empty string is false but "0" is
  // true, and empty arrays and tables are true.
  const Case cases[] = {
      {ScriptValue::undefined(), false},         {ScriptValue::null(), false},
      {ScriptValue::nan(), false},               {ScriptValue::fromInteger(0), false},
      {ScriptValue::fromInteger(-3), true},      {ScriptValue::fromDouble(0.0), false},
      {ScriptValue::fromDouble(std::nan("")), true},
      {str(ctx, u""), false},                    {str(ctx, u"0"), true},
      {newArrayValue(ctx, 0), true},             {ScriptValue::fromTable(newPropertyTable(ctx)), true},
  };
  for (const Case& c : cases) EXPECT_EQ(toBooleanValue(ctx, c.value), c.expected) << c.value.tag;
}

TEST_F(Conversions, TypeofTexts) {
  struct Case {
    std::uint32_t tag;
    const char16_t* expected;
  };
  // Tags with no type name, including the out-of-range 99, give empty text.
  const Case cases[] = {{kTagUndefined, u"undefined"}, {kTagNull, u"object"},
                        {kTagBoolean, u"boolean"},     {kTagInteger, u"number"},
                        {kTagString, u"string"},       {kTagDouble, u"number"},
                        {kTagArray, u"object"},        {kTagObject, u"object"},
                        {kTagReserved8, u""},          {kTagAtom, u""},
                        {kTagHostObject, u"object"},   {kTagFunction, u"function"},
                        {kTagNaN, u"number"},          {kTagFrameMarker, u""},
                        {99, u""}};
  for (const Case& c : cases) EXPECT_EQ(std::u16string(typeofText(c.tag)), c.expected) << c.tag;
}

TEST_F(Conversions, EqualityTable) {
  const ScriptValue array = newArrayValue(ctx, 1);
  const ScriptValue otherArray = newArrayValue(ctx, 1);
  const ScriptValue object = ScriptValue::fromTable(newPropertyTable(ctx));
  const double ieeeNaN = std::nan("");
  struct Case {
    ScriptValue a, b;
    bool loose, strict;
  };
  // Notable rows: integer 1 and double 1.0 are strictly equal. "0x10" is loosely equal to 16
  // through string-to-number conversion. Equal atoms are loosely but not strictly equal. 2^53+1
  // and 2^53 as integers stay unequal, with no rounding through a double. Arrays compare by
  // identity.
  const Case cases[] = {
      {ScriptValue::fromInteger(1), str(ctx, u"1"), true, false},
      {ScriptValue::fromInteger(1), ScriptValue::fromDouble(1.0), true, true},
      {ScriptValue::nan(), ScriptValue::nan(), false, false},
      {ScriptValue::fromDouble(ieeeNaN), ScriptValue::fromDouble(ieeeNaN), false, false},
      {ScriptValue::undefined(), ScriptValue::null(), true, false},
      {ScriptValue::undefined(), ScriptValue::fromInteger(0), false, false},
      {ScriptValue::null(), ScriptValue::null(), true, true},
      {ScriptValue::boolean(true), ScriptValue::fromInteger(1), true, false},
      {ScriptValue::boolean(true), str(ctx, u"1"), true, false},
      {str(ctx, u"abc"), str(ctx, u"abc"), true, true},
      {str(ctx, u"abc"), str(ctx, u"ab"), false, false},
      {str(ctx, u"0x10"), ScriptValue::fromInteger(16), true, false},
      {str(ctx, u"abc"), ScriptValue::nan(), false, false},
      {array, array, true, true},
      {array, otherArray, false, false},
      {array, str(ctx, u""), false, false},
      {object, object, true, true},
      {ScriptValue::fromAtom(2), ScriptValue::fromAtom(2), true, false},
      {ScriptValue::fromInteger(9007199254740993), ScriptValue::fromInteger(9007199254740992), false,
       false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Loose equality is checked in both orders, so it must be symmetric. Strict equality is
    // checked one way only.
    EXPECT_EQ(looseEquals(ctx, c.a, c.b), c.loose) << "case " << i;
    EXPECT_EQ(looseEquals(ctx, c.b, c.a), c.loose) << "case " << i << " swapped";
    EXPECT_EQ(strictEquals(c.a, c.b), c.strict) << "case " << i;
  }
}

TEST_F(Conversions, RelationalTable) {
  struct Case {
    ScriptValue a, b;
    Relation relation;
    std::uint32_t tag;  // boolean, or undefined when NaN is involved
    bool result;
  };
  // Two strings compare by units, so "10" < "9" is true. A NaN-tag operand, a non-numeric string
  // or undefined yields undefined. An IEEE NaN double instead yields boolean false, and null <= 0
  // is true.
  const Case cases[] = {
      {ScriptValue::fromInteger(1), str(ctx, u"2"), Relation::Less, kTagBoolean, true},
      {str(ctx, u"10"), str(ctx, u"9"), Relation::Less, kTagBoolean, true},
      {ScriptValue::nan(), ScriptValue::fromInteger(1), Relation::Less, kTagUndefined, false},
      {str(ctx, u"x"), ScriptValue::fromInteger(1), Relation::GreaterOrEqual, kTagUndefined, false},
      {ScriptValue::fromDouble(std::nan("")), ScriptValue::fromInteger(1), Relation::LessOrEqual,
       kTagBoolean, false},
      {ScriptValue::fromInteger(INT64_MAX), ScriptValue::fromInteger(INT64_MAX - 1),
       Relation::Greater, kTagBoolean, true},
      {ScriptValue::fromInteger(2), ScriptValue::fromDouble(2.5), Relation::Less, kTagBoolean, true},
      {ScriptValue::null(), ScriptValue::fromInteger(0), Relation::LessOrEqual, kTagBoolean, true},
      {ScriptValue::undefined(), ScriptValue::fromInteger(0), Relation::LessOrEqual, kTagUndefined,
       false},
      {str(ctx, u"a"), str(ctx, u"a"), Relation::GreaterOrEqual, kTagBoolean, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const ScriptValue r = compareValues(ctx, c.a, c.b, c.relation);
    ASSERT_EQ(r.tag, c.tag) << "case " << i;
    // The boolean is read from word only when the tag says boolean.
    if (c.tag == kTagBoolean) {
      EXPECT_EQ(r.word != 0, c.result) << "case " << i;
    }
  }
}

TEST_F(Conversions, ToObject) {
  const ScriptValue s = str(ctx, u"ab");
  // A string becomes a distinct string object with equal units. An integer passes through
  // unchanged, while null and atoms raise the error shown.
  const ScriptValue copy = toObjectValue(ctx, s);
  EXPECT_NE(copy.string, s.string);
  EXPECT_EQ(compareStringValues(copy, s), 0);
  EXPECT_EQ(toObjectValue(ctx, ScriptValue::fromInteger(4)).integer, 4);
  EXPECT_EQ(raised(ctx, [&] { toObjectValue(ctx, ScriptValue::null()); }),
            "Runtime error: Can't convert to object");
  EXPECT_EQ(raised(ctx, [&] { toObjectValue(ctx, ScriptValue::fromAtom(1)); }),
            "Runtime error: Can't convert to object");
}

// A stand-in for the front door's method call: toString and valueOf of plain objects answer
// from what the test sets.
struct FakeMethods {
  // These statics outlive each test, so every test using FakeMethods sets them before converting.
  static inline ScriptValue toStringResult;
  static inline ScriptValue valueOfResult;
  static inline bool answer = true;
  static int call(EngineContext& ctx, const ScriptValue&, const char* name, std::uint32_t,
                  ArgumentList) {
    if (!answer) return 0;
    // Methods are told apart only by name: "toString" gets toStringResult and any other name gets
    // valueOfResult. The value goes out through ctx.lastResult, and the return of 1 marks that the
    // method answered.
    ctx.lastResult = std::strcmp(name, "toString") == 0 ? toStringResult : valueOfResult;
    return 1;
  }
};

TEST_F(Conversions, PlainObjectsUseTheirMethods) {
  // The fixture's context is built per test, so this hook ends with the test.
  ctx.callMethodByName = &FakeMethods::call;
  const ScriptValue object = ScriptValue::fromTable(newPropertyTable(ctx));
  FakeMethods::answer = true;
  FakeMethods::toStringResult = str(ctx, u"obj");
  FakeMethods::valueOfResult = ScriptValue::fromInteger(42);
  EXPECT_EQ(text(toStringValue(ctx, object)), "obj");
  EXPECT_EQ(toNumberValue(ctx, object).integer, 42);
  // Loose equality turns the object into 42 through valueOf, in either operand order.
  EXPECT_TRUE(looseEquals(ctx, object, ScriptValue::fromInteger(42)));
  EXPECT_TRUE(looseEquals(ctx, str(ctx, u"42"), object));
  EXPECT_EQ(text(toPrimitiveValue(ctx, object, kHintString)), "obj");

  // valueOf giving an object: the number hint falls back to the string form.
  FakeMethods::valueOfResult = object;
  // Under the number hint, valueOf returning an object falls back to toString's "obj".
  EXPECT_EQ(text(toPrimitiveValue(ctx, object, kHintNumber)), "obj");
  // Neither gives a primitive under the string hint: an error.
  FakeMethods::toStringResult = object;
  EXPECT_EQ(raised(ctx, [&] { toPrimitiveValue(ctx, object, kHintString); }),
            "Runtime error: Can't convert to primitive type");

  // When no method answers, text falls back to "object" and the number to the NaN tag.
  FakeMethods::answer = false;
  EXPECT_EQ(text(toStringValue(ctx, object)), "object");
  EXPECT_EQ(toNumberValue(ctx, object).tag, kTagNaN);
}

int hostMethod(EngineContext& ctx, HostClass&, void* data, Atom atom, ScriptValue& out,
               ArgumentList) {
  // Native data of null makes the object answer nothing. This is how `silent` below gets its
  // behaviour.
  if (data == nullptr) return 0;
  if (atom == kAtomToString) {
    out = stringValueFromAnsi(ctx, "host", 4);
    return 1;
  }
  if (atom == kAtomValueOf) {
    out = ScriptValue::fromInteger(5);
    return 1;
  }
  return 0;
}

TEST_F(Conversions, HostObjects) {
  HostClass cls;
  cls.method = &hostMethod;
  int native = 0;
  // The three objects differ in one thing each: `answering` has native data, `silent` has null
  // data, and `withoutMethods` has a class with no method set.
  HostObject answering{nullptr, &cls, &native, nullptr};
  HostObject silent{nullptr, &cls, nullptr, nullptr};
  HostClass bare;
  HostObject withoutMethods{nullptr, &bare, &native, nullptr};
  const ScriptValue a = ScriptValue::fromHost(&answering);
  const ScriptValue b = ScriptValue::fromHost(&silent);
  const ScriptValue c = ScriptValue::fromHost(&withoutMethods);

  EXPECT_EQ(text(toStringValue(ctx, a)), "host");
  EXPECT_EQ(toNumberValue(ctx, a).integer, 5);
  // A silent object gives "object" as text and under the number hint, but the string hint raises.
  // A class without a method raises even under the number hint.
  EXPECT_EQ(text(toStringValue(ctx, b)), "object");
  EXPECT_EQ(text(toPrimitiveValue(ctx, b, kHintNumber)), "object");
  EXPECT_EQ(raised(ctx, [&] { toPrimitiveValue(ctx, b, kHintString); }),
            "Runtime error: Can't convert to primitive type");
  EXPECT_EQ(raised(ctx, [&] { toPrimitiveValue(ctx, c, kHintNumber); }),
            "Runtime error: Can't convert to primitive type");
  // Host objects are never converted by ==, and are equal by class and native data.
  EXPECT_FALSE(looseEquals(ctx, a, ScriptValue::fromInteger(5)));
  // A distinct HostObject with the same class and native data is strictly equal, although a's
  // valueOf of 5 does not make it loosely equal to 5.
  HostObject twin{nullptr, &cls, &native, nullptr};
  EXPECT_TRUE(strictEquals(a, ScriptValue::fromHost(&twin)));
}

// A class registered for a tag answers toString for values of that tag.
int numberMethod(EngineContext& ctx, HostClass&, void* data, Atom atom, ScriptValue& out,
                 ArgumentList) {
  if (atom != kAtomToString) return 0;
  // The method treats its data as the value being formatted, choosing "int" or "num" by its tag.
  const auto* value = static_cast<const ScriptValue*>(data);
  out = stringValueFromAnsi(ctx, value->tag == kTagInteger ? "int" : "num", 3);
  return 1;
}

TEST_F(Conversions, ClassOfTheTagFormats) {
  HostClass number;
  number.method = &numberMethod;
  // Only the integer tag is registered, so the double 3.5 still uses the default text.
  ctx.classTable[kTagInteger] = &number;
  EXPECT_EQ(text(toStringValue(ctx, ScriptValue::fromInteger(3))), "int");
  EXPECT_EQ(text(toStringValue(ctx, ScriptValue::fromDouble(3.5))), "3.5");
  // The table entry is cleared before the local `number` it points to goes away.
  ctx.classTable[kTagInteger] = nullptr;
}

TEST_F(Conversions, StringValues) {
  const char16_t units[] = {u'h', u'i'};
  // A static string keeps the caller's units pointer rather than a copy. An empty wide string has
  // a null text pointer.
  const ScriptValue s = stringValueFromStatic(ctx, units, 2);
  EXPECT_TRUE(s.string->isStatic());
  EXPECT_EQ(s.string->text, units);
  const ScriptValue empty = stringValueFromWide(ctx, u"", 0);
  EXPECT_EQ(empty.string->text, nullptr);
  // In the ANSI form, ñ becomes 0xF1 and € becomes 0x80, while → has no byte and becomes '?'. The
  // reverse reads 0x80 and 0xF1 back as € and ñ.
  EXPECT_EQ(stringValueToAnsi(str(ctx, u"Año €→")), "A\xF1o \x80?");
  EXPECT_EQ(text(stringValueFromAnsi(ctx, "\x80\xF1", 2)), "€ñ");
  // Units compare as unsigned numbers, then lengths.
  EXPECT_LT(compareStringValues(str(ctx, u"a"), str(ctx, u"\u00E9")), 0);
  EXPECT_LT(compareStringValues(str(ctx, u"ab"), str(ctx, u"abc")), 0);
  EXPECT_GT(compareStringValues(str(ctx, u"b"), str(ctx, u"abc")), 0);
  // A new array holds the requested length but no property table yet.
  const ScriptValue array = newArrayValue(ctx, 7);
  EXPECT_EQ(array.array->length, 7);
  EXPECT_EQ(array.array->properties, nullptr);
}

TEST_F(Conversions, StoringStringUnitsPadsWithSpaces) {
  ScriptValue s = str(ctx, u"abc");
  // Storing past the end pads with spaces. Index 5 in "abc" gives "abc  Z", of length 6, while
  // index 0 overwrites in place. An empty string grows to one unit. Indices of 2^32-1 and 10^12
  // raise "Out of memory" and leave the length at 6.
  storeStringUnit(ctx, *s.string, 5, u'Z');
  EXPECT_EQ(text(s), "abc  Z");
  storeStringUnit(ctx, *s.string, 0, u'x');
  EXPECT_EQ(text(s), "xbc  Z");
  ScriptValue empty = str(ctx, u"");
  storeStringUnit(ctx, *empty.string, 0, u'q');
  EXPECT_EQ(text(empty), "q");
  for (std::int64_t index : {std::int64_t{4294967295}, std::int64_t{1'000'000'000'000}}) {
    EXPECT_EQ(raised(ctx, [&] { storeStringUnit(ctx, *s.string, index, u'!'); }),
              "Runtime error: Out of memory");
    EXPECT_EQ(s.string->length, 6u);
  }
}

TEST_F(Conversions, PoolConstantsOwnTheirText) {
  std::u16string source = u"konst";
  // The constant copies its text, so changing the source afterwards leaves "konst". appendConstant
  // returns pool indices 0 and 1 in order, and a collection with no other roots keeps the pool's
  // entries.
  const ScriptValue c = constantString(ctx, source.data(), 5);
  source[0] = u'X';
  EXPECT_TRUE(c.string->isStatic());
  EXPECT_EQ(text(c), "konst");
  EXPECT_EQ(appendConstant(ctx, c), 0u);
  EXPECT_EQ(appendConstant(ctx, ScriptValue::fromInteger(1)), 1u);
  collectGarbage(ctx, nullptr, nullptr);
  EXPECT_EQ(text(ctx.constantPool[0]), "konst") << "pool constants are roots";
}

}  // namespace
}  // namespace script
