/*
 * Checks the date arithmetic on its own. It builds times from year-to-millisecond fields and takes
 * them apart, and it covers the clip range, local offsets under a pinned TZ, field replacement,
 * text parsing, the text forms and two-digit years. Times are doubles counting milliseconds from
 * 1970 UTC. An offset is UTC minus local, so a local time plus the offset gives the UTC time.
 * PinnedZone holds TZ only for one scope, so checks that depend on the zone run inside one; every
 * other check passes its offset explicitly.
 */
#include "script/objects/DateMath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace script {
namespace {

// Pins the C library's zone for one test and restores the previous one.
class PinnedZone {
public:
  explicit PinnedZone(const char* zone) {
    // The old value is copied into a string before setenv can replace the storage getenv pointed
    // at; the comma puts both assignments under the one if.
    if (const char* old = std::getenv("TZ")) saved_ = old, hadZone_ = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  // Restores or unsets TZ, then calls tzset so later local conversions use the restored zone.
  ~PinnedZone() {
    if (hadZone_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

private:
  std::string saved_;
  bool hadZone_ = false;
};

constexpr double kCet = -3600000.0;  // UTC+1: UTC minus local time

TEST(DateMath, FieldsAcrossMonthAndYearEnds) {
  struct Case {
    double y, m, d, h, mi, s, ms;
    int year, month, date, weekDay;
  };
  // Sunday counts as 0 for the week day. The rolled cases expect fields different from their
  // inputs because makeDate carries a month or day that is out of range. Years 0 and -1 check
  // dates before year 1.
  const Case cases[] = {
      {1970, 0, 1, 0, 0, 0, 0, 1970, 0, 1, 4},
      {1969, 11, 31, 23, 59, 59, 999, 1969, 11, 31, 3},
      {2000, 1, 29, 12, 0, 0, 0, 2000, 1, 29, 2},   // 2000 is a leap year
      {1900, 1, 29, 0, 0, 0, 0, 1900, 2, 1, 4},     // 1900 is not: 29 Feb rolls to 1 Mar
      {2004, 12, 1, 0, 0, 0, 0, 2005, 0, 1, 6},     // month 12 is January of the next year
      {2004, -1, 1, 0, 0, 0, 0, 2003, 11, 1, 1},    // month -1 is December of the year before
      {2004, 0, 0, 0, 0, 0, 0, 2003, 11, 31, 3},    // day 0 is the last day of the month before
      {0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 6},
      {-1, 11, 31, 0, 0, 0, 0, -1, 11, 31, 5},
  };
  for (const Case& c : cases) {
    const double t = makeDate(c.y, c.m, c.d, c.h, c.mi, c.s, c.ms);
    SCOPED_TRACE(t);
    EXPECT_EQ(yearFromTime(t), c.year);
    EXPECT_EQ(monthFromTime(t), c.month);
    EXPECT_EQ(dateFromTime(t), c.date);
    EXPECT_EQ(weekDay(t), c.weekDay);
    // Every case's time fields are within range, so they come back unchanged.
    EXPECT_EQ(hourFromTime(t), c.h);
    EXPECT_EQ(minFromTime(t), c.mi);
    EXPECT_EQ(secFromTime(t), c.s);
    EXPECT_EQ(msFromTime(t), c.ms);
  }
  EXPECT_EQ(makeDate(1970, 0, 1, 0, 0, 0, 0), 0.0);
  EXPECT_EQ(makeDate(1995, 11, 25, 13, 30, 0, 0), 819898200000.0);
  // The time within the day is taken upward, so -1 is the last millisecond of the day before.
  EXPECT_EQ(timeWithinDay(-1), 86399999.0);
  EXPECT_EQ(msFromTime(-1), 999);
}

TEST(DateMath, FieldsFromArguments) {
  using Fields = std::vector<std::optional<double>>;
  // Missing fields default to day 1 and time 0, and year 99 is used as is.
  EXPECT_EQ(makeDateFromFields(Fields{2004, 0}), makeDate(2004, 0, 1, 0, 0, 0, 0));
  EXPECT_EQ(makeDateFromFields(Fields{99, 0}), makeDate(99, 0, 1, 0, 0, 0, 0));  // not 1999
  // Month 1.9 is cut to 1 and hour 10.5 to 10, while a nullopt day counts as 1.
  EXPECT_EQ(makeDateFromFields(Fields{2004, 1.9, std::nullopt, 10.5}), makeDate(2004, 1, 1, 10, 0, 0, 0));
  // A year outside the clip, or a NaN or infinite field, gives 0.
  EXPECT_EQ(makeDateFromFields(Fields{300000, 0}), 0.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(makeDateFromFields(Fields{2004, nan}), 0.0);
  EXPECT_EQ(makeDateFromFields(Fields{2004, 0, std::numeric_limits<double>::infinity()}), 0.0);
  // A NaN field in a set method gives a time no range check accepts.
  EXPECT_FALSE(isTimeClipValid(replaceDateFields(0, 0, std::nullopt, nan, std::nullopt)));
  EXPECT_FALSE(isTimeClipValid(replaceTimeFields(0, 0, std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt, std::nullopt)));
}

TEST(DateMath, TimeClip) {
  // The clip allows 8.64e15 ms either way, and one millisecond more fails.
  EXPECT_TRUE(isTimeClipValid(8.64e15));
  EXPECT_TRUE(isTimeClipValid(-8.64e15));
  EXPECT_FALSE(isTimeClipValid(8.64e15 + 1));
  EXPECT_FALSE(isTimeClipValid(9e15));
  EXPECT_FALSE(isTimeClipValid(1e20));
  EXPECT_FALSE(isTimeClipValid(std::numeric_limits<double>::quiet_NaN()));
}

TEST(DateMath, LocalOffsetFollowsThePinnedZone) {
  {
    PinnedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // These times are seconds, not milliseconds: 1072915200 is 1 January 2004 UTC.
    EXPECT_EQ(localTimeOffsetAt(1072915200), kCet);            // January
    // Summer time doubles the offset to -7200000.
    EXPECT_EQ(localTimeOffsetAt(1089000000), 2 * kCet);        // July, summer time
  }
  {
    PinnedZone zone("EST5");
    // EST5 is five hours behind UTC, so UTC minus local is +5 hours.
    EXPECT_EQ(localTimeOffsetAt(0), 5 * 3600000.0);
  }
  // This last zone stays pinned until the end of the test body.
  PinnedZone zone("UTC0");
  EXPECT_EQ(localTimeOffsetNow(), 0.0);
}

TEST(DateMath, ReplaceFieldsKeepTheOtherHalf) {
  // t is 31 January 2004 10:20:30.400 UTC, and offset 0 makes local time equal UTC.
  const double t = makeDate(2004, 0, 31, 10, 20, 30, 400);
  // The date arguments are year, month and day, in that order; a nullopt keeps the old value, and
  // the time of day is left alone.
  EXPECT_EQ(replaceDateFields(t, 0, std::nullopt, 1, std::nullopt),
            makeDate(2004, 2, 2, 10, 20, 30, 400));  // 31 Feb 2004 is 2 Mar
  EXPECT_EQ(replaceDateFields(t, 0, 1999, std::nullopt, std::nullopt),
            makeDate(1999, 0, 31, 10, 20, 30, 400));
  // The time arguments are hour, minute, second and millisecond; hour 25 runs into 1 February
  // 01:00.
  EXPECT_EQ(replaceTimeFields(t, 0, 25, std::nullopt, std::nullopt, std::nullopt),
            makeDate(2004, 1, 1, 1, 20, 30, 400));
  EXPECT_EQ(replaceTimeFields(t, 0, std::nullopt, std::nullopt, 0, 0),
            makeDate(2004, 0, 31, 10, 20, 0, 0));
  // Local work: 23:30 UTC on 31 Jan is 00:30 on 1 Feb at UTC+1; setting the local day to 5
  // gives 5 Feb 00:30 local, 4 Feb 23:30 UTC.
  const double late = makeDate(2004, 0, 31, 23, 30, 0, 0);
  EXPECT_EQ(replaceDateFields(late, kCet, std::nullopt, std::nullopt, 5),
            makeDate(2004, 1, 4, 23, 30, 0, 0));
  // 23:30 UTC is 00:30 local on 1 February; local hour 2 gives 02:30 local, which is 01:30 UTC.
  EXPECT_EQ(replaceTimeFields(late, kCet, 2, std::nullopt, std::nullopt, std::nullopt),
            makeDate(2004, 1, 1, 1, 30, 0, 0));
}

TEST(DateMath, ParsesDateTexts) {
  struct Case {
    const char* text;
    double expected;
  };
  const double utc = makeDate(1995, 11, 25, 13, 30, 0, 0);
  // GMT-5 is five hours behind, so 13:30 there is 18:30 UTC, and -3:30 adds three and a half
  // hours. At 8:30 EST it is 13:30 UTC, PDT adds seven hours, 12:00 am is midnight, and comments
  // in parentheses are skipped even when nested.
  const Case cases[] = {
      {"Mon, 25 Dec 1995 13:30:00 GMT", utc},
      {"Mon, 25 december 1995 13:30:00 UTC", utc},
      {"12/25/1995 1:30 pm", utc + kCet},                // local time
      {"12/25/1995 1:30 PM (a comment (nested))", utc + kCet},
      {"12/25/95 12:00 am", makeDate(1995, 11, 25, 0, 0, 0, 0) + kCet},
      {"Dec 25 1995 13:30:00 GMT+0100", utc - 3600000},
      {"Dec 25 1995 13:30:00 GMT-5", utc + 5 * 3600000.0},
      {"Dec 25 1995 13:30:00 GMT-3:30", utc + 3.5 * 3600000.0},
      {"Dec 25 1995 8:30 EST", utc},
      {"Dec 25 1995 13:30:00 PDT", utc + 7 * 3600000.0},
      {"1/1/1970 0:0:0 GMT", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // kCet is the offset applied to texts that name no zone.
    const std::optional<double> t = parseDateString(c.text, kCet);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(*t, c.expected);
  }
}

TEST(DateMath, RefusesBadDateTexts) {
  // The refused texts include ones missing a day, month or year, ones naming a month, year or
  // offset twice, ones with an unknown word, and ones with a misplaced or malformed time.
  for (const char* text : {"", "Mon", "Dec 1995", "25 Dec", "x 25 Dec 1995", "Dec Jan 25 1995",
                           "25 Dec 1995 13pm", "12/25/1995 1:30 pm +1 +2", "25 Dec 1995 1995",
                           "25 Dec 1995.5", "25 Dec 1995 13:30:00:00", "pm 25 Dec 1995"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseDateString(text, kCet).has_value());
  }
  // A "(" as the last character ends the reading; what came before still counts.
  EXPECT_EQ(parseDateString("25 Dec 1995 (", 0), makeDate(1995, 11, 25, 0, 0, 0, 0));
}

TEST(DateMath, TextForms) {
  EXPECT_EQ(formatGmtString(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  // The zone is hours times 100 plus minutes, with no padding: UTC+1 gives GMT+100, UTC-5 gives
  // GMT-500 and UTC+5:30 gives GMT+530.
  EXPECT_EQ(formatDateString(0, kCet), "Thu Jan 01 01:00:00 GMT+100 1970");
  EXPECT_EQ(formatDateString(0, 5 * 3600000.0), "Wed Dec 31 19:00:00 GMT-500 1969");
  EXPECT_EQ(formatDateString(0, -5.5 * 3600000.0), "Thu Jan 01 05:30:00 GMT+530 1970");
  const double yearZero = makeDate(0, 5, 15, 12, 0, 0, 0);
  // Year 0 prints as 0001 B.C.
  EXPECT_EQ(formatDateString(yearZero, 0), "Thu Jun 15 12:00:00 GMT+000 0001 B.C.");
  EXPECT_EQ(formatGmtString(yearZero), "Thu, 15 Jun 0001 12:00:00 GMT B.C.");
  // Years are padded to four digits.
  EXPECT_EQ(formatGmtString(makeDate(99, 0, 1, 0, 0, 0, 0)), "Thu, 01 Jan 0099 00:00:00 GMT");
}

TEST(DateMath, TwoDigitYears) {
  // getYear shortens 1999 but leaves 1899 and 2004 alone. setYear adds 1900 to 0 and 99 but not to
  // 100 or -1.
  EXPECT_EQ(yearForGetYear(1999), 99);
  EXPECT_EQ(yearForGetYear(2004), 2004);
  EXPECT_EQ(yearForGetYear(1899), 1899);
  EXPECT_EQ(yearForSetYear(99), 1999);
  EXPECT_EQ(yearForSetYear(0), 1900);
  EXPECT_EQ(yearForSetYear(100), 100);
  EXPECT_EQ(yearForSetYear(-1), -1);
}

}  // namespace
}  // namespace script
