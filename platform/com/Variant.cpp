#include "platform/com/Variant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/com/Error.h"
#include "platform/text/Texto.h"

namespace com {

const Variant& SafeArray::at(std::int32_t index) const {
  // The offset is computed in 64 bits so that subtracting lowerBound cannot overflow. With
  // lowerBound 1 and three items, index 3 gives offset 2 (the last item) and index 4 gives offset
  // 3, which is out of range.
  const std::int64_t offset = std::int64_t{index} - lowerBound;
  if (offset < 0 || offset >= static_cast<std::int64_t>(items.size()))
    throw Error(DISP_E_BADINDEX, "Subscript out of range");
  return items[static_cast<size_t>(offset)];
}

// The type number carries the element type under VT_ARRAY, so operator== also compares element
// types. Copies of the variant share one immutable array.
Variant::Variant(SafeArray v)
    : vt_(static_cast<std::uint16_t>(VT_ARRAY | v.elementType)),
      value_(std::make_shared<const SafeArray>(std::move(v))) {}

Variant Variant::integer(std::uint16_t vt, std::int64_t v) {
  Variant r;
  r.vt_ = vt;
  r.value_ = v;
  return r;
}

Variant Variant::date(double days) {
  Variant r(days);
  r.vt_ = VT_DATE;
  return r;
}

Variant Variant::currency(std::int64_t tenThousandths) { return integer(VT_CY, tenThousandths); }

Variant Variant::dispatch(std::shared_ptr<Dispatch> object) {
  Variant r;
  r.vt_ = VT_DISPATCH;
  r.value_ = std::move(object);
  return r;
}

Variant Variant::unknown(std::shared_ptr<EnumVariant> enumerator) {
  Variant r;
  r.vt_ = VT_UNKNOWN;
  r.value_ = std::move(enumerator);
  return r;
}

// The cell is not owned: it must outlive every use of the returned variant.
Variant Variant::byRef(std::uint16_t vt, void* cell) {
  Variant r;
  r.vt_ = static_cast<std::uint16_t>(vt | VT_BYREF);
  r.value_ = cell;
  return r;
}

Variant Variant::null() {
  Variant v;
  v.vt_ = VT_NULL;
  return v;
}

// " -1.5e3 " is trimmed and copied as "-1.5e3", which gives -1500. ".5" is accepted. "." and "1e"
// are rejected.
bool parseNumberText(std::u16string_view text, double& out) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  std::string ascii;
  bool digits = false, point = false;
  size_t i = b;
  if (i < e && (text[i] == u'+' || text[i] == u'-')) ascii += static_cast<char>(text[i++]);
  for (; i < e; ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      digits = true;
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      break;
    }
    ascii += static_cast<char>(c);
  }
  // A sign or a point alone is not a number.
  if (!digits) return false;
  if (i < e && (text[i] == u'e' || text[i] == u'E')) {
    ascii += 'e';
    ++i;
    if (i < e && (text[i] == u'+' || text[i] == u'-')) ascii += static_cast<char>(text[i++]);
    bool expDigits = false;
    for (; i < e && text[i] >= u'0' && text[i] <= u'9'; ++i) {
      ascii += static_cast<char>(text[i]);
      expDigits = true;
    }
    if (!expDigits) return false;
  }
  // Any text left over, such as "12abc", rejects the whole string.
  if (i != e) return false;
  out = std::strtod(ascii.c_str(), nullptr);
  return true;
}

double Variant::toDouble() const {
  switch (vt_) {
    case VT_EMPTY:
      return 0;
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
      return static_cast<double>(std::get<std::int64_t>(value_));
    case VT_CY:
      // Currency is held in ten-thousandths: 12345 gives 1.2345.
      return static_cast<double>(std::get<std::int64_t>(value_)) / 10000.0;
    case VT_R4:
    case VT_R8:
    case VT_DATE:
      return std::get<double>(value_);
    case VT_BOOL:
      // True counts as -1, the automation value of True.
      return std::get<bool>(value_) ? -1 : 0;
    case VT_BSTR: {
      double d;
      if (!parseNumberText(std::get<std::u16string>(value_), d))
        throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
      return d;
    }
    default:
      throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
  }
}

std::int32_t Variant::toInt32() const {
  // I2 and I4 already fit, so they skip the trip through double.
  if (vt_ == VT_I2 || vt_ == VT_I4) return static_cast<std::int32_t>(std::get<std::int64_t>(value_));
  const double d = toDouble();
  // The default rounding mode rounds half to even, as the automation conversions do.
  const double r = std::nearbyint(d);
  // NaN fails both comparisons and is reported as an overflow, the same as 3e9.
  if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
    throw Error(DISP_E_OVERFLOW, "Overflow");
  return static_cast<std::int32_t>(r);
}

std::u16string Variant::toString() const {
  switch (vt_) {
    case VT_EMPTY:
      return {};
    case VT_BSTR:
      return std::get<std::u16string>(value_);
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
      return texto::utf8ToUtf16(std::to_string(std::get<std::int64_t>(value_)));
    case VT_CY:
    case VT_R4:
    case VT_R8:
    case VT_DATE: {
      // Currency is formatted through its double value: 12345 ten-thousandths gives "1.2345".
      if (vt_ == VT_CY) return Variant(toDouble()).toString();
      char buf[64];
      // Up to 15 significant digits: 0.1 gives "0.1" and 1e20 gives "1e+20".
      std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(value_));
      return texto::utf8ToUtf16(buf);
    }
    case VT_BOOL:
      return std::get<bool>(value_) ? u"True" : u"False";
    default:
      // VT_NULL, objects, arrays and references have no text form.
      throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
  }
}

const SafeArray& Variant::array() const {
  if (!isArray()) throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
  return *std::get<std::shared_ptr<const SafeArray>>(value_);
}

bool operator==(const Variant& a, const Variant& b) {
  if (a.vt_ != b.vt_) return false;
  // Arrays are equal when their bounds and items are equal element by element.
  if (a.isArray()) return a.array().lowerBound == b.array().lowerBound && a.array().items == b.array().items;
  // Objects and references compare by pointer identity.
  return a.value_ == b.value_;
}

Variant changeType(const Variant& value, std::uint16_t vt) {
  // The same type returns the value unchanged, with no range check.
  if (vt == VT_VARIANT || vt == value.vt()) return value;
  switch (vt) {
    case VT_EMPTY:
      return Variant();
    case VT_NULL:
      return Variant::null();
    case VT_I2: {
      const std::int32_t i = value.toInt32();
      // 40000 passes toInt32 and then overflows here.
      if (i < -32768 || i > 32767) throw Error(DISP_E_OVERFLOW, "Overflow");
      return Variant(static_cast<std::int16_t>(i));
    }
    case VT_I1:
    case VT_UI1: {
      const std::int32_t i = value.toInt32();
      const bool fits = vt == VT_UI1 ? (i >= 0 && i <= 255) : (i >= -128 && i <= 127);
      if (!fits) throw Error(DISP_E_OVERFLOW, "Overflow");
      return Variant::integer(vt, i);
    }
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
      return Variant::integer(vt, value.toInt32());
    case VT_R4:
      return Variant(static_cast<float>(value.toDouble()));
    case VT_R8:
      return Variant(value.toDouble());
    case VT_DATE:
      // Text never converts to a date, even numeric text.
      if (value.vt() == VT_BSTR) throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
      return Variant::date(value.toDouble());
    case VT_CY: {
      // Rounds to whole ten-thousandths: 1.23456 gives 12345.6, which becomes 12346. The 9.2e18
      // limit keeps the amount inside int64 and also rejects NaN.
      const double amount = std::nearbyint(value.toDouble() * 10000.0);
      if (!(std::fabs(amount) < 9.2e18)) throw Error(DISP_E_OVERFLOW, "Overflow");
      return Variant::currency(static_cast<std::int64_t>(amount));
    }
    case VT_BSTR:
      return Variant(value.toString());
    case VT_BOOL:
      if (value.vt() == VT_BSTR) {
        const auto& t = value.stringValue();
        // Only these three spellings are recognised. Other text is read as a number, so "0" gives
        // false, "2" gives true and "yes" raises a type mismatch.
        if (t == u"True" || t == u"true" || t == u"TRUE") return Variant(true);
        if (t == u"False" || t == u"false" || t == u"FALSE") return Variant(false);
      }
      return Variant(value.toDouble() != 0);
    default:
      throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
  }
}

// The element type stays VT_VARIANT while every item is a BSTR.
Variant stringArray(const std::vector<std::u16string>& texts) {
  SafeArray a;
  for (const auto& t : texts) a.items.emplace_back(t);
  return Variant(std::move(a));
}

}  // namespace com
