/*
 * Converts between script values and automation variants for ActiveX calls. variantToValue turns a
 * returned variant into a script value, valueToVariant goes the other way, and storeByRefVariant
 * writes a script value into the target of a by-reference variant. DispArguments converts a call's
 * arguments by a parameter signature and owns the cells that its by-reference variants point at;
 * after the call, WriteBack copies the numeric results from those cells into the caller's argument
 * slots. Enumerator objects reach scripts as integer handles, stored in the ActiveX class data by
 * keepEnumerator and resolved again by findEnumerator.
 */
#include "viewer/objects/VariantConversion.h"

#include <cmath>

#include "script/Conversions.h"
#include "script/ScriptStrings.h"
#include "script/objects/CoreObjects.h"
#include "script/objects/DateMath.h"
#include "viewer/objects/ActiveXObject.h"

namespace catalogo {
namespace {

using script::ScriptValue;

// Milliseconds in a day (24 × 60 × 60 × 1000). Automation dates count days while script times
// count milliseconds.
constexpr double kDayMilliseconds = 86400000.0;

// The time value of a Date object, nothing for any other value.
std::optional<double> dateTimeOf(script::EngineContext& ctx, const ScriptValue& value) {
  // A Date's native data holds its time value as a double. A Date without native data counts as no
  // date at all.
  if (!isInstanceOf(value, ctx, "Date") || value.host->nativeData == nullptr) return std::nullopt;
  return *static_cast<const double*>(value.host->nativeData);
}

// Integers and doubles pass straight through. Other values go through the script's number
// conversion, and only a result that is neither an integer nor a double yields nothing.
std::optional<double> numberOf(script::EngineContext& ctx, const ScriptValue& value) {
  if (value.tag == script::kTagInteger) return static_cast<double>(value.integer);
  if (value.tag == script::kTagDouble) return value.number;
  const ScriptValue n = script::toNumberValue(ctx, value);
  if (n.tag == script::kTagInteger) return static_cast<double>(n.integer);
  if (n.tag == script::kTagDouble) return n.number;
  return std::nullopt;  // NaN
}

// An integer value is kept exactly. Any other value uses the number it was already converted to,
// narrowed by doubleToInt64.
std::int64_t integerOf(script::EngineContext& ctx, const ScriptValue& value, double number) {
  (void)ctx;
  return value.tag == script::kTagInteger ? value.integer : script::doubleToInt64(number);
}

std::u16string stringFormOf(script::EngineContext& ctx, const ScriptValue& value) {
  return script::stringValueToWide(script::toStringValue(ctx, value));
}

// The element type is decided by index 0 alone. If it holds a string, every element is turned into
// its string form, so ["a", 2] becomes the strings "a" and "2". Otherwise each element becomes a
// general variant.
com::Variant arrayToVariant(script::EngineContext& ctx, const ScriptValue& value) {
  const auto entries = script::arrayEntries(ctx, value);
  const std::int64_t length = value.array->length;
  const bool strings = !entries.empty() && entries.front().index == 0 && entries.front().value.tag == script::kTagString;
  com::SafeArray array;
  array.elementType = strings ? com::VT_BSTR : com::VT_VARIANT;
  // A length from 1 to 16777215 gives that many items. A zero, negative or larger length gives an
  // empty array, and then every entry is skipped below.
  if (length > 0 && length < (std::int64_t{1} << 24)) array.items.resize(static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < array.items.size(); ++i) {
    // Holes are pre-filled with empty strings or empty variants. endIfStopped is polled every 4096
    // items so that a stop request can end a long fill.
    if (i % 4096 == 0) script::endIfStopped(ctx);
    array.items[i] = strings ? com::Variant(std::u16string()) : com::Variant();
  }
  for (const auto& e : entries) {
    // Entries whose index falls outside the sized array are dropped.
    if (e.index < 0 || e.index >= static_cast<std::int64_t>(array.items.size())) continue;
    script::endIfStopped(ctx);
    array.items[static_cast<std::size_t>(e.index)] =
        strings ? com::Variant(stringFormOf(ctx, e.value)) : valueToVariant(ctx, e.value);
  }
  return com::Variant(std::move(array));
}

}  // namespace

double AutomationDateOrigin() { return script::makeDate(1899, 11, 30, 0, 0, 0, 0); }

// out starts as undefined, so every false return leaves it that way. A request for VT_EMPTY gets
// nothing.
bool variantToValue(script::EngineContext& ctx, ScriptValue& out, std::uint16_t requested, const com::Variant& given) {
  out = ScriptValue::undefined();
  if (requested == com::VT_EMPTY) return false;
  com::Variant v = given;
  // Coercion is tried only when a specific, different type is requested for a plain value. If
  // changeType throws, the given variant is used as it is.
  if (requested != com::VT_VARIANT && requested != given.vt() && !given.isByRef() && !given.isArray()) {
    try {
      v = com::changeType(given, requested);
    } catch (const com::Error&) {
      v = given;
    }
  }
  const std::uint16_t vt = v.vt();
  if (v.isArray()) {
    const com::SafeArray& array = v.array();
    if ((array.elementType & 0xC) == 0) {
      out = ScriptValue::null();  // a byte stream: no stream class in this viewer
      return true;
    }
    const auto n = static_cast<std::uint32_t>(array.items.size());
    out = script::newArrayValue(ctx, n);
    for (std::uint32_t i = 0; i < n; ++i) {
      ScriptValue element;
      // Each element is converted as a general variant. An element that fails to convert comes
      // back undefined, because the recursive call resets it first.
      variantToValue(ctx, element, com::VT_VARIANT, array.items[i]);
      script::putArrayElement(ctx, *out.array, i, element);
    }
    return true;
  }
  if (v.isByRef()) {
    const std::uint16_t base = vt & com::VT_TYPEMASK;
    // Only these four referenced types are followed. The referenced value is then converted as a
    // general variant.
    if (base != com::VT_I4 && base != com::VT_BSTR && base != com::VT_BOOL && base != com::VT_VARIANT) return false;
    return variantToValue(ctx, out, com::VT_VARIANT, com::readByRef(v));
  }
  switch (vt) {
    // The integer kinds, VT_ERROR included, become script integers. The float and currency kinds
    // below become doubles.
    case com::VT_I1:
    case com::VT_I2:
    case com::VT_I4:
    case com::VT_ERROR:
    case com::VT_UI1:
    case com::VT_I8:
      out = ScriptValue::fromInteger(v.integerValue());
      return true;
    case com::VT_R4:
    case com::VT_R8:
    case com::VT_CY:
      out = ScriptValue::fromDouble(v.toDouble());
      return true;
    case com::VT_DATE:
      // Days after the origin become milliseconds: 1.5 days adds 129600000 ms to
      // AutomationDateOrigin().
      out = ScriptValue::fromDouble(AutomationDateOrigin() + v.doubleValue() * kDayMilliseconds);
      return true;
    case com::VT_BSTR:
      out = script::stringValueFromWide(ctx, v.stringValue());
      return true;
    case com::VT_BOOL:
      out = ScriptValue::boolean(v.boolValue());
      return true;
    case com::VT_DISPATCH:
      if (!v.dispatchValue()) return false;
      wrapDispatch(ctx, out, v.dispatchValue());
      return true;
    case com::VT_UNKNOWN:
      if (!v.unknownValue()) return false;
      // The object is kept under a new enumerator handle and the script receives that integer.
      // Convert turns the integer back into the object when it is passed as VT_UNKNOWN.
      out = ScriptValue::fromInteger(keepEnumerator(ctx, v.unknownValue()));
      return true;
    default:
      return false;
  }
}

com::Variant valueToVariant(script::EngineContext& ctx, const ScriptValue& value) {
  switch (value.tag) {
    // Undefined becomes a null variant. Script integers are truncated to 32 bits on the next line.
    case script::kTagUndefined: return com::Variant::null();
    case script::kTagInteger: return com::Variant(static_cast<std::int32_t>(value.integer));
    case script::kTagString: return com::Variant(script::stringValueToWide(value));
    case script::kTagDouble: return com::Variant(value.number);
    case script::kTagBoolean: return com::Variant(value.word != 0);
    case script::kTagArray: return arrayToVariant(ctx, value);
    case script::kTagHostObject: {
      // An ActiveX wrapper passes its dispatch object and a Date passes its day count from the
      // origin. Any other host object becomes an empty variant.
      if (auto* data = activeXDataOf(ctx, value)) return com::Variant::dispatch(data->dispatch);
      if (auto t = dateTimeOf(ctx, value)) return com::Variant::date((*t - AutomationDateOrigin()) / kDayMilliseconds);
      return com::Variant();
    }
    default: return com::Variant();
  }
}

void storeByRefVariant(script::EngineContext& ctx, const ScriptValue& value, const com::Variant& reference) {
  // The target's type is the reference's type with the by-reference flag masked off.
  const std::uint16_t base = reference.vt() & com::VT_TYPEMASK;
  try {
    switch (base) {
      case com::VT_I2:
      case com::VT_I4:
      case com::VT_ERROR:
      case com::VT_I1:
      case com::VT_R4:
      case com::VT_R8:
      case com::VT_CY: {
        // A value that converts to NaN leaves the cell untouched.
        const auto number = numberOf(ctx, value);
        if (!number) return;
        if (base == com::VT_R4 || base == com::VT_R8 || base == com::VT_CY) {
          com::writeByRef(reference, com::Variant(*number));
        } else {
          // Integer-kind cells are written with a VT_I8 variant carrying integerOf's result. Float
          // and currency cells are written with the double.
          com::writeByRef(reference, com::Variant::integer(com::VT_I8, integerOf(ctx, value, *number)));
        }
        return;
      }
      case com::VT_DATE:
        // Only Date objects are stored. Any other value leaves the date cell as it was.
        if (auto t = dateTimeOf(ctx, value)) com::writeByRef(reference, com::Variant::date((*t - AutomationDateOrigin()) / kDayMilliseconds));
        return;
      case com::VT_BSTR: com::writeByRef(reference, com::Variant(stringFormOf(ctx, value))); return;
      case com::VT_BOOL: com::writeByRef(reference, com::Variant(script::toBooleanValue(ctx, value))); return;
      case com::VT_VARIANT: com::writeByRef(reference, valueToVariant(ctx, value)); return;
      default: return;
    }
  } catch (const com::Error&) {
    // A value that does not fit the cell leaves it as it was.
  }
}

DispArguments::DispArguments(script::EngineContext& ctx, const std::vector<std::uint16_t>& signature,
                             script::ArgumentList arguments)
    : ctx_(ctx), arguments_(arguments) {
  // One variant is made per signature entry, read from argument slots starting at 1, and extra
  // arguments are ignored. Missing or unconvertible arguments become DISP_E_PARAMNOTFOUND, the
  // standard marker for an omitted optional parameter.
  const std::uint32_t given = script::argumentCount(arguments);
  for (std::size_t i = 0; i < signature.size(); ++i) {
    com::Variant v = com::Variant::error(com::DISP_E_PARAMNOTFOUND);
    if (i < given) {
      try {
        v = Convert(signature[i], arguments[i + 1], i + 1);
      } catch (const com::Error&) {
        v = com::Variant::error(com::DISP_E_PARAMNOTFOUND);
      }
    }
    values_.push_back(std::move(v));
  }
}

com::Variant DispArguments::Convert(std::uint16_t vt, const ScriptValue& a, std::size_t index) {
  const com::Variant none = com::Variant::error(com::DISP_E_PARAMNOTFOUND);
  const bool byRef = (vt & com::VT_BYREF) != 0;
  const std::uint16_t base = vt & com::VT_TYPEMASK;
  // By-reference parameters point into a new cell owned by this object, so the object must outlive
  // the call.
  if (byRef && !(vt & com::VT_ARRAY)) {
    switch (base) {
      case com::VT_I2:
      case com::VT_I4:
      case com::VT_ERROR:
      case com::VT_UI1: {
        if (a.tag != script::kTagInteger) return none;
        Cell& c = cells_.emplace_back();
        // All three widths are filled, so whichever one the reference points at holds the value.
        // Only integer script values qualify.
        c.i2 = static_cast<std::int16_t>(a.integer);
        c.i4 = static_cast<std::int32_t>(a.integer);
        c.u1 = static_cast<std::uint8_t>(a.integer);
        // This records the cell so that WriteBack can copy the callee's result into the same
        // argument slot.
        writeBack_.push_back({index, &c, base});
        return com::Variant::byRef(base, base == com::VT_I2 ? static_cast<void*>(&c.i2)
                                         : base == com::VT_UI1 ? static_cast<void*>(&c.u1)
                                                                : static_cast<void*>(&c.i4));
      }
      case com::VT_UNKNOWN: {
        if (a.tag != script::kTagInteger) return none;
        Cell& c = cells_.emplace_back();
        // The lookup does not take the enumerator, so it stays kept under its handle.
        c.enumerator = findEnumerator(ctx_, a.integer, false);
        if (!c.enumerator) return none;
        return com::Variant::byRef(base, &c.enumerator);
      }
      case com::VT_R4:
      case com::VT_R8: {
        // Only doubles qualify, so an integer such as 3 passed for a VT_R8 reference becomes
        // DISP_E_PARAMNOTFOUND.
        if (a.tag != script::kTagDouble) return none;
        Cell& c = cells_.emplace_back();
        c.r4 = static_cast<float>(a.number);
        c.r8 = a.number;
        writeBack_.push_back({index, &c, base});
        return com::Variant::byRef(base, base == com::VT_R4 ? static_cast<void*>(&c.r4) : static_cast<void*>(&c.r8));
      }
      case com::VT_CY:
      case com::VT_DATE:
      case com::VT_BOOL:
      case com::VT_VARIANT: {
        Cell& c = cells_.emplace_back();
        com::Variant reference;
        // BOOL cells use the 16-bit slot and DATE cells use the double slot.
        if (base == com::VT_CY) reference = com::Variant::byRef(base, &c.cy);
        else if (base == com::VT_DATE) reference = com::Variant::byRef(base, &c.r8);
        else if (base == com::VT_BOOL) reference = com::Variant::byRef(base, &c.i2);
        else reference = com::Variant::byRef(base, &c.variant);
        if (base == com::VT_VARIANT) {
          c.variant = valueToVariant(ctx_, a);
        } else {
          // The cell is filled by the plain conversion of the same base type. These cells, like
          // the string, dispatch and variant ones, are not recorded for WriteBack.
          com::writeByRef(reference, Convert(base, a, index));
        }
        return reference;
      }
      case com::VT_BSTR: {
        Cell& c = cells_.emplace_back();
        c.text = stringFormOf(ctx_, a);
        return com::Variant::byRef(base, &c.text);
      }
      case com::VT_DISPATCH: {
        auto* data = activeXDataOf(ctx_, a);
        if (data == nullptr) return none;
        Cell& c = cells_.emplace_back();
        c.dispatch = data->dispatch;
        return com::Variant::byRef(base, &c.dispatch);
      }
      default: return valueToVariant(ctx_, a);
    }
  }
  switch (vt) {
    case com::VT_I2:
    case com::VT_I4:
    case com::VT_ERROR:
    case com::VT_UI1:
    case com::VT_R4:
    case com::VT_R8:
    case com::VT_CY: {
      const auto number = numberOf(ctx_, a);
      if (!number) return none;
      // Doubles are narrowed by doubleToInt64 and then cast to the target width, so 70000 sent as
      // VT_I2 does not keep its value.
      const std::int64_t i = integerOf(ctx_, a, *number);
      switch (vt) {
        case com::VT_I2: return com::Variant(static_cast<std::int16_t>(i));
        case com::VT_I4: return com::Variant(static_cast<std::int32_t>(i));
        case com::VT_ERROR: return com::Variant::error(static_cast<std::int32_t>(i));
        case com::VT_UI1: return com::Variant::integer(com::VT_UI1, static_cast<std::uint8_t>(i));
        case com::VT_R4: return com::Variant(static_cast<float>(*number));
        case com::VT_R8: return com::Variant(*number);
        default:
          // Currency is scaled by 10000, so an integer 5 becomes 50000. Doubles go through
          // changeType, which may throw; the constructor then turns the argument into
          // DISP_E_PARAMNOTFOUND.
          return a.tag == script::kTagInteger ? com::Variant::currency(a.integer * 10000)
                                              : com::changeType(com::Variant(*number), com::VT_CY);
      }
    }
    case com::VT_DATE: {
      double t = 0;
      // A double is taken as a time value and a Date gives its own. Anything else counts as time
      // 0.
      if (a.tag == script::kTagDouble) t = a.number;
      else if (auto d = dateTimeOf(ctx_, a)) t = *d;
      return com::Variant::date((t - AutomationDateOrigin()) / kDayMilliseconds);
    }
    case com::VT_BSTR: return com::Variant(stringFormOf(ctx_, a));
    case com::VT_DISPATCH: {
      auto* data = activeXDataOf(ctx_, a);
      return data != nullptr ? com::Variant::dispatch(data->dispatch) : none;
    }
    case com::VT_BOOL:
      if (a.tag == script::kTagInteger) return com::Variant(a.integer != 0);
      if (a.tag == script::kTagBoolean) return com::Variant(a.word != 0);
      return com::Variant(script::toBooleanValue(ctx_, a));
    case com::VT_UNKNOWN: {
      if (a.tag != script::kTagInteger) return none;
      auto enumerator = findEnumerator(ctx_, a.integer, false);
      return enumerator ? com::Variant::unknown(enumerator) : none;
    }
    default: return valueToVariant(ctx_, a);
  }
}

void DispArguments::WriteBack() {
  // The argument slots are the caller's copies on the value stack.
  auto* slots = const_cast<ScriptValue*>(arguments_);
  // Each slot index is the one Convert recorded, the argument's position counted from 1. VT_I4 and
  // VT_ERROR fall to the 32-bit cell. This must run after the call, while the caller's argument
  // slots still exist.
  for (const Back& b : writeBack_) {
    switch (b.vt) {
      case com::VT_I2: slots[b.argument] = ScriptValue::fromInteger(b.cell->i2); break;
      case com::VT_UI1: slots[b.argument] = ScriptValue::fromInteger(b.cell->u1); break;
      case com::VT_R4: slots[b.argument] = ScriptValue::fromDouble(b.cell->r4); break;
      case com::VT_R8: slots[b.argument] = ScriptValue::fromDouble(b.cell->r8); break;
      default: slots[b.argument] = ScriptValue::fromInteger(b.cell->i4); break;
    }
  }
}

std::int64_t keepEnumerator(script::EngineContext& ctx, std::shared_ptr<com::EnumVariant> enumerator) {
  ActiveXClassData* data = activeXClassData(ctx);
  if (data == nullptr) return 0;
  // Each kept enumerator gets a handle one past the last, so a handle is not reused. Without class
  // data, 0 is returned and nothing is kept.
  const std::int64_t handle = ++data->lastEnumerator;
  data->enumerators[handle] = std::move(enumerator);
  return handle;
}

std::shared_ptr<com::EnumVariant> findEnumerator(script::EngineContext& ctx, std::int64_t handle, bool take) {
  ActiveXClassData* data = activeXClassData(ctx);
  if (data == nullptr) return nullptr;
  auto it = data->enumerators.find(handle);
  if (it == data->enumerators.end()) return nullptr;
  auto found = it->second;
  // Taking removes the handle so it no longer resolves. A missing handle or missing class data
  // gives null.
  if (take) data->enumerators.erase(it);
  return found;
}

}  // namespace catalogo
