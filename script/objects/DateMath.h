#pragma once
// Date arithmetic on time values (milliseconds since 1 January 1970 00:00:00 UTC, as doubles),
// the local time-zone offset, the date-text parser and the text forms of Date.
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace script {

inline constexpr double kMsPerSecond = 1000.0;
inline constexpr double kMsPerMinute = 60000.0;
inline constexpr double kMsPerHour = 3600000.0;
inline constexpr double kMsPerDay = 86400000.0;
inline constexpr double kMaxTimeValue = 8.64e15;

double dayFromTime(double t);
double timeWithinDay(double t);
int daysInYear(double year);
double dayFromYear(double year);
double timeFromYear(double year);
double yearFromTime(double t);
bool inLeapYear(double t);
int dayWithinYear(double t);
int monthFromTime(double t);
int dateFromTime(double t);
int weekDay(double t);
int hourFromTime(double t);
int minFromTime(double t);
int secFromTime(double t);
int msFromTime(double t);
double makeDay(double year, double month, double day);
double makeDate(double year, double month, double day, double hours, double minutes,
                double seconds, double ms);
// A time value is valid when its magnitude is at most 8.64e15 ms (NaN is not).
bool isTimeClipValid(double t);

// makeDateFromArgs' arithmetic: up to seven fields (year, month, day, hours, minutes, seconds,
// ms), each present when the argument was an integer or a double (floored); absent fields take
// 1970, 0, 1, 0, 0, 0, 0. 0 when the result lies outside the valid range. new Date adds the
// local offset to it, Date.UTC does not.
double makeDateFromFields(std::span<const std::optional<double>> fields);

// UTC minus local time in ms (positive west of UTC), from the C library's zone for the given
// instant; 0 when the library cannot convert it.
double localTimeOffsetAt(std::time_t when);
// The offset in force now; Date takes it once, at registration.
double localTimeOffsetNow();
// The system's UTC clock as a time value.
double currentTime();

// Replaces the given date fields (year, month, day) of t, keeping the time within the day; with
// a non-zero offset the work is done on local time (t - offset) and the offset added back.
double replaceDateFields(double t, double offset, std::optional<double> year,
                         std::optional<double> month, std::optional<double> day);
// Replaces the given time fields of t, keeping the day.
double replaceTimeFields(double t, double offset, std::optional<double> hours,
                         std::optional<double> minutes, std::optional<double> seconds,
                         std::optional<double> ms);

// Parses a date text (8-bit, system code page); the time value, or none when it fails. A text
// without a zone is local time (offset added).
std::optional<double> parseDateString(std::string_view text, double localOffset);

// The text of toString and toLocaleString: local fields of t.
std::string formatDateString(double t, double localOffset);
// The text of toGMTString: UTC fields of t.
std::string formatGmtString(double t);

// getYear: the year minus 1900 for 1900 to 1999, else the full year.
int yearForGetYear(int fullYear);
// setYear: 0 to 99 mean 1900 to 1999.
double yearForSetYear(double year);

}  // namespace script
