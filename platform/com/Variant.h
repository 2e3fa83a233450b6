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
  VT_BSTR = 8,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_ARRAY = 0x2000,
};

struct SafeArray;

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

  std::uint16_t vt() const { return vt_; }
  bool isArray() const { return (vt_ & VT_ARRAY) != 0; }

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
               std::shared_ptr<const SafeArray>>
      value_;
};

// A one-dimensional array with its lower bound.
struct SafeArray {
  std::int32_t lowerBound = 0;
  std::vector<Variant> items;

  std::int32_t upperBound() const { return lowerBound + static_cast<std::int32_t>(items.size()) - 1; }
  // The element at an index; DISP_E_BADINDEX outside the bounds.
  const Variant& at(std::int32_t index) const;
};

// A one-dimensional array of strings with lower bound 0.
Variant stringArray(const std::vector<std::u16string>& texts);

// Parses an automation number text: blanks around it, a sign, digits with one decimal point,
// an exponent. Nothing when the text is not a number.
bool parseNumberText(std::u16string_view text, double& out);

}  // namespace com
