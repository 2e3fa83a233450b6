// Date through the front door, with the time zone pinned: construction, fields across month
// and year ends, setters, parse and the text forms.
#include <cstdlib>
#include <ctime>

#include "CoreObjectsTestSupport.h"
#include "script/objects/DateMath.h"

namespace script::testing {
namespace {

class DateClassTest : public CoreObjectsTest {
 protected:
  // TZ must be set before CoreObjectsTest::SetUp, because the Date class fixes its offset when it
  // is registered. tzset makes the C library read TZ again.
  void SetUp() override {
    const char* old = std::getenv("TZ");
    savedZone = old != nullptr ? old : "";
    // savedZone alone cannot tell an unset TZ from an empty one, so hadZone records which it was.
    hadZone = old != nullptr;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    CoreObjectsTest::SetUp();
  }
  void TearDown() override {
    // The engine goes first and the zone is restored after it, the reverse of SetUp.
    CoreObjectsTest::TearDown();
    if (hadZone) {
      setenv("TZ", savedZone.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScriptValue date(std::initializer_list<ScriptValue> args) { return construct("Date", args); }
  // Shows the result of a method called with no arguments.
  std::string get(const ScriptValue& d, const char* name) { return show(call(d, name)); }

  std::string savedZone;
  bool hadZone = false;
};

constexpr std::int64_t kHour = 3600000;

TEST_F(DateClassTest, ConstructionAndGetters) {
  // Registered in winter or summer, the offset is fixed for every date.
  const std::int64_t offset = static_cast<std::int64_t>(localTimeOffsetNow());
  const ScriptValue jan = date({I(2004), I(0), I(1)});
  EXPECT_EQ(show(call(jan, "getTime")), std::to_string(1072915200000 + offset));
  EXPECT_EQ(get(jan, "getHours"), "0");
  // getTimezoneOffset gives the same offset in minutes (-3600000 / 60000 = -60), and the July date
  // gives the same number.
  EXPECT_EQ(get(jan, "getTimezoneOffset"), std::to_string(offset / 60000));
  EXPECT_EQ(get(date({I(2004), I(6), I(1)}), "getTimezoneOffset"), std::to_string(offset / 60000));
  // The constructor keeps year 99 as is, while getYear returns 2004 unshortened.
  EXPECT_EQ(get(date({I(99), I(0)}), "getFullYear"), "99");
  EXPECT_EQ(get(date({I(2004), I(0), I(1)}), "getYear"), "2004");
  // A fractional month is cut to 11, not rounded up to 12.
  EXPECT_EQ(get(date({I(1995), D(11.7), I(31), I(23), I(59)}), "getMonth"), "11");

  const ScriptValue t0 = date({I(0)});
  EXPECT_EQ(get(t0, "getUTCFullYear"), "1970");
  // Sunday counts as 0, so Thursday 1 January 1970 gives 4.
  EXPECT_EQ(get(t0, "getUTCDay"), "4");
  EXPECT_EQ(get(t0, "valueOf"), "0");
  EXPECT_EQ(show(call(t0, "toGMTString")), "\"Thu, 01 Jan 1970 00:00:00 GMT\"");
  // 1e20 lies beyond the time clip, so the time becomes 0.
  EXPECT_EQ(get(date({D(1e20)}), "getTime"), "0");
  EXPECT_EQ(get(date({I(-1)}), "getUTCFullYear"), "1969");
  // Minus one millisecond falls in 1969 and leaves 999 ms, because fields count up from the start
  // of the day rather than toward zero.
  EXPECT_EQ(get(date({I(-1)}), "getUTCMilliseconds"), "999");

  const std::int64_t now = static_cast<std::int64_t>(currentTime());
  // Unparsable text gives the current time, checked to within five seconds.
  const std::int64_t unparsable = call(date({S(u"no date")}), "getTime").integer;
  EXPECT_LE(std::llabs(unparsable - now), 5000);
  // Called as a plain function, Date returns a string.
  EXPECT_EQ(callGlobal("Date", {I(0)}).tag, kTagString);
}

TEST_F(DateClassTest, SettersAcrossMonthAndYearEnds) {
  const ScriptValue d = date({I(0)});
  EXPECT_EQ(show(call(d, "setUTCFullYear", {I(2003), I(11), I(31)})), "1072828800000");
  // 31 December 2003 is 1072828800000; day 32 of that month runs on into January.
  EXPECT_EQ(show(call(d, "setUTCDate", {I(32)})), "1072915200000");  // 1 January 2004
  EXPECT_EQ(get(d, "getUTCMonth"), "0");
  EXPECT_EQ(show(call(d, "setUTCMonth", {I(1), I(29)})), "1078012800000");  // 29 February 2004
  // A string month counts as no number, so the time is unchanged. In the next call the string day
  // is skipped and day 29 is kept, giving 29 March.
  EXPECT_EQ(show(call(d, "setUTCMonth", {S(u"5")})), "1078012800000");      // not a number
  EXPECT_EQ(show(call(d, "setUTCMonth", {I(2), S(u"1")})), "1080518400000");  // day kept
  // Hour 25 is one day and one hour later: 29 March 00:00 becomes 30 March 01:00 (1080518400000 +
  // 90000000).
  EXPECT_EQ(show(call(d, "setUTCHours", {I(25)})), "1080608400000");        // into the next day
  EXPECT_EQ(get(d, "getUTCDate"), "30");
  EXPECT_EQ(get(d, "getUTCHours"), "1");
  EXPECT_EQ(show(call(d, "setUTCMinutes", {I(-1)})), "1080608340000");
  // 5.9 seconds is cut to 5, and 250 ms is added: 1080608340000 + 5250.
  EXPECT_EQ(show(call(d, "setUTCSeconds", {D(5.9), I(250)})), "1080608345250");
  // 9e15 is past the clip, so setTime leaves the old time in place.
  EXPECT_EQ(show(call(d, "setTime", {D(9e15)})), "1080608345250");
  EXPECT_EQ(show(call(d, "setTime", {I(5)})), "5");
  EXPECT_EQ(show(call(d, "setMilliseconds", {I(7)})), "7");

  const ScriptValue local = date({I(2004), I(0), I(31), I(12)});
  // 31 January with month 1 is 31 February, which in 2004 runs to 2 March; the local hour stays
  // 12.
  call(local, "setMonth", {I(1)});  // 31 February runs into March
  EXPECT_EQ(get(local, "getMonth"), "2");
  EXPECT_EQ(get(local, "getDate"), "2");
  EXPECT_EQ(get(local, "getHours"), "12");
  // setYear turns 99 into 1999, and getYear turns it back into 99.
  call(local, "setYear", {I(99)});
  EXPECT_EQ(get(local, "getFullYear"), "1999");
  EXPECT_EQ(get(local, "getYear"), "99");
}

TEST_F(DateClassTest, ParseUtcAndText) {
  const std::int64_t offset = static_cast<std::int64_t>(localTimeOffsetNow());
  const ScriptValue cls = global("Date");
  // 819898200000 is 25 December 1995 13:30 UTC. A text with no zone is read as local time, so the
  // offset is added to it.
  EXPECT_EQ(show(call(cls, "parse", {S(u"Mon, 25 Dec 1995 13:30:00 GMT")})), "819898200000");
  EXPECT_EQ(show(call(cls, "parse", {S(u"12/25/1995 1:30 pm")})),
            std::to_string(819898200000 + offset));
  EXPECT_EQ(show(call(cls, "parse", {S(u"25 december 1995 13:30 GMT")})), "819898200000");
  // An explicit +0100 takes one hour off, whatever the pinned zone.
  EXPECT_EQ(show(call(cls, "parse", {S(u"25 Dec 1995 13:30 +0100")})),
            std::to_string(819898200000 - kHour));
  // With no argument parse gives 0; "Mon" alone gives the current time.
  EXPECT_EQ(show(call(cls, "parse")), "0");
  const std::int64_t now = static_cast<std::int64_t>(currentTime());
  EXPECT_LE(std::llabs(call(cls, "parse", {S(u"Mon")}).integer - now), 5000);
  EXPECT_EQ(show(call(cls, "UTC", {I(1995), I(11), I(25), I(13), I(30)})), "819898200000");
  EXPECT_EQ(show(call(cls, "toString")), "\"[object Date]\"");
  // The class does not answer getTime, yet an instance answers UTC: day 2 of 1970 is 86400000.
  EXPECT_FALSE(answers(cls, "getTime"));
  EXPECT_EQ(show(call(date({I(0)}), "UTC", {I(1970), I(0), I(2)})), "86400000");

  // Local text: the zone number from the offset fixed at registration.
  const std::int64_t minutes = offset / 60000;
  char zone[16];
  // The zone text is GMT plus the signed local-minus-UTC hours times 100 plus minutes. With
  // minutes = -60, this is 0 + 100, shown as GMT+100.
  std::snprintf(zone, sizeof zone, "GMT%+04d", static_cast<int>(-(minutes % 60) - (minutes / 60) * 100));
  // A time equal to the offset is local midnight on 1 January 1970: -3600000 is 23:00 UTC on the
  // day before.
  const std::string text0 = show(call(date({D(static_cast<double>(offset))}), "toString"));
  EXPECT_EQ(text0, std::string("\"Thu Jan 01 00:00:00 ") + zone + " 1970\"");
  const ScriptValue year0 = date({I(0)});
  // Year 0 shows as 0001 B.C. in both the local and the GMT text.
  call(year0, "setUTCFullYear", {I(0), I(5), I(1)});
  const std::string bc = show(call(year0, "toLocaleString"));
  EXPECT_NE(bc.find("0001 B.C."), std::string::npos) << bc;
  EXPECT_EQ(show(call(year0, "toGMTString")), "\"Thu, 01 Jun 0001 00:00:00 GMT B.C.\"");
}

}  // namespace
}  // namespace script::testing
