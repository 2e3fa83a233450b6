/*
 * These tests drive a Probe through com::Dispatch the way an automation client would. Bind turns a
 * name and an invoke kind into a member record holding a memid, parameter types and a return type,
 * and Invoke calls that memid with a vector of Variants. The tests cover type mapping, argument
 * conversion and its errors, optional and by-reference parameters, properties, object lifetime,
 * the _NewEnum walker, signals delivered to an EventSink, and property notification with refusal.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AutomationObjects.h"
#include "platform/com/Creacion.h"

namespace {

using com::Variant;

// Binding and invoking happen in one step. A name that does not bind becomes a com::Error with
// DISP_E_UNKNOWNNAME, so the error tables catch it like any other failure.
Variant call(com::Dispatch& d, std::u16string_view name, std::vector<Variant> args) {
  auto member = d.Bind(name, com::INVOKE_FUNC);
  if (!member) throw com::Error(com::DISP_E_UNKNOWNNAME, "unknown");
  return d.Invoke(member->memid, com::INVOKE_FUNC, args);
}

// This is the value a client passes in place of an argument it leaves out; Join's tests use it to
// select a C++ default.
Variant missing() { return Variant::error(com::DISP_E_PARAMNOTFOUND); }

struct Fixture : ::testing::Test {
  Probe probe;
  // The wrapper is declared after probe, so it is destroyed first and never outlives the object it
  // wraps.
  std::shared_ptr<com::Dispatch> d = com::dispatchFor(&probe);
};

TEST(AutomationTypes, QtTypeNames) {
  struct Case {
    const char* name;
    std::uint16_t vt;
  } cases[] = {
      {"int", com::VT_I4}, {"uint", com::VT_UI4}, {"short", com::VT_I2}, {"bool", com::VT_BOOL},
      {"double", com::VT_R8}, {"float", com::VT_R4}, {"QString", com::VT_BSTR}, {"QUrl", com::VT_BSTR},
      {"QDateTime", com::VT_DATE}, {"QVariant", com::VT_VARIANT}, {"void", com::VT_VOID},
      {"qlonglong", com::VT_I8}, {"uchar", com::VT_UI1}, {"QObject*", com::VT_DISPATCH},
      {"QStringList", com::VT_ARRAY | com::VT_BSTR}, {"int&", com::VT_I4 | com::VT_BYREF},
      {"bool&", com::VT_BOOL | com::VT_BYREF}, {"QSize", com::VT_VARIANT},
  };
  // Qt types with no automation counterpart, such as QSize, fall back to VT_VARIANT, and a
  // trailing & adds VT_BYREF to the base type.
  for (const auto& c : cases) EXPECT_EQ(com::varTypeOfTypeName(c.name), c.vt) << c.name;
  // normalizeVarType folds a type into the one the layer works with and keeps any VT_BYREF flag,
  // as the VT_UINT by-reference case shows.
  EXPECT_EQ(com::normalizeVarType(com::VT_UI4), com::VT_I4);
  EXPECT_EQ(com::normalizeVarType(com::VT_VOID), com::VT_EMPTY);
  EXPECT_EQ(com::normalizeVarType(com::VT_HRESULT), com::VT_ERROR);
  EXPECT_EQ(com::normalizeVarType(com::VT_UINT | com::VT_BYREF), com::VT_I4 | com::VT_BYREF);
}

TEST_F(Fixture, BindingDescribesParametersAndResult) {
  auto add = d->Bind(u"add", com::INVOKE_FUNC);  // names bind without regard to case
  ASSERT_TRUE(add);
  EXPECT_FALSE(add->isProperty);
  ASSERT_EQ(add->params.size(), 3u);
  EXPECT_EQ(add->params[0].vt, com::VT_I4);
  EXPECT_EQ(add->params[1].vt, com::VT_I2);
  EXPECT_EQ(add->params[2].vt, com::VT_R8);
  EXPECT_EQ(add->returnType, com::VT_I4);
  auto twice = d->Bind(u"Twice", com::INVOKE_FUNC);
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->params[0].vt, com::VT_I4 | com::VT_BYREF);
  // A non-const reference parameter is marked out, so its converted value is written back to the
  // caller after the call.
  EXPECT_TRUE(twice->params[0].out);
  // Join's default arguments make a three-parameter member with optional tail.
  EXPECT_EQ(d->Bind(u"Join", com::INVOKE_FUNC)->params.size(), 3u);

  auto volume = d->Bind(u"VOLUME", com::INVOKE_PROPERTYGET);
  ASSERT_TRUE(volume);
  EXPECT_TRUE(volume->isProperty);
  EXPECT_EQ(volume->returnType, com::VT_I4);
  EXPECT_FALSE(d->Bind(u"Version", com::INVOKE_PROPERTYPUT));  // read-only
  EXPECT_FALSE(d->Bind(u"NoSuchThing", 0));
  EXPECT_FALSE(d->Bind(u"volumeChanged", 0));  // signals are events, not methods
  EXPECT_EQ(d->GetName(volume->memid), u"Volume");
  EXPECT_EQ(d->GetName(add->memid), u"Add");
  // An id that no member has yields an empty name rather than throwing.
  EXPECT_FALSE(d->GetName(999999));
}

TEST_F(Fixture, ArgumentsConvertByParameterType) {
  // Each argument converts to its parameter's type: "2" parses to int 2, 3.0 narrows to short 3,
  // and 4.7 stays a double that Add truncates, giving 9 as VT_I4.
  EXPECT_EQ(call(*d, u"Add", {Variant(u"2"), Variant(3.0), Variant(4.7)}), Variant::integer(com::VT_I4, 9));
  EXPECT_EQ(call(*d, u"Not", {Variant::integer(com::VT_I4, 0)}), Variant(true));
  // A string converts to bool by its text, so "true" reaches Not as true.
  EXPECT_EQ(call(*d, u"Not", {Variant(u"true")}), Variant(false));
  EXPECT_EQ(call(*d, u"Half", {Variant::integer(com::VT_I4, 3)}), Variant(1.5f));
  // The value 2^30 widens to qint64, Big doubles it to 2^31 without overflow, and the result comes
  // back as VT_I8.
  EXPECT_EQ(call(*d, u"Big", {Variant::integer(com::VT_I4, 1 << 30)}), Variant::integer(com::VT_I8, std::int64_t{1} << 31));
  EXPECT_EQ(call(*d, u"Byte", {Variant(u"7")}), Variant::integer(com::VT_UI1, 8));
  EXPECT_EQ(call(*d, u"Echo", {Variant(u"x")}), Variant(u"x"));
  // An empty Variant passes through a QVariant parameter and comes back unchanged.
  EXPECT_EQ(call(*d, u"Echo", {Variant()}), Variant());
  const Variant next = call(*d, u"NextDay", {Variant::date(2.25)});
  EXPECT_EQ(next.vt(), com::VT_DATE);
  // Dates travel as day counts in a double, so adding one day turns 2.25 into 3.25.
  EXPECT_DOUBLE_EQ(next.doubleValue(), 3.25);
  const Variant parts = call(*d, u"Split", {Variant(u"a,b")});
  ASSERT_EQ(parts.vt(), com::VT_ARRAY | com::VT_BSTR);
  EXPECT_EQ(parts.array().items, (std::vector<Variant>{Variant(u"a"), Variant(u"b")}));
  com::SafeArray numbers;
  numbers.items = {Variant::integer(com::VT_I4, 1), Variant(u"2"), Variant(3.0)};
  // The SafeArray arrives as a QVariantList of mixed elements, and Sum converts each with toInt: 1
  // + 2 + 3 = 6.
  EXPECT_EQ(call(*d, u"Sum", {Variant(numbers)}), Variant::integer(com::VT_I4, 6));
}

TEST_F(Fixture, OptionalParametersAndErrors) {
  // Missing arguments take their C++ defaults, so this call computes ("a" + "-") repeated once.
  EXPECT_EQ(call(*d, u"Join", {Variant(u"a"), missing(), missing()}), Variant(u"a-"));
  EXPECT_EQ(call(*d, u"Join", {Variant(u"a"), Variant(u"+"), missing()}), Variant(u"a+"));
  // The string "2" converts to times = 2, so "a+" is repeated twice.
  EXPECT_EQ(call(*d, u"Join", {Variant(u"a"), Variant(u"+"), Variant(u"2")}), Variant(u"a+a+"));

  // Every case must throw com::Error with the given HRESULT. The failures covered are a missing
  // argument before a supplied one, too few arguments, unparsable text, 70000 beyond a short, 300
  // beyond an unsigned char, every required argument missing, and Fail's exception reported as
  // DISP_E_EXCEPTION.
  struct Case {
    std::u16string name;
    std::vector<Variant> args;
    com::HRESULT error;
  } cases[] = {
      {u"Add", {Variant(1), missing(), Variant(2)}, com::DISP_E_PARAMNOTOPTIONAL},
      {u"Add", {Variant(1)}, com::DISP_E_PARAMNOTOPTIONAL},
      {u"Add", {Variant(u"x"), Variant(1), Variant(1)}, com::DISP_E_TYPEMISMATCH},
      {u"Add", {Variant(1), Variant(70000), Variant(1)}, com::DISP_E_OVERFLOW},
      {u"Byte", {Variant(300)}, com::DISP_E_OVERFLOW},
      {u"Join", {missing(), missing(), missing()}, com::DISP_E_PARAMNOTOPTIONAL},
      {u"Fail", {}, com::DISP_E_EXCEPTION},
  };
  for (auto& c : cases) {
    try {
      call(*d, c.name, c.args);
      // This line is reached only when the call returned normally, which every case counts as a
      // failure.
      ADD_FAILURE() << "no error";
    } catch (const com::Error& e) {
      EXPECT_EQ(e.code(), c.error);
    }
  }
  // Fail is called again and caught as com::Exception, so the source, description and help file it
  // threw can be read back.
  try {
    call(*d, u"Fail", {});
  } catch (const com::Exception& e) {
    EXPECT_EQ(e.source(), u"Probe");
    EXPECT_EQ(e.description(), u"It failed on purpose");
    EXPECT_EQ(e.helpFile(), u"probe.chm");
  }
  EXPECT_EQ(com::systemMessage(com::DISP_E_TYPEMISMATCH), "Type mismatch.");
}

TEST_F(Fixture, ByReferenceParametersWriteTheCallersCells) {
  std::int32_t value = 21;
  // byRef gives Invoke a pointer to the caller's int32; Twice doubles the value, and the result is
  // written back into that cell.
  call(*d, u"Twice", {Variant::byRef(com::VT_I4, &value)});
  EXPECT_EQ(value, 42);
  std::u16string text = u"hi";
  std::int16_t flag = 0;
  double number = 1;
  // Each by-reference cell is converted in, changed by Fill and written back: the text gains "!",
  // flag 0 becomes true, and number 1 gains 0.5.
  call(*d, u"Fill", {Variant::byRef(com::VT_BSTR, &text), Variant::byRef(com::VT_BOOL, &flag),
                     Variant::byRef(com::VT_R8, &number)});
  EXPECT_EQ(text, u"hi!");
  // A true bool written back into a VT_BOOL cell is stored as -1.
  EXPECT_EQ(flag, -1);
  EXPECT_EQ(number, 1.5);
}

TEST_F(Fixture, PropertiesReadAndWrite) {
  auto volume = d->Bind(u"Volume", com::INVOKE_PROPERTYPUT);
  // A property put converts its value as well, so the string "9" sets Volume to 9.
  std::vector<Variant> value{Variant(u"9")};
  d->Invoke(volume->memid, com::INVOKE_PROPERTYPUT, value);
  EXPECT_EQ(probe.volume(), 9);
  std::vector<Variant> none;
  EXPECT_EQ(d->Invoke(volume->memid, com::INVOKE_PROPERTYGET, none), Variant::integer(com::VT_I4, 9));
  std::vector<Variant> off{Variant(false)};
  // A MEMBER property is writable through dispatch and writes the public field directly.
  d->Invoke(d->Bind(u"ShowControls", com::INVOKE_PROPERTYPUT)->memid, com::INVOKE_PROPERTYPUT, off);
  EXPECT_FALSE(probe.showControls);
}

TEST_F(Fixture, ObjectsTravelAsDispatchAndOwnershipFollowsTheParent) {
  const Variant child = call(*d, u"Child", {});
  ASSERT_EQ(child.vt(), com::VT_DISPATCH);
  EXPECT_EQ(com::objectOf(*child.dispatchValue()), probe.findChild<Probe*>());
  // Every call for the same QObject returns the same dispatch pointer.
  EXPECT_EQ(call(*d, u"Child", {}).dispatchValue(), child.dispatchValue());  // one face per object
  probe.findChild<Probe*>()->caption = QStringLiteral("kid");
  EXPECT_EQ(call(*d, u"NameOf", {child}), Variant(u"kid"));
  // An empty Variant reaches a Probe* parameter as null, so NameOf takes its "none" branch.
  EXPECT_EQ(call(*d, u"NameOf", {Variant()}), Variant(u"none"));

  QPointer<QObject> made;
  {
    // The Probe from Make has no parent, so the dispatch that owned holds is the only thing
    // keeping it alive.
    const Variant owned = call(*d, u"Make", {});
    made = com::objectOf(*owned.dispatchValue());
    ASSERT_TRUE(made);
  }
  EXPECT_FALSE(made);  // the last reference deleted the parentless object

  auto* gone = new Probe;
  auto weak = com::dispatchFor(gone);
  // The wrapper outlives the deleted Probe, and invoking through it is expected to throw
  // com::Error instead of reaching the freed object.
  delete gone;
  std::vector<Variant> none;
  EXPECT_THROW(weak->Invoke(1, com::INVOKE_FUNC, none), com::Error);
}

TEST_F(Fixture, NewEnumWalksCountItems) {
  auto member = d->Bind(u"_NewEnum", com::INVOKE_FUNC);
  ASSERT_TRUE(member);
  // The collection member binds to the fixed DISPID_NEWENUM, and calling it returns a walker that
  // steps through Count and Item.
  EXPECT_EQ(member->memid, com::DISPID_NEWENUM);
  std::vector<Variant> none;
  const Variant e = d->Invoke(member->memid, com::INVOKE_FUNC, none);
  ASSERT_EQ(e.vt(), com::VT_UNKNOWN);
  auto& walker = *e.unknownValue();
  EXPECT_EQ(walker.Next(), Variant(u"item0"));
  EXPECT_EQ(walker.Next(), Variant(u"item1"));
  EXPECT_EQ(walker.Next(), Variant(u"item2"));
  // After Count() items Next returns an empty result, and Reset starts again at index 0.
  EXPECT_FALSE(walker.Next());
  walker.Reset();
  EXPECT_EQ(walker.Next(), Variant(u"item0"));
  QObject plain;
  // A QObject without Count and Item has no _NewEnum member.
  EXPECT_FALSE(com::dispatchFor(&plain)->Bind(u"_NewEnum", 0));
}

// The sink records each event's arguments, then writes cancel into every by-reference cell so the
// emitting signal sees it.
struct RecordingSink : com::EventSink {
  std::vector<std::pair<com::DISPID, std::vector<Variant>>> calls;
  bool cancel = false;
  void Invoke(com::DISPID dispid, std::vector<Variant>& args) override {
    std::vector<Variant> seen;
    // Values are read before anything is written back, so the record shows what the signal passed
    // in.
    for (auto& a : args) seen.push_back(a.isByRef() ? com::readByRef(a) : a);
    calls.emplace_back(dispid, seen);
    for (auto& a : args) {
      if (a.isByRef()) com::writeByRef(a, Variant(cancel));
    }
  }
};

TEST_F(Fixture, SignalsAreEventsAndByRefArgumentsGoBack) {
  const auto interfaces = d->EventInterfaces();
  ASSERT_EQ(interfaces.size(), 1u);
  const auto& members = interfaces[0].members;
  auto before = std::find_if(members.begin(), members.end(), [](auto& m) { return m.name == u"BeforeNavigate"; });
  ASSERT_NE(before, members.end());
  EXPECT_EQ(before->outPositions, std::vector<int>{0});  // the last parameter
  // Signals inherited from QObject itself are not exposed as events.
  EXPECT_TRUE(std::none_of(members.begin(), members.end(), [](auto& m) { return m.name == u"destroyed"; }));

  RecordingSink sink;
  sink.cancel = true;
  // Advise returns a nonzero cookie for a known interface id; 0 means refused, as the last check
  // shows.
  const auto cookie = d->Advise(interfaces[0].id, sink);
  ASSERT_NE(cookie, 0u);
  probe.Fire(QStringLiteral("http://x/"));
  ASSERT_EQ(sink.calls.size(), 2u);
  EXPECT_EQ(sink.calls[0].first, before->dispid);
  // The sink recorded cancel as false, the value Fire passed, before writing true back.
  EXPECT_EQ(sink.calls[0].second, (std::vector<Variant>{Variant(u"http://x/"), Variant(false)}));
  // The true the sink wrote reached Fire's local cancel through the signal's reference argument.
  EXPECT_TRUE(probe.lastCancel);
  EXPECT_EQ(sink.calls[1].second, std::vector<Variant>{Variant::integer(com::VT_I4, 42)});
  d->Unadvise(cookie);
  probe.Fire(QStringLiteral("y"));
  // After Unadvise, a second Fire delivers nothing to the sink.
  EXPECT_EQ(sink.calls.size(), 2u);
  EXPECT_EQ(d->Advise("NotThisInterface", sink), 0u);
}

// The sink records which dispids were asked about and which changed, and allow decides whether
// OnRequestEdit grants the edit.
struct NotifySink : com::PropertyNotifySink {
  std::vector<com::DISPID> changed, asked;
  bool allow = true;
  com::HRESULT OnChanged(com::DISPID id) override {
    changed.push_back(id);
    return com::S_OK;
  }
  com::HRESULT OnRequestEdit(com::DISPID id) override {
    asked.push_back(id);
    return allow ? com::S_OK : com::S_FALSE;
  }
};

TEST_F(Fixture, PropertyNotificationWithRefusal) {
  NotifySink sink;
  const auto cookie = d->AdvisePropertyNotify(sink);
  const auto volume = d->Bind(u"Volume", com::INVOKE_PROPERTYPUT)->memid;
  std::vector<Variant> seven{Variant(7)};
  d->Invoke(volume, com::INVOKE_PROPERTYPUT, seven);
  EXPECT_EQ(probe.volume(), 7);
  EXPECT_EQ(sink.asked, std::vector<com::DISPID>{volume});
  // A granted put is asked about once and reported as changed once, both under Volume's dispid.
  EXPECT_EQ(sink.changed, std::vector<com::DISPID>{volume});

  sink.allow = false;
  std::vector<Variant> eight{Variant(8)};
  // S_FALSE from OnRequestEdit refuses the put without an error, so the value stays 7.
  d->Invoke(volume, com::INVOKE_PROPERTYPUT, eight);
  EXPECT_EQ(probe.volume(), 7);  // refused
  // requestPropertyEdit consults the advised sinks directly and reports the refusal as false.
  EXPECT_FALSE(com::requestPropertyEdit(&probe, "Volume"));
  probe.setVolume(3);  // a change the object makes itself is still notified
  // Two changes are counted, the granted put to 7 and setVolume(3); the refused put added none.
  EXPECT_EQ(sink.changed.size(), 2u);

  d->UnadvisePropertyNotify(cookie);
  // With no sink advised, the edit is allowed.
  EXPECT_TRUE(com::requestPropertyEdit(&probe, "Volume"));
}

TEST(AutomationCreation, ProgIdsGiveQObjectsOnly) {
  com::registerClass("Test.Probe.1", [] {
    // A factory returns a com::Object, and only one that is also a QObject can be wrapped for
    // dispatch, as the Test.Plain.1 case shows.
    struct Made : Probe, com::Object {};
    return std::unique_ptr<com::Object>(new Made);
  });
  auto made = com::createDispatch("Test.Probe.1");
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->Bind(u"Add", com::INVOKE_FUNC));
  com::registerClass("Test.Plain.1", [] { return std::make_unique<com::Object>(); });
  EXPECT_THROW(com::createDispatch("Test.Plain.1"), com::Error);
  EXPECT_THROW(com::createDispatch("Test.Missing.1"), com::Error);
}

TEST(VariantChangeType, Table) {
  // Each row converts from to the target type. For example, 2.5 to VT_I2 gives 2, true to VT_I4
  // gives -1, and currency scales by 10000, so 1.25 becomes 12500.
  struct Case {
    Variant from;
    std::uint16_t to;
    Variant expected;
  } cases[] = {
      {Variant(u"12"), com::VT_I4, Variant::integer(com::VT_I4, 12)},
      {Variant(2.5), com::VT_I2, Variant(std::int16_t{2})},
      {Variant(true), com::VT_I4, Variant::integer(com::VT_I4, -1)},
      {Variant(u"false"), com::VT_BOOL, Variant(false)},
      {Variant(0.0), com::VT_BOOL, Variant(false)},
      {Variant(1.5), com::VT_BSTR, Variant(u"1.5")},
      {Variant(1.25), com::VT_CY, Variant::currency(12500)},
      {Variant::currency(12500), com::VT_R8, Variant(1.25)},
      {Variant(3.5), com::VT_DATE, Variant::date(3.5)},
      {Variant(u"x"), com::VT_VARIANT, Variant(u"x")},
  };
  for (const auto& c : cases) EXPECT_EQ(com::changeType(c.from, c.to), c.expected);
  // Unparsable text, 40000 beyond a short, and a string converted to a date all throw com::Error.
  EXPECT_THROW(com::changeType(Variant(u"x"), com::VT_I4), com::Error);
  EXPECT_THROW(com::changeType(Variant(40000), com::VT_I2), com::Error);
  EXPECT_THROW(com::changeType(Variant(u"1"), com::VT_DATE), com::Error);
}

}  // namespace
