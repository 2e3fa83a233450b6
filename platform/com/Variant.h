#pragma once
// The automation VARIANT: a type number (the platform's real VARTYPE values) and a value.
// One-dimensional arrays of VARIANTs stand for SAFEARRAYs.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace com {

enum VarType : std::uint16_t {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct SafeArray;
class Dispatch;
class EnumVariant;

class Variant {
 public:
  Variant() = default;
  Variant(std::int16_t v) : vt_(VT_I2), value_(std::int64_t{v}) {}
  Variant(std::int32_t v) : vt_(VT_I4), value_(std::int64_t{v}) {}
  Variant(float v) : vt_(VT_R4), value_(double{v}) {}
  Variant(double v) : vt_(VT_R8), value_(v) {}
  Variant(bool v) : vt_(VT_BOOL), value_(v) {}
  Variant(std::u16string v) : vt_(VT_BSTR), value_(std::move(v)) {}
  Variant(const char16_t* v) : Variant(std::u16string(v)) {}
  Variant(SafeArray v);

  static Variant null();
  // An integer of one of the integer types (VT_I1, VT_UI1, VT_I2, VT_I4, VT_I8, VT_ERROR...).
  static Variant integer(std::uint16_t vt, std::int64_t v);
  static Variant error(std::int32_t scode) { return integer(VT_ERROR, scode); }
  // A date: days since 30 December 1899, the fraction the time of day.
  static Variant date(double days);
  // A currency amount, held in ten-thousandths.
  static Variant currency(std::int64_t tenThousandths);
  static Variant dispatch(std::shared_ptr<Dispatch> object);
  static Variant unknown(std::shared_ptr<EnumVariant> enumerator);
  // A reference to a cell of the caller's (see ByRef.h for the cell of each type).
  static Variant byRef(std::uint16_t vt, void* cell);

  std::uint16_t vt() const { return vt_; }
  bool isArray() const { return (vt_ & VT_ARRAY) != 0; }
  bool isByRef() const { return (vt_ & VT_BYREF) != 0; }

  // The raw payloads; each assumes the matching type.
  std::int64_t integerValue() const { return std::get<std::int64_t>(value_); }
  double doubleValue() const { return std::get<double>(value_); }
  bool boolValue() const { return std::get<bool>(value_); }
  const std::u16string& stringValue() const { return std::get<std::u16string>(value_); }
  const std::shared_ptr<Dispatch>& dispatchValue() const { return std::get<std::shared_ptr<Dispatch>>(value_); }
  const std::shared_ptr<EnumVariant>& unknownValue() const { return std::get<std::shared_ptr<EnumVariant>>(value_); }
  void* byRefCell() const { return std::get<void*>(value_); }

  // The automation conversions: a fraction goes to the nearest integer (half to even),
  // numeric text is parsed; DISP_E_TYPEMISMATCH when no number can be had,
  // DISP_E_OVERFLOW beyond the target's range.
  std::int32_t toInt32() const;
  double toDouble() const;
  std::u16string toString() const;
  // The array held; DISP_E_TYPEMISMATCH when the value is not an array.
  const SafeArray& array() const;

  friend bool operator==(const Variant& a, const Variant& b);

 private:
  std::uint16_t vt_ = VT_EMPTY;
  std::variant<std::monostate, std::int64_t, double, bool, std::u16string,
               std::shared_ptr<const SafeArray>, std::shared_ptr<Dispatch>, std::shared_ptr<EnumVariant>,
               void*>
      value_;
};

// A one-dimensional array with its lower bound and its element type (VT_VARIANT: mixed).
struct SafeArray {
  std::int32_t lowerBound = 0;
  std::uint16_t elementType = VT_VARIANT;
  std::vector<Variant> items;

  std::int32_t upperBound() const { return lowerBound + static_cast<std::int32_t>(items.size()) - 1; }
  // The element at an index; DISP_E_BADINDEX outside the bounds.
  const Variant& at(std::int32_t index) const;
};

// A one-dimensional array of strings with lower bound 0.
Variant stringArray(const std::vector<std::u16string>& texts);

// The value converted to another type by the automation rules (numbers, text, booleans,
// dates, currency among each other; VT_VARIANT gives the value itself). Raises
// DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW.
Variant changeType(const Variant& value, std::uint16_t vt);

// Parses an automation number text: blanks around it, a sign, digits with one decimal point,
// an exponent. Nothing when the text is not a number.
bool parseNumberText(std::u16string_view text, double& out);

}  // namespace com
