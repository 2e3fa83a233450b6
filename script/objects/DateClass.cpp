// The Date class: construction, the local and UTC getters and setters, the text forms, and
// Date.parse and Date.UTC.
#include <cmath>

#include "script/EngineContext.h"
#include "script/ScriptStrings.h"
#include "script/SystemHeap.h"
#include "script/objects/CoreObjects.h"
#include "script/objects/DateMath.h"
#include "script/objects/ObjectSupport.h"

namespace script {

namespace {

// Positions match the names in registerDateClass; dispatchDateMethod's range tests rely on every
// getter lying between kGetDate and kGetYear and every setter between kSetDate and kSetYear.
enum DateName { kParse, kGetDate, kGetDay, kGetFullYear, kGetHours, kGetMilliseconds,
                kGetMinutes, kGetMonth, kGetSeconds, kGetTime, kGetTimezoneOffset, kGetUTCDate,
                kGetUTCDay, kGetUTCFullYear, kGetUTCHours, kGetUTCMilliseconds, kGetUTCMinutes,
                kGetUTCMonth, kGetUTCSeconds, kGetYear, kSetDate, kSetFullYear, kSetHours,
                kSetMinutes, kSetMilliseconds, kSetMonth, kSetSeconds, kSetTime, kSetUTCDate,
                kSetUTCFullYear, kSetUTCHours, kSetUTCMilliseconds, kSetUTCMinutes,
                kSetUTCMonth, kSetUTCSeconds, kSetYear, kToGMTString, kToLocaleString, kUTC };

// UTC minus local time in ms, taken once when the class is registered.
double gLocalTimeOffset = 0;

// A field argument: an integer unchanged, a double floored, anything else absent.
std::optional<double> fieldArgument(ArgumentList arguments, std::uint32_t i) {
  // For example, 3.7 gives 3 and -1.2 gives -2, because floor rounds down.
  const ScriptValue value = argumentAt(arguments, i);
  if (value.tag == kTagInteger) return static_cast<double>(value.integer);
  if (value.tag == kTagDouble) return std::floor(value.number);
  return std::nullopt;
}

double dateFromArguments(ArgumentList arguments) {
  // Seven fields in argument order, with missing or non-numeric ones absent, go to
  // makeDateFromFields.
  std::optional<double> fields[7];
  for (std::uint32_t i = 0; i < 7; ++i) fields[i] = fieldArgument(arguments, i + 1);
  return makeDateFromFields(fields);
}

double toDateValue(const ScriptValue& value) {
  // Any tag other than a number or string keeps the current time, and a string that does not parse
  // falls back to it too.
  double t = currentTime();
  switch (value.tag) {
    case kTagDouble: t = value.number; break;
    case kTagInteger: t = static_cast<double>(value.integer); break;
    case kTagString:
      t = parseDateString(stringValueToAnsi(value), gLocalTimeOffset).value_or(currentTime());
      break;
    default: break;
  }
  // A value outside the clip range becomes 0, not NaN.
  return isTimeClipValid(t) ? t : 0;
}

ScriptValue timeInteger(double t) {
  // NaN stays NaN, and any other value is truncated to an integer.
  return std::isnan(t) ? ScriptValue::nan() : ScriptValue::fromInteger(static_cast<std::int64_t>(t));
}

void constructDate(EngineContext& ctx, HostClass& cls, ArgumentList arguments,
                   ScriptValue& out) {
  const std::uint32_t count = argumentCount(arguments);
  double t = currentTime();
  // One argument is a time value or a date text, while two or more are local fields that adding
  // the offset turns into UTC; for example, with an offset of -3600000, local midnight becomes
  // 23:00 UTC on the day before.
  if (count == 1) {
    t = toDateValue(arguments[1]);
  } else if (count >= 2) {
    const double fields = dateFromArguments(arguments);
    t = fields + gLocalTimeOffset;
  }
  // Each instance's data is a single heap double holding its time value, which the methods reach
  // through the data pointer.
  auto* data = static_cast<double*>(engineMalloc(&ctx, sizeof(double)));
  *data = t;
  newHostObject(ctx, out, &cls, data);
}

void callDate(EngineContext& ctx, HostClass&, void*, ScriptValue& out, ArgumentList) {
  // Date called without new ignores its arguments and returns the current time as text.
  out = newAsciiString(ctx, formatDateString(currentTime(), gLocalTimeOffset));
}

ScriptValue getter(int name, double t) {
  // Local getters read their fields from t minus the offset, while the UTC getters read t
  // directly.
  const double local = t - gLocalTimeOffset;
  switch (name) {
    case kGetDate: return ScriptValue::fromInteger(dateFromTime(local));
    case kGetDay: return ScriptValue::fromInteger(weekDay(local));
    case kGetFullYear: return timeInteger(yearFromTime(local));
    case kGetHours: return ScriptValue::fromInteger(hourFromTime(local));
    case kGetMilliseconds: return ScriptValue::fromInteger(msFromTime(t));
    case kGetMinutes: return ScriptValue::fromInteger(minFromTime(local));
    case kGetMonth: return ScriptValue::fromInteger(monthFromTime(local));
    case kGetSeconds: return ScriptValue::fromInteger(secFromTime(local));
    case kGetTime: return timeInteger(t);
    case kGetTimezoneOffset: return ScriptValue::fromInteger(
        static_cast<std::int64_t>(std::trunc(gLocalTimeOffset / kMsPerMinute)));
    case kGetUTCDate: return ScriptValue::fromInteger(dateFromTime(t));
    case kGetUTCDay: return ScriptValue::fromInteger(weekDay(t));
    case kGetUTCFullYear: return timeInteger(yearFromTime(t));
    case kGetUTCHours: return ScriptValue::fromInteger(hourFromTime(t));
    case kGetUTCMilliseconds: return ScriptValue::fromInteger(msFromTime(t));
    case kGetUTCMinutes: return ScriptValue::fromInteger(minFromTime(t));
    case kGetUTCMonth: return ScriptValue::fromInteger(monthFromTime(t));
    case kGetUTCSeconds: return ScriptValue::fromInteger(secFromTime(t));
    case kGetYear:
      return ScriptValue::fromInteger(yearForGetYear(static_cast<int>(yearFromTime(local))));
    default: return ScriptValue();
  }
}

// The set methods: nothing changes unless the first argument is a number; the new time value is
// kept only inside the valid range. The (new or unchanged) time value is the result.
double setter(int name, double t, ArgumentList arguments) {
  // Only the first argument must be a number; later ones are passed on as absent when missing.
  const auto a1 = fieldArgument(arguments, 1);
  if (!a1) return t;
  const auto a2 = fieldArgument(arguments, 2);
  const auto a3 = fieldArgument(arguments, 3);
  const auto a4 = fieldArgument(arguments, 4);
  const double off = gLocalTimeOffset;
  double result = t;
  switch (name) {
    // Each local setter passes the offset and its UTC twin passes 0; the arguments fill the slots
    // from the named field onward, with nullopt for the fields before it.
    case kSetDate: result = replaceDateFields(t, off, std::nullopt, std::nullopt, a1); break;
    case kSetUTCDate: result = replaceDateFields(t, 0, std::nullopt, std::nullopt, a1); break;
    case kSetFullYear: result = replaceDateFields(t, off, a1, a2, a3); break;
    case kSetUTCFullYear: result = replaceDateFields(t, 0, a1, a2, a3); break;
    case kSetMonth: result = replaceDateFields(t, off, std::nullopt, a1, a2); break;
    case kSetUTCMonth: result = replaceDateFields(t, 0, std::nullopt, a1, a2); break;
    case kSetHours: result = replaceTimeFields(t, off, a1, a2, a3, a4); break;
    case kSetUTCHours: result = replaceTimeFields(t, 0, a1, a2, a3, a4); break;
    case kSetMinutes: result = replaceTimeFields(t, off, std::nullopt, a1, a2, a3); break;
    case kSetUTCMinutes: result = replaceTimeFields(t, 0, std::nullopt, a1, a2, a3); break;
    case kSetSeconds:
      result = replaceTimeFields(t, off, std::nullopt, std::nullopt, a1, a2);
      break;
    case kSetUTCSeconds:
      result = replaceTimeFields(t, 0, std::nullopt, std::nullopt, a1, a2);
      break;
    case kSetMilliseconds:
      result = replaceTimeFields(t, off, std::nullopt, std::nullopt, std::nullopt, a1);
      break;
    case kSetUTCMilliseconds:
      result = replaceTimeFields(t, 0, std::nullopt, std::nullopt, std::nullopt, a1);
      break;
    case kSetTime: {
      const ScriptValue v = argumentAt(arguments, 1);
      // Because a1 is present, the argument is an integer or a double, so number is read only for
      // a double.
      result = v.tag == kTagInteger ? static_cast<double>(v.integer) : v.number;
      break;
    }
    case kSetYear: {
      const ScriptValue v = argumentAt(arguments, 1);
      // An integer year is narrowed to 32 bits before yearForSetYear, and a double uses its
      // floored value.
      const double year = v.tag == kTagInteger
                              ? static_cast<double>(static_cast<std::int32_t>(v.integer))
                              : *a1;
      result = replaceDateFields(t, off, yearForSetYear(year), std::nullopt, std::nullopt);
      break;
    }
    default: break;
  }
  // A result outside the clip range leaves the date unchanged, and that unchanged value is
  // returned.
  return isTimeClipValid(result) ? result : t;
}

ScriptValue parseArgument(EngineContext&, ArgumentList arguments) {
  // Date.parse with no argument gives 0.
  if (argumentCount(arguments) == 0) return ScriptValue::fromInteger(0);
  return timeInteger(toDateValue(arguments[1]));
}

int dispatchDateMethod(EngineContext& ctx, HostClass& cls, void* data, Atom atom,
                       ScriptValue& out, ArgumentList arguments) {
  auto* time = static_cast<double*>(data);
  const int name = namesOf(cls).indexOf(atom);
  // parse and UTC work on the class object and on instances alike, so they are tested before the
  // null-data check.
  if (name == kParse) {
    out = parseArgument(ctx, arguments);
  } else if (name == kUTC) {
    out = timeInteger(dateFromArguments(arguments));
  } else if (time == nullptr) {
    if (atom != kAtomToString) return 0;
    out = newAsciiString(ctx, "[object Date]");
  } else if (atom == kAtomToString || name == kToLocaleString) {
    out = newAsciiString(ctx, formatDateString(*time, gLocalTimeOffset));
  } else if (atom == kAtomValueOf) {
    out = timeInteger(*time);
  } else if (name == kToGMTString) {
    out = newAsciiString(ctx, formatGmtString(*time));
  } else if (name >= kGetDate && name <= kGetYear) {
    out = getter(name, *time);
  } else if (name >= kSetDate && name <= kSetYear) {
    *time = setter(name, *time, arguments);
    out = timeInteger(*time);
  } else {
    return 0;
  }
  return 1;
}

}  // namespace

void registerDateClass(EngineContext& ctx) {
  // The offset is read before the class is defined, so every later Date call and instance shares
  // this one value.
  gLocalTimeOffset = localTimeOffsetNow();
  HostClass* cls = defineNamedClass(
      ctx, {"parse", "getDate", "getDay", "getFullYear", "getHours", "getMilliseconds",
            "getMinutes", "getMonth", "getSeconds", "getTime", "getTimezoneOffset", "getUTCDate",
            "getUTCDay", "getUTCFullYear", "getUTCHours", "getUTCMilliseconds", "getUTCMinutes",
            "getUTCMonth", "getUTCSeconds", "getYear", "setDate", "setFullYear", "setHours",
            "setMinutes", "setMilliseconds", "setMonth", "setSeconds", "setTime", "setUTCDate",
            "setUTCFullYear", "setUTCHours", "setUTCMilliseconds", "setUTCMinutes",
            "setUTCMonth", "setUTCSeconds", "setYear", "toGMTString", "toLocaleString", "UTC"});
  cls->call = callDate;
  cls->method = dispatchDateMethod;
  cls->property = noProperties;
  cls->construct = constructDate;
  // freeNativeData is the finalizer for the heap double that each instance holds.
  cls->finalize = freeNativeData;
  bindClassObject(ctx, "Date", cls);
}

}  // namespace script
