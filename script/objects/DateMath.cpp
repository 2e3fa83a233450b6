/*
 * Converts between time values (milliseconds from the epoch, as doubles) and calendar fields on
 * the Gregorian rules, parses free-form date text and builds the two text forms of Date. Every
 * field getter rests on dayFromTime and dayFromYear: yearFromTime estimates the year and corrects
 * it, dayWithinYear subtracts that year's first day, and the month tables split the rest into
 * month and date. The make and replace functions run the other way, carrying out-of-range months
 * into the year before adding days and milliseconds. The parser walks the text once, feeding each
 * number and word into a DateTextState whose unset fields stay -1, and it succeeds only when year,
 * month and day were all read.
 */
#include "script/objects/DateMath.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace script {

namespace {

// The day of the year, counted from 0, on which each month starts; from March on, the leap table
// is one day later.
constexpr std::array<int, 12> kCommonMonthStarts{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr std::array<int, 12> kLeapMonthStarts{0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
constexpr std::array<const char*, 7> kWeekDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Non-negative remainder of a floor division.
double floorMod(double a, double b) {
  // Whole numbers well inside the exact range of doubles take the integer remainder.
  constexpr double kExact = 9007199254740992.0;  // 2^53
  // Zero operands skip the integer path, which also keeps b out of an int64 division by zero; for
  // positive b, floorMod(-1, 7) gives -1 + 7 = 6.
  if (std::fabs(a) < kExact && std::fabs(b) < kExact && a != 0 && b != 0 &&
      a == std::floor(a) && b == std::floor(b)) {
    std::int64_t r = static_cast<std::int64_t>(a) % static_cast<std::int64_t>(b);
    if (r < 0) r += static_cast<std::int64_t>(b);
    return static_cast<double>(r);
  }
  // Fractional or huge values use fmod, whose result takes the sign of a, so a negative remainder
  // is moved up by b.
  double r = std::fmod(a, b);
  if (r < 0) r += b;
  return r;
}

const std::array<int, 12>& monthStarts(bool leap) { return leap ? kLeapMonthStarts : kCommonMonthStarts; }

struct DateWord {
  const char* word;
  int code;
};

// Matched from the last row to the first; a run of letters matches a row it is a prefix of.
constexpr std::array<DateWord, 32> kDateWords{{
    {"am", -1},        {"pm", -2},       {"monday", 0},     {"tuesday", 0},   {"wednesday", 0},
    {"thursday", 0},   {"friday", 0},    {"saturday", 0},   {"sunday", 0},    {"january", 2},
    {"february", 3},   {"march", 4},     {"april", 5},      {"may", 6},       {"june", 7},
    {"july", 8},       {"august", 9},    {"september", 10}, {"october", 11},  {"november", 12},
    {"december", 13},  {"gmt", 10000},   {"ut", 10000},     {"utc", 10000},   {"est", 10300},
    {"edt", 10240},    {"cst", 10360},   {"cdt", 10300},    {"mst", 10420},   {"mdt", 10360},
    {"pst", 10480},    {"pdt", 10420},
}};

bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Control characters, space, DEL and every byte from 0x80 count as blanks, so the parser skips
// 8-bit characters outside ASCII.
bool isBlank(unsigned char c) { return c <= ' ' || c >= 0x80 || c == 0x7F; }
unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Returns the first row, walking from last to first, that the run is a case-insensitive prefix of,
// so a short run takes the later row: "ma" gives may (6) rather than march, and "ju" gives july
// rather than june.
std::optional<int> lookUpDateWord(std::string_view run) {
  for (auto row = kDateWords.rbegin(); row != kDateWords.rend(); ++row) {
    const std::string_view word(row->word);
    if (run.size() > word.size()) continue;
    bool prefix = true;
    for (std::size_t i = 0; i < run.size() && prefix; ++i)
      prefix = lower(static_cast<unsigned char>(run[i])) == static_cast<unsigned char>(word[i]);
    if (prefix) return row->code;
  }
  return std::nullopt;
}

// The reading state of the date-text parser; -1 marks an unset field.
struct DateTextState {
  long long year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
  long long zone = 0;  // minutes west of UTC
  bool zoneGiven = false;
  // Set once a '+' or '-' offset has been read, so that a later number under 60 adds minutes to
  // it.
  bool signedOffset = false;
  // The last of '-', '+', '/' or ':' seen; it is cleared after each number.
  char previousSign = 0;
};

// Places one number by trying the branches in order: a signed offset, a year, a number before ':'
// or '/', and then the first empty field among minute, second and day. A false result fails the
// whole parse.
bool takeNumber(DateTextState& s, long long n, bool moreText, unsigned char c) {
  if (s.previousSign == '+' || s.previousSign == '-') {
    // A value above 23 is read as hhmm, so +0530 gives 30 + 5 * 60 = 330 minutes, while +5 is
    // whole hours, 300 minutes. '+' stores the value negated because zone counts minutes west.
    n = n > 23 ? n % 100 + (n / 100) * 60 : n * 60;
    // A second offset fails only when a non-zero zone is already set.
    if (s.zoneGiven && s.zone != 0) return false;
    s.zone = s.previousSign == '+' ? -n : n;
    s.zoneGiven = true;
    s.signedOffset = true;
  } else if (n >= 70 || (s.previousSign == '/' && s.month >= 0 && s.day >= 0 && s.year < 0)) {
    if (s.year >= 0) return false;
    // A year must end the text or be followed by a blank, ',' or '/'.
    if (moreText && !(c <= ' ' || c == 0x7F || c == ',' || c == '/')) return false;
    s.year = n >= 100 ? n : n + 1900;
  } else if (c == ':' && moreText) {
    // A number before ':' fills the hour, then the minute. In 10:30 the 30 has no ':' after it, so
    // it reaches the minute branch below.
    if (s.hour < 0) s.hour = n;
    else if (s.minute < 0) s.minute = n;
    else return false;
  } else if (c == '/' && moreText) {
    // A number before '/' fills the month, stored from 0, and then the day.
    if (s.month < 0) s.month = n - 1;
    else if (s.day < 0) s.day = n;
    else return false;
  } else if (moreText && !(isBlank(c) || c == ',' || c == '-')) {
    // Any other following character except a blank, ',' or '-' fails the parse.
    return false;
  } else if (s.signedOffset && n < 60) {
    // After a signed offset, a number under 60 adds minutes away from zero: +5:30 gives -300 and
    // then -330.
    s.zone = s.zone < 0 ? s.zone - n : s.zone + n;
  } else if (s.hour >= 0 && s.minute < 0) {
    s.minute = n;
  } else if (s.minute >= 0 && s.second < 0) {
    s.second = n;
  } else if (s.day < 0) {
    s.day = n;
  } else {
    return false;
  }
  return true;
}

// Runs shorter than two characters fail, so a lone punctuation character the parser does not skip
// ends the parse.
bool takeWord(DateTextState& s, std::string_view run) {
  if (run.size() < 2) return false;
  const std::optional<int> code = lookUpDateWord(run);
  if (!code) return false;
  if (*code == -1 || *code == -2) {
    // am and pm need an hour from 0 to 12: 12 am becomes 0, 10 pm becomes 22 and 12 pm stays 12.
    if (s.hour < 0 || s.hour > 12) return false;
    if (*code == -1 && s.hour == 12) s.hour = 0;
    else if (*code == -2 && s.hour != 12) s.hour += 12;
  } else if (*code >= 2 && *code <= 13) {
    // A month name may appear only once; january (code 2) gives month 0. A weekday name (code 0)
    // is accepted and has no effect.
    if (s.month >= 0) return false;
    s.month = *code - 2;
  } else if (*code > 13) {
    // Sets zone to the code minus 10000, so est (10300) gives 300 minutes west; it replaces any
    // zone read earlier.
    s.zone = *code - 10000;
    s.zoneGiven = true;
  }
  return true;
}

struct Fields {
  int year, month, day, hours, minutes, seconds, weekDay;
};

// Splits t into calendar fields; callers pass either UTC or local time.
Fields fieldsOf(double t) {
  return {static_cast<int>(yearFromTime(t)), monthFromTime(t), dateFromTime(t), hourFromTime(t),
          minFromTime(t), secFromTime(t), weekDay(t)};
}

}  // namespace

// Floors, so a time before the epoch falls in the previous day: t = -1 gives day -1, and
// timeWithinDay gives 86399999.
double dayFromTime(double t) { return std::floor(t / kMsPerDay); }
double timeWithinDay(double t) { return floorMod(t, kMsPerDay); }

int daysInYear(double y) {
  bool leap = false;
  // Integral years within 1e15 use exact int64 remainders and the rest use fmod; 2000 gives 366
  // and 1900 gives 365.
  if (std::fabs(y) < 1e15 && y == std::floor(y)) {
    const auto i = static_cast<std::int64_t>(y);
    leap = (i % 4 == 0 && i % 100 != 0) || i % 400 == 0;
  } else {
    leap = (std::fmod(y, 4) == 0 && std::fmod(y, 100) != 0) || std::fmod(y, 400) == 0;
  }
  return leap ? 366 : 365;
}

double dayFromYear(double y) {
  // Counts the days from 1 January 1970 to 1 January of y and adds the leap days found by counting
  // from 1969, 1901 and 1601. For y = 1973 this gives 365 * 3 + 1 = 1096, the extra day being 29
  // February 1972.
  return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
         std::floor((y - 1601) / 400);
}

double timeFromYear(double y) { return kMsPerDay * dayFromYear(y); }

double yearFromTime(double t) {
  // Estimates with the mean Gregorian year, then moves the estimate back or forward by one year if
  // t lies before its first millisecond or past its last; t = 0 gives 1970.
  double y = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
  const double start = timeFromYear(y);
  if (start > t) {
    --y;
  } else if (start + kMsPerDay * daysInYear(y) <= t) {
    ++y;
  }
  return y;
}

bool inLeapYear(double t) { return daysInYear(yearFromTime(t)) == 366; }

int dayWithinYear(double t) {
  return static_cast<int>(dayFromTime(t) - dayFromYear(yearFromTime(t)));
}

int monthFromTime(double t) {
  const int d = dayWithinYear(t);
  const auto& starts = monthStarts(inLeapYear(t));
  int m = 11;
  while (m > 0 && d < starts[static_cast<std::size_t>(m)]) --m;
  return m;
}

int dateFromTime(double t) {
  const auto& starts = monthStarts(inLeapYear(t));
  return dayWithinYear(t) - starts[static_cast<std::size_t>(monthFromTime(t))] + 1;
}

// Day 0, 1 January 1970, is a Thursday, which is index 4 in the Sunday-first names.
int weekDay(double t) { return static_cast<int>(floorMod(dayFromTime(t) + 4, 7)); }
// Floors before taking the remainder, so a negative t counts back: t = -1 gives hour 23.
int hourFromTime(double t) { return static_cast<int>(floorMod(std::floor(t / kMsPerHour), 24)); }
int minFromTime(double t) { return static_cast<int>(floorMod(std::floor(t / kMsPerMinute), 60)); }
int secFromTime(double t) { return static_cast<int>(floorMod(std::floor(t / kMsPerSecond), 60)); }
int msFromTime(double t) { return static_cast<int>(floorMod(t, kMsPerSecond)); }

double makeDay(double year, double month, double day) {
  // A NaN or infinite field (a script may pass one to a set method) gives NaN, which no range
  // check accepts, instead of indexing the month table with it.
  if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(day))
    return std::numeric_limits<double>::quiet_NaN();
  // Months outside 0 to 11 carry into the year: month 13 gives y + 1 and month 1, and month -1
  // gives y - 1 and month 11. The day is added as a plain offset, so day 0 is the last day of the
  // month before.
  const double y = year + std::floor(month / 12);
  const double m = floorMod(month, 12);
  const bool leap = daysInYear(y) == 366;
  return dayFromYear(y) + monthStarts(leap)[static_cast<std::size_t>(m)] + day - 1;
}

double makeDate(double year, double month, double day, double hours, double minutes,
                double seconds, double ms) {
  return makeDay(year, month, day) * kMsPerDay + ((hours * 60 + minutes) * 60 + seconds) * 1000 + ms;
}

bool isTimeClipValid(double t) { return std::fabs(t) <= kMaxTimeValue; }

double makeDateFromFields(std::span<const std::optional<double>> fields) {
  // Present fields are floored and absent ones take these defaults, so {2000} gives 1 January 2000
  // at 00:00. A result outside the valid range, including NaN, gives 0.
  static constexpr double kDefaults[7] = {1970, 0, 1, 0, 0, 0, 0};
  double f[7];
  for (std::size_t i = 0; i < 7; ++i) {
    f[i] = i < fields.size() && fields[i] ? std::floor(*fields[i]) : kDefaults[i];
  }
  const double t = makeDate(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
  return isTimeClipValid(t) ? t : 0.0;
}

double localTimeOffsetAt(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return 0.0;
  // tm_gmtoff counts seconds east of UTC, so one hour east (3600) gives -3600000.
  return -static_cast<double>(local.tm_gmtoff) * kMsPerSecond;
}

double localTimeOffsetNow() { return localTimeOffsetAt(std::time(nullptr)); }

double currentTime() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // duration_cast truncates to whole milliseconds.
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

double replaceDateFields(double t, double offset, std::optional<double> year,
                         std::optional<double> month, std::optional<double> day) {
  // Fields not passed in come from the local time. The time within the day is kept, and the offset
  // is added back at the end.
  const double local = t - offset;
  const double y = year.value_or(yearFromTime(local));
  const double m = month.value_or(monthFromTime(local));
  const double d = day.value_or(dateFromTime(local));
  return makeDay(y, m, d) * kMsPerDay + timeWithinDay(local) + offset;
}

double replaceTimeFields(double t, double offset, std::optional<double> hours,
                         std::optional<double> minutes, std::optional<double> seconds,
                         std::optional<double> ms) {
  const double local = t - offset;
  const double h = hours.value_or(hourFromTime(local));
  const double mi = minutes.value_or(minFromTime(local));
  const double s = seconds.value_or(secFromTime(local));
  const double milli = ms.value_or(msFromTime(local));
  // Rebuilds from the start of the local day, so hours above 23 or negative minutes carry into the
  // days on either side.
  return dayFromTime(local) * kMsPerDay + ((h * 60 + mi) * 60 + s) * 1000 + milli + offset;
}

// Reads left to right. Blanks and commas are skipped, a '-' not followed by a digit is skipped,
// and text in parentheses is skipped with nesting; '+', '-', '/' and ':' only set previousSign.
// Digit runs go to takeNumber with the character after them, and letter runs, or any other single
// character, go to takeWord. For "Jan 2 2000 10:30 PM" the result is month 0, day 2, year 2000,
// hour 10 and minute 30, and pm then makes the hour 22.
std::optional<double> parseDateString(std::string_view text, double localOffset) {
  if (text.empty()) return std::nullopt;
  DateTextState s;
  const std::size_t limit = text.size();
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < limit) {
    const unsigned char c = at(i++);
    if (isBlank(c) || c == ',') continue;
    if (c == '-' && !(i < limit && isDigit(at(i)))) continue;
    if (c == '(') {
      int depth = 1;
      while (i < limit) {
        const unsigned char k = at(i++);
        if (k == '(') ++depth;
        else if (k == ')' && --depth <= 0) break;
      }
      continue;
    }
    if (c == '-' || c == '+' || c == '/' || c == ':') {
      s.previousSign = static_cast<char>(c);
      continue;
    }
    if (isDigit(c)) {
      long long n = c - '0';
      while (i < limit && isDigit(at(i))) {
        // Digits after n passes 100000000 are consumed but not added, which caps n.
        if (n < 100000000) n = n * 10 + (at(i) - '0');
        ++i;
      }
      const bool moreText = i < limit;
      if (!takeNumber(s, n, moreText, moreText ? at(i) : 0)) return std::nullopt;
      // Cleared so that a sign applies only to the number right after it.
      s.previousSign = 0;
      continue;
    }
    const std::size_t start = i - 1;
    if (isLetter(c)) {
      while (i < limit && isLetter(at(i))) ++i;
    }
    if (!takeWord(s, text.substr(start, i - start))) return std::nullopt;
  }
  // Year, month and day are required; a missing hour, minute or second becomes 0.
  if (s.year < 0 || s.month < 0 || s.day < 0) return std::nullopt;
  const double t = makeDate(static_cast<double>(s.year), static_cast<double>(s.month),
                            static_cast<double>(s.day), s.hour < 0 ? 0.0 : static_cast<double>(s.hour),
                            s.minute < 0 ? 0.0 : static_cast<double>(s.minute),
                            s.second < 0 ? 0.0 : static_cast<double>(s.second), 0);
  // A zone read from the text is converted from minutes west to milliseconds; without one, the
  // local offset is used.
  return t + (s.zoneGiven ? static_cast<double>(s.zone) * kMsPerMinute : localOffset);
}

std::string formatDateString(double t, double localOffset) {
  const Fields f = fieldsOf(t - localOffset);
  const long long m = static_cast<long long>(std::floor(localOffset / kMsPerMinute));
  // m is the offset in whole minutes west, and zone turns it into a signed hhmm east: -330 gives
  // 530, printed GMT+530, and 300 gives -500.
  const long long zone = -(m % 60) - (m / 60) * 100;
  // Years 0 and below are printed as 1 - year followed by B.C., so year 0 prints 0001 B.C.
  const bool beforeChrist = f.year <= 0;
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%s %s %02d %02d:%02d:%02d GMT%+04lld %s%s%04d%s",
                kWeekDayNames[static_cast<std::size_t>(f.weekDay)],
                kMonthNames[static_cast<std::size_t>(f.month)], f.day, f.hours, f.minutes,
                f.seconds, zone, "", "", beforeChrist ? 1 - f.year : f.year,
                beforeChrist ? " B.C." : "");
  return buffer;
}

std::string formatGmtString(double t) {
  const Fields f = fieldsOf(t);
  const bool beforeChrist = f.year <= 0;
  char buffer[128];
  // t = 0 prints Thu, 01 Jan 1970 00:00:00 GMT.
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT%s",
                kWeekDayNames[static_cast<std::size_t>(f.weekDay)], f.day,
                kMonthNames[static_cast<std::size_t>(f.month)], beforeChrist ? 1 - f.year : f.year,
                f.hours, f.minutes, f.seconds, beforeChrist ? " B.C." : "");
  return buffer;
}

int yearForGetYear(int fullYear) {
  // 1999 gives 99, and 2000 stays 2000.
  return (fullYear >= 1900 && fullYear <= 1999) ? fullYear - 1900 : fullYear;
}

// The range is tested on the double itself, so 99 gives 1999 and 100 stays 100.
double yearForSetYear(double year) { return (year >= 0 && year <= 99) ? year + 1900 : year; }

}  // namespace script
