#include "platform/com/Variant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/com/Error.h"
#include "platform/text/Texto.h"

namespace com {

const Variant& SafeArray::at(std::int32_t index) const {
  const std::int64_t offset = std::int64_t{index} - lowerBound;
  if (offset < 0 || offset >= static_cast<std::int64_t>(items.size()))
    throw Error(DISP_E_BADINDEX, "Subscript out of range");
  return items[static_cast<size_t>(offset)];
}

Variant::Variant(SafeArray v)
    : vt_(VT_ARRAY | VT_VARIANT), value_(std::make_shared<const SafeArray>(std::move(v))) {}

Variant Variant::null() {
  Variant v;
  v.vt_ = VT_NULL;
  return v;
}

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
  if (i != e) return false;
  out = std::strtod(ascii.c_str(), nullptr);
  return true;
}

double Variant::toDouble() const {
  switch (vt_) {
    case VT_EMPTY:
      return 0;
    case VT_I2:
    case VT_I4:
      return static_cast<double>(std::get<std::int64_t>(value_));
    case VT_R4:
    case VT_R8:
      return std::get<double>(value_);
    case VT_BOOL:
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
  if (vt_ == VT_I2 || vt_ == VT_I4) return static_cast<std::int32_t>(std::get<std::int64_t>(value_));
  const double d = toDouble();
  // The default rounding mode rounds half to even, as the automation conversions do.
  const double r = std::nearbyint(d);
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
    case VT_I2:
    case VT_I4:
      return texto::utf8ToUtf16(std::to_string(std::get<std::int64_t>(value_)));
    case VT_R4:
    case VT_R8: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(value_));
      return texto::utf8ToUtf16(buf);
    }
    case VT_BOOL:
      return std::get<bool>(value_) ? u"True" : u"False";
    default:
      throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
  }
}

const SafeArray& Variant::array() const {
  if (!isArray()) throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
  return *std::get<std::shared_ptr<const SafeArray>>(value_);
}

bool operator==(const Variant& a, const Variant& b) {
  if (a.vt_ != b.vt_) return false;
  if (a.isArray()) return a.array().lowerBound == b.array().lowerBound && a.array().items == b.array().items;
  return a.value_ == b.value_;
}

Variant stringArray(const std::vector<std::u16string>& texts) {
  SafeArray a;
  for (const auto& t : texts) a.items.emplace_back(t);
  return Variant(std::move(a));
}

}  // namespace com
