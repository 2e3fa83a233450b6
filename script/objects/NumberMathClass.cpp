// The Number class (the class of every numeric value) and the global Math object.
#include <cmath>
#include <ctime>
#include <limits>

#include "script/Atoms.h"
#include "script/Conversions.h"
#include "script/EngineContext.h"
#include "script/Random.h"
#include "script/ScriptStrings.h"
#include "script/objects/CoreObjects.h"
#include "script/objects/NumberFormat.h"
#include "script/objects/ObjectSupport.h"

namespace script {

namespace {

// Positions of the names that registerNumberClass gives to defineNamedClass; indexOf returns these
// positions, so the two orders must stay the same.
enum NumberName { kMaxValue, kMinValue, kNaNName, kNegativeInfinity, kPositiveInfinity, kFormat };

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Constructing and calling both give a number: no argument gives the integer 0, otherwise the
// first argument converted by toNumberValue, and any further arguments are ignored.
void constructNumber(EngineContext& ctx, HostClass&, ArgumentList arguments, ScriptValue& out) {
  out = argumentCount(arguments) == 0 ? ScriptValue::fromInteger(0)
                                      : toNumberValue(ctx, arguments[1]);
}

// Calling Number as a function behaves exactly like constructing it.
void callNumber(EngineContext& ctx, HostClass& cls, void*, ScriptValue& out,
                ArgumentList arguments) {
  constructNumber(ctx, cls, arguments, out);
}

ScriptValue numberText(EngineContext& ctx, const ScriptValue& value, ArgumentList arguments) {
  switch (value.tag) {
    case kTagInteger: {
      // Only an integer radix argument counts, so a missing or double radix means 10;
      // integerToRadixText also turns a radix outside 2..36 into 10 (toString(16) on 255 gives
      // "ff").
      const auto radix = integerArgument(arguments, 1);
      return newAsciiString(ctx, integerToRadixText(value.integer,
                                                    radix ? static_cast<int>(*radix) : 10));
    }
    case kTagDouble: {
      char buffer[64];
      // Doubles ignore the radix and use "%g", six significant digits: 3.14159265 becomes
      // "3.14159". A negative n from a failed snprintf gives an empty string.
      const int n = std::snprintf(buffer, sizeof buffer, "%g", value.number);
      return newAsciiString(ctx, std::string_view(buffer, n > 0 ? n : 0));
    }
    // Any other tag, NaN among them, prints as "NaN".
    default: return newAsciiString(ctx, "NaN");
  }
}

ScriptValue formatNumber(EngineContext& ctx, const ScriptValue& value, ArgumentList arguments) {
  // NaN never reaches the template. A non-string template, or one that fails the template check,
  // falls back to the value's plain string form; any value that is not an integer is read as a
  // double.
  if (value.tag == kTagNaN) return newAsciiString(ctx, "NaN");
  const ScriptValue templ = argumentAt(arguments, 1);
  if (templ.tag == kTagString) {
    const std::u16string_view text = stringView(templ);
    const auto formatted = value.tag == kTagInteger
                               ? formatIntegerWithTemplate(text, value.integer)
                               : formatDoubleWithTemplate(text, value.number);
    if (formatted) return newString(ctx, *formatted);
  }
  return toStringValue(ctx, value);
}

int dispatchNumberMethod(EngineContext& ctx, HostClass& cls, void* data, Atom atom,
                         ScriptValue& out, ArgumentList arguments) {
  const ScriptValue* receiver = receiverOf(data);
  // A null receiver means the method was called on the Number class object itself, not on a
  // numeric value.
  if (receiver == nullptr) {
    if (atom == kAtomToString) {
      out = newAsciiString(ctx, "[type Function]");
    } else if (atom == kAtomValueOf) {
      // valueOf on the class object returns the global that registerNumberClass bound under
      // "Number".
      out = ctx.globals[static_cast<std::size_t>(internName(ctx, "Number"))];
    } else {
      // Returning 0 tells the caller the name is not a method here; 1 means out was set.
      return 0;
    }
    return 1;
  }
  if (atom == kAtomToString) {
    out = numberText(ctx, *receiver, arguments);
  } else if (atom == kAtomValueOf) {
    out = *receiver;
  } else if (namesOf(cls).indexOf(atom) == kFormat) {
    out = formatNumber(ctx, *receiver, arguments);
  } else {
    return 0;
  }
  return 1;
}

int accessNumberProperty(EngineContext& ctx, HostClass& cls, void*, Atom atom, int isPut,
                         ScriptValue& value) {
  (void)ctx;
  ScriptValue constant;
  // A read gives the constant. A put to a constant's name returns 1 but stores nothing, so the
  // constants stay fixed. Any other name, "format" included, is not a property: a read clears
  // value and returns 0.
  switch (namesOf(cls).indexOf(atom)) {
    case kMaxValue: constant = ScriptValue::fromDouble(1.7976931348623157e308); break;
    // MIN_VALUE is the smallest positive normal double, not the smallest subnormal one.
    case kMinValue: constant = ScriptValue::fromDouble(2.2250738585072014e-308); break;
    case kNaNName: constant = ScriptValue::nan(); break;
    case kNegativeInfinity: constant = ScriptValue::fromDouble(-kInfinity); break;
    case kPositiveInfinity: constant = ScriptValue::fromDouble(kInfinity); break;
    default:
      if (isPut == 0) value = ScriptValue();
      return 0;
  }
  if (isPut == 0) value = constant;
  return 1;
}

// Math

enum MathName { kAbs, kAcos, kAsin, kAtan, kAtan2, kCeil, kCos, kExp, kFloor, kLog, kMax, kMin,
                // Positions of the names interned in registerMathClass: entries before kE are
                // methods and kE onward are constants, a split that dispatchMathMethod and
                // accessMathProperty both rely on.
                kPow, kRandom, kRound, kSin, kSqrt, kTan, kE, kLn10, kLn2, kLog10e, kLog2e, kPi,
                kSqrt1_2, kSqrt2 };

using UnaryFunction = double (*)(double);

// Captureless lambdas convert to plain function pointers. Every one-argument name that reaches
// mathFunction's default case has an entry, so the null default is never called from there.
UnaryFunction unaryFunction(int name) {
  switch (name) {
    case kAbs: return [](double x) { return std::fabs(x); };
    case kAcos: return [](double x) { return std::acos(x); };
    case kAsin: return [](double x) { return std::asin(x); };
    case kAtan: return [](double x) { return std::atan(x); };
    case kCeil: return [](double x) { return std::ceil(x); };
    case kCos: return [](double x) { return std::cos(x); };
    case kExp: return [](double x) { return std::exp(x); };
    case kFloor: return [](double x) { return std::floor(x); };
    case kLog: return [](double x) { return std::log(x); };
    case kSin: return [](double x) { return std::sin(x); };
    case kSqrt: return [](double x) { return std::sqrt(x); };
    case kTan: return [](double x) { return std::tan(x); };
    default: return nullptr;
  }
}

// The argument as a double; none for a missing argument or NaN.
std::optional<double> numberArgument(EngineContext& ctx, ArgumentList arguments,
                                     std::uint32_t i) {
  // Arguments are 1-based, so i equal to the count is still present. A conversion that ends with
  // the NaN tag also gives none, and callers turn that into NaN.
  if (i > argumentCount(arguments)) return std::nullopt;
  const ScriptValue number = toNumberValue(ctx, arguments[i]);
  if (number.tag == kTagInteger) return static_cast<double>(number.integer);
  if (number.tag == kTagDouble) return number.number;
  return std::nullopt;
}

ScriptValue mathExtreme(EngineContext& ctx, ArgumentList arguments, bool max) {
  std::vector<double> values;
  // A missing or NaN argument makes the result NaN at once, and no arguments also gives NaN. The
  // result is always a double, even for integers: max(1, 2) gives 2.0.
  for (std::uint32_t i = 1; i <= argumentCount(arguments); ++i) {
    const auto x = numberArgument(ctx, arguments, i);
    if (!x) return ScriptValue::nan();
    values.push_back(*x);
  }
  if (values.empty()) return ScriptValue::nan();
  return ScriptValue::fromDouble(max ? mathMaxOf(values) : mathMinOf(values));
}

ScriptValue mathPow(EngineContext& ctx, ArgumentList arguments) {
  const auto x = numberArgument(ctx, arguments, 1);
  const auto y = numberArgument(ctx, arguments, 2);
  if (!x || !y) return ScriptValue::nan();
  // The exact path checks the arguments' own tags, not the converted values. For example, pow(2,
  // 10) gives the integer 1024, pow(2, -1) the double 0.5, and pow(2, 60) a double because 2^60 is
  // not below 2^53. Both indexes exist here because x and y were found.
  if (arguments[1].tag == kTagInteger && arguments[2].tag == kTagInteger) {
    if (auto exact = mathPowExactInteger(arguments[1].integer, arguments[2].integer)) {
      return ScriptValue::fromInteger(*exact);
    }
  }
  return ScriptValue::fromDouble(std::pow(*x, *y));
}

ScriptValue mathRound(EngineContext& ctx, ArgumentList arguments) {
  const auto x = numberArgument(ctx, arguments, 1);
  if (!x || std::isnan(*x)) return ScriptValue::nan();
  // Infinities pass through as doubles, since mathRoundToInt32 would make them 0. Finite values
  // round half up and wrap: 2.5 gives 3, -2.5 gives -2, and 2147483648 wraps to -2147483648.
  if (std::isinf(*x)) return ScriptValue::fromDouble(*x);
  return ScriptValue::fromInteger(mathRoundToInt32(*x));
}

ScriptValue mathFunction(EngineContext& ctx, int name, ArgumentList arguments) {
  switch (name) {
    case kMax: return mathExtreme(ctx, arguments, true);
    case kMin: return mathExtreme(ctx, arguments, false);
    case kPow: return mathPow(ctx, arguments);
    // random ignores any arguments.
    case kRandom: return ScriptValue::fromDouble(randomDouble());
    case kRound: return mathRound(ctx, arguments);
    case kAtan2: {
      // atan2 reads y from the first argument and x from the second, the order that std::atan2
      // takes.
      const auto y = numberArgument(ctx, arguments, 1);
      const auto x = numberArgument(ctx, arguments, 2);
      if (!x || !y) return ScriptValue::nan();
      return ScriptValue::fromDouble(std::atan2(*y, *x));
    }
    default: {
      const auto x = numberArgument(ctx, arguments, 1);
      if (!x) return ScriptValue::nan();
      return ScriptValue::fromDouble(unaryFunction(name)(*x));
    }
  }
}

int dispatchMathMethod(EngineContext& ctx, HostClass& cls, void*, Atom atom, ScriptValue& out,
                       ArgumentList arguments) {
  if (atom == kAtomToString) {
    out = newAsciiString(ctx, "[object Math]");
    return 1;
  }
  const int name = namesOf(cls).indexOf(atom);
  // Unknown names (-1) and constants' positions are not methods, so the call returns 0; toString
  // is answered before the lookup.
  if (name < 0 || name >= kE) return 0;
  out = mathFunction(ctx, name, arguments);
  return 1;
}

int accessMathProperty(EngineContext&, HostClass& cls, void*, Atom atom, int isPut,
                       ScriptValue& value) {
  // One value for each name from kE to kSqrt2, in the enum's order, indexed by name - kE.
  static constexpr double kConstants[] = {2.718281828459045,  2.302585092994046,
                                          0.6931471805599453, 0.4342944819032518,
                                          1.4426950408889634, 3.141592653589793,
                                          0.7071067811865476, 1.4142135623730951};
  const int name = namesOf(cls).indexOf(atom);
  // Unknown names and method names are not properties: a read clears value. A put to a constant
  // returns 1 without storing anything.
  if (name < kE) {
    if (isPut == 0) value = ScriptValue();
    return 0;
  }
  if (isPut == 0) value = ScriptValue::fromDouble(kConstants[name - kE]);
  return 1;
}

}  // namespace

void registerNumberClass(EngineContext& ctx) {
  // The order of these names must match NumberName.
  HostClass* cls = defineNamedClass(ctx, {"MAX_VALUE", "MIN_VALUE", "NaN", "NEGATIVE_INFINITY",
                                          "POSITIVE_INFINITY", "format"});
  cls->call = callNumber;
  cls->method = dispatchNumberMethod;
  cls->property = accessNumberProperty;
  cls->construct = constructNumber;
  // One class serves the integer, double and NaN tags, so every numeric value gets its methods and
  // properties here.
  ctx.classTable[kTagInteger] = cls;
  ctx.classTable[kTagDouble] = cls;
  ctx.classTable[kTagNaN] = cls;
  bindClassObject(ctx, "Number", cls);
}

void registerMathClass(EngineContext& ctx) {
  const NameTable names = internNameTable(
      ctx, {"abs", "acos", "asin", "atan", "atan2", "ceil", "cos", "exp", "floor", "log", "max",
            "min", "pow", "random", "round", "sin", "sqrt", "tan", "E", "LN10", "LN2", "LOG10E",
            "LOG2E", "PI", "SQRT1_2", "SQRT2"});
  // The random sequence is seeded once, from the current time in seconds, when Math is registered.
  seedRandom(static_cast<std::uint32_t>(std::time(nullptr)));
  // The class starts with an empty table and is then given the interned atoms, so that its
  // positions match MathName.
  HostClass* cls = defineNamedClass(ctx, {});
  static_cast<NameTable*>(cls->classData)->atoms = names.atoms;
  cls->method = dispatchMathMethod;
  cls->property = accessMathProperty;
  bindClassObject(ctx, "Math", cls);
}

}  // namespace script
