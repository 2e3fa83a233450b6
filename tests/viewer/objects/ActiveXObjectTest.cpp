/*
 * Drives the script engine's ActiveXObject and Enumerator classes against a registered Probe
 * class, and checks how values cross between script values and automation variants. The fixture
 * registers Test.Probe and makes the global p from it. probe() walks from that script value
 * through its ActiveX data and dispatch back to the Probe, so tests can inspect what the calls
 * set. Most tests run script and read globals as text. A few call the host class's method hook
 * directly, with an argument array whose first slot is the argument count. The last test uses the
 * conversion functions without the fixture.
 */
#include <QPointer>
#include <atomic>

#include "ObjectsTestSupport.h"
#include "platform/com/AutomationObjects.h"
#include "platform/com/Creacion.h"
#include "script/ClassRecords.h"
#include "viewer/objects/VariantConversion.h"

namespace {

// A Probe, so that probe() can cast back to it, and a com::Object, so that the registered factory
// can return it.
struct MadeProbe : Probe, com::Object {};

class ActiveXObjectTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    com::registerClass("Test.Probe", [] { return std::unique_ptr<com::Object>(new MadeProbe); });
    run("var p = new ActiveXObject('Test.Probe');");
  }
  Probe& probe() {
    auto* data = catalogo::activeXDataOf(ctx(), global("p"));
    return *qobject_cast<Probe*>(com::objectOf(*data->dispatch));
  }
};

// A stop asked while a long array goes to a control ends its conversion as the engine's own walks
// end: the call fails "script stopped" and the control is not called.
TEST_F(ActiveXObjectTest, AStopEndsTheConversionOfALongArray) {
  // A sparse array whose length is past two million, so converting it is a long walk that a stop
  // can break into.
  run("big = []; for (var i = 0; i < 100000; i++) big[i] = i; big[2000000] = 1;");
  // The flag is set before the call, so the stop is seen during the conversion and Sum is never
  // reached.
  std::atomic<bool> stop{true};
  ctx().stopRequest = &stop;
  script::ScriptValue arguments[] = {script::ScriptValue::fromInteger(1), global("big")};
  // arguments[0] carries the count 1; a result of 0 marks the failed call.
  EXPECT_EQ(script::callMethodByName(ctx(), global("p"), "Sum", 1, arguments), 0);
  EXPECT_STREQ(ctx().message, "Runtime error: script stopped");
  ctx().stopRequest = nullptr;
  // Once the request is cleared, the same object works again: 1 + 2 gives 3.
  run("small = p.Sum([1, 2]);");
  EXPECT_EQ(text("small"), "3");
}

TEST_F(ActiveXObjectTest, CallsConvertArgumentsAndResultsByType) {
  // Add gives 9 because "2" becomes 2 and 4.7 is cut to 4, not rounded to 5. Join fills its
  // missing separator with "-" and ignores the extra argument. Big's 2147483648 is past int32 but
  // still comes back whole. NextDay's difference, 8.64e+07 ms, is one day, so the Date crossed as
  // a date in both directions.
  run(R"(
    add = p.Add("2", 3, 4.7);
    joinOne = p.Join("a");
    joinExtra = p.Join("a", "+", 2, "ignored");
    notZero = p.Not(0);
    half = p.Half(3);
    big = p.Big(1073741824);
    parts = p.Split("a,b");
    partsLength = parts.length; part1 = parts[1];
    sum = p.Sum([1, "2", 3.0]);
    echoed = p.Echo(true);
    d = new Date(2000, 0, 1);
    nextDay = p.NextDay(d) - d.getTime();
    child = p.Child();
    childText = child.toString();
    nameOf = p.NameOf(child);
    typeInfo = p.GetTypeInfoCount();
    itemAt = p[1];
    text = p.toString();
  )");
  const std::pair<const char*, const char*> expected[] = {
      {"add", "9"}, {"joinOne", "a-"}, {"joinExtra", "a+a+"}, {"notZero", "true"}, {"half", "1.5"},
      {"big", "2147483648"}, {"partsLength", "2"}, {"part1", "b"}, {"sum", "6"}, {"echoed", "true"},
      {"nextDay", "8.64e+07"}, {"childText", "[object ActiveXObject]"}, {"nameOf", ""},
      {"typeInfo", "1"}, {"itemAt", "item1"}, {"text", "[object ActiveXObject]"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(text(name), value) << name;
  // No call here failed, so nothing was traced.
  EXPECT_TRUE(trace->lines.empty());
}

TEST_F(ActiveXObjectTest, PropertiesReadAndWrite) {
  run(R"(
    p.Volume = "9"; volume = p.Volume;
    p.ShowControls = false;
    version = p.Version;
    p.Version = "2"; versionAfter = p.Version;
  )");
  EXPECT_EQ(text("volume"), "9");
  // The script false reaches the control's field as a bool.
  EXPECT_FALSE(probe().showControls);
  EXPECT_EQ(text("version"), "1.0");
  EXPECT_EQ(text("versionAfter"), "1.0");  // read-only: the write does not bind
}

TEST_F(ActiveXObjectTest, FailuresTraceOneLineAndGiveUndefined) {
  run(R"(
    failed = p.Fail();
    mismatch = p.Add("x", 1, 1);
  )");
  EXPECT_EQ(text("failed"), "undefined");
  EXPECT_EQ(text("mismatch"), "undefined");
  // Each failure gives exactly one trace line. The control's own failure shows its source, its
  // description and its help file on that line.
  EXPECT_EQ(trace->lines, (std::vector<std::string>{"Probe:It failed on purpose. See also: probe.chm.",
                                                    "Parameter not optional."}));
}

TEST_F(ActiveXObjectTest, CreationFailuresAndRefusedRegistration) {
  run(R"(
    number = new ActiveXObject(42);
    missing = new ActiveXObject("No.Such.1");
    called = ActiveXObject("Test.Probe").toString();
    moniker = new ActiveXObject("script:http://example.invalid/x.sct");
    registered = ActiveXObject.register("/no/such/file.so");
    unregistered = p.unregister("/no/such/file.so");
  )");
  EXPECT_EQ(text("number"), "null");
  EXPECT_EQ(text("missing"), "null");
  EXPECT_EQ(text("called"), "[object ActiveXObject]");
  EXPECT_EQ(text("moniker"), "null");
  EXPECT_EQ(text("registered"), "false");
  EXPECT_EQ(text("unregistered"), "false");
  // Three lines are traced; only the moniker and register lines are checked by their text.
  ASSERT_EQ(trace->lines.size(), 3u);
  EXPECT_EQ(trace->lines[0], "Objects cannot be created from monikers: script:http://example.invalid/x.sct");
  EXPECT_EQ(trace->lines[1], "Registration of component files is not supported: /no/such/file.so");
}

TEST_F(ActiveXObjectTest, UnknownMembersAreNotAnswered) {
  script::HostClass& cls = *global("p").host->cls;
  script::ScriptValue out;
  const script::ScriptValue none[1] = {script::ScriptValue::fromInteger(0)};
  // A result of 0 means the member was not answered; out is not checked.
  EXPECT_EQ(cls.method(ctx(), cls, global("p").host->nativeData, script::internName(ctx(), "NoSuch"), out, none), 0);
  // A null nativeData stands for the class object itself, which answers no instance method, even
  // one with a known name.
  EXPECT_EQ(cls.method(ctx(), cls, nullptr, script::internName(ctx(), "Add"), out, none), 0);  // the class object
}

TEST_F(ActiveXObjectTest, ByReferenceIntegerChangesTheArgumentInPlace) {
  script::HostClass& cls = *global("p").host->cls;
  script::ScriptValue args[2] = {script::ScriptValue::fromInteger(1), script::ScriptValue::fromInteger(-21)};
  script::ScriptValue out;
  // args[0] is the count 1 and args[1] the by-reference integer that Twice doubles: -21 becomes
  // -42 in the caller's own slot.
  ASSERT_EQ(cls.method(ctx(), cls, global("p").host->nativeData, script::internName(ctx(), "Twice"), out, args), 1);
  EXPECT_EQ(args[1].tag, script::kTagInteger);
  EXPECT_EQ(args[1].integer, -42);  // the whole 64-bit slot, sign included
}

TEST_F(ActiveXObjectTest, EnumeratorWalksTheCollection) {
  run(R"(
    var e = new Enumerator(p);
    steps = ""; 
    while (!e.atEnd()) { steps += e.item() + ";"; e.moveNext(); }
    e.moveFirst(); again = e.item(); atEnd = e.atEnd();
    notCollection = new Enumerator(p.Child());
    noArgument = Enumerator();
    plain = new Enumerator(5);
    enumText = e.toString();
  )");
  // The three items are walked in order; moveFirst then goes back to item0, and atEnd turns false
  // again.
  EXPECT_EQ(text("steps"), "item0;item1;item2;");
  EXPECT_EQ(text("again"), "item0");
  EXPECT_EQ(text("atEnd"), "false");
  // Without an argument, or with a value that is no object, Enumerator gives null.
  EXPECT_EQ(text("noArgument"), "null");
  EXPECT_EQ(text("plain"), "null");
  EXPECT_EQ(text("enumText"), "[object Enumerator]");
  // A child is a collection too (same class): it enumerates.
  EXPECT_EQ(global("notCollection").tag, script::kTagHostObject);
}

TEST_F(ActiveXObjectTest, EventsCallTheBoundFunctionAndWriteBackReferences) {
  run(R"(
    calls = "";
    p.BeforeNavigate = function(url, cancel) { calls += "first;"; };
    p.beforenavigate = function(url, cancel) { calls += "second:" + url + ":" + cancel.value + ";"; cancel.value = true; };
    p.Done = function(code) { calls += "done:" + code + ":" + (this == p) + ";"; };
    p.Fire("http://x/");
  )");
  // Event names bind without regard to case: beforenavigate replaced BeforeNavigate, so only the
  // second handler ran. Its cancel is a by-reference object whose value true goes back to the
  // control, and Done runs with p as this.
  EXPECT_EQ(text("calls"), "second:http://x/:false;done:42:true;");
  EXPECT_TRUE(probe().lastCancel);
  // Setting cancel.value to 0 writes false back.
  run("p.BeforeNavigate = function(url, cancel) { cancel.value = 0; }; p.Fire('y');");
  EXPECT_FALSE(probe().lastCancel);
}

TEST_F(ActiveXObjectTest, PropertyNotificationCanRefuse) {
  run(R"(
    log = ""; allow = true;
    before = p.EnablePropertyNotify;
    p.OnPropertyChanged = function(name) { log += "lost;"; };
    p.EnablePropertyNotify = true;
    after = p.EnablePropertyNotify;
    p.OnPropertyChanged = function(name) { log += "changed:" + name + ";"; };
    p.OnPropertyWillChange = function(name) { log += "asked:" + name + ";"; return allow; };
    p.Volume = 7;
    allow = false; p.Volume = 8; v1 = p.Volume;
    allow = 1; p.Volume = 9; v2 = p.Volume;
    p.OnPropertyWillChange = function(name) { };
    p.Volume = 10; v3 = p.Volume;
    p.EnablePropertyNotify = false;
    p.Volume = 11;
  )");
  EXPECT_EQ(text("before"), "false");
  EXPECT_EQ(text("after"), "true");
  // lost never appears, because its handler was replaced before any change and enabling
  // notification fired nothing. Each of the three Volume writes is asked about first; only the
  // allowed ones, 7 and 9, are followed by changed.
  EXPECT_EQ(text("log"), "asked:Volume;changed:Volume;asked:Volume;asked:Volume;changed:Volume;");
  EXPECT_EQ(text("v1"), "7");
  EXPECT_EQ(text("v2"), "9");
  // A handler that returns nothing refuses as well, so Volume stays 9.
  EXPECT_EQ(text("v3"), "9");
}

TEST_F(ActiveXObjectTest, DroppedObjectsAreReleasedOutsideTheCollector) {
  QPointer<QObject> made;
  run("var q = new ActiveXObject('Test.Probe');");
  // QPointer clears itself when the QObject is destroyed, which shows when the release happens.
  made = com::objectOf(*catalogo::activeXDataOf(ctx(), global("q"))->dispatch);
  run("q = null;");
  engine.reset();
  EXPECT_TRUE(made);  // finalised with the engine, released later
  catalogo::releaseDroppedObjects();
  EXPECT_FALSE(made);
}

TEST(VariantScriptConversion, ValueToVariantTable) {
  script::core::installCoreClasses();
  script::installCoreObjects();
  catalogo::installActiveXClasses();
  auto engine = script::createEngine();
  auto& ctx = *engine->context;
  using script::ScriptValue;
  // A default script value gives a null variant; script null and NaN both give an empty one.
  EXPECT_EQ(catalogo::valueToVariant(ctx, ScriptValue()), com::Variant::null());
  // Only the low 32 bits are kept: 2^32 + 5 becomes 5.
  EXPECT_EQ(catalogo::valueToVariant(ctx, ScriptValue::fromInteger((std::int64_t{1} << 32) + 5)), com::Variant(5));
  EXPECT_EQ(catalogo::valueToVariant(ctx, ScriptValue::fromDouble(2.5)), com::Variant(2.5));
  EXPECT_EQ(catalogo::valueToVariant(ctx, ScriptValue::null()), com::Variant());
  EXPECT_EQ(catalogo::valueToVariant(ctx, ScriptValue::nan()), com::Variant());
  EXPECT_EQ(catalogo::valueToVariant(ctx, ScriptValue::boolean(true)), com::Variant(true));

  ScriptValue out;
  // An empty requested type converts nothing and returns false.
  EXPECT_FALSE(catalogo::variantToValue(ctx, out, com::VT_EMPTY, com::Variant(5)));
  ASSERT_TRUE(catalogo::variantToValue(ctx, out, com::VT_I4, com::Variant(u"12")));
  EXPECT_EQ(out.integer, 12);
  // Text that is no number stays a string, and the call still reports success.
  ASSERT_TRUE(catalogo::variantToValue(ctx, out, com::VT_I4, com::Variant(u"x")));  // own type kept
  EXPECT_EQ(out.tag, script::kTagString);
  ASSERT_TRUE(catalogo::variantToValue(ctx, out, com::VT_VARIANT, com::Variant::date(1.5)));
  // A date counts days from AutomationDateOrigin: 1.5 days adds 129600000 ms.
  EXPECT_DOUBLE_EQ(out.number, catalogo::AutomationDateOrigin() + 1.5 * 86400000.0);
  ASSERT_TRUE(catalogo::variantToValue(ctx, out, com::VT_VARIANT, com::Variant::currency(15000)));
  // Currency is scaled by 10000, so 15000 reads as 1.5.
  EXPECT_DOUBLE_EQ(out.number, 1.5);
  com::SafeArray bytes;
  bytes.elementType = com::VT_UI1;
  bytes.items = {com::Variant::integer(com::VT_UI1, 1)};
  ASSERT_TRUE(catalogo::variantToValue(ctx, out, com::VT_VARIANT, com::Variant(bytes)));
  EXPECT_EQ(out.tag, script::kTagNull);  // a byte stream: no stream class
  std::u16string cell;  // a null string reads as ""
  ASSERT_TRUE(catalogo::variantToValue(ctx, out, com::VT_VARIANT, com::Variant::byRef(com::VT_BSTR, &cell)));
  EXPECT_EQ(out.tag, script::kTagString);
  std::int16_t flag = 0;
  catalogo::storeByRefVariant(ctx, ScriptValue::fromInteger(3), com::Variant::byRef(com::VT_BOOL, &flag));
  // A nonzero integer stored as VT_BOOL becomes -1, the automation true.
  EXPECT_EQ(flag, -1);
  std::int32_t number = 0;
  catalogo::storeByRefVariant(ctx, ScriptValue::fromDouble(-7.9), com::Variant::byRef(com::VT_I4, &number));
  // -7.9 stored as VT_I4 is cut toward zero, to -7.
  EXPECT_EQ(number, -7);
  engine.reset();
}

}  // namespace
