// Conversions between automation values and Qt values, and the automation type of Qt types.
#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <cmath>

#include "platform/com/qt/QObjectDispatch.h"

namespace com {
namespace {

// Automation dates count days from this midnight, with fractions as parts of a day; the
// function-local static is built once, on the first call, and both date conversions measure from
// it.
const QDateTime& dateOrigin() {
  static const QDateTime origin(QDate(1899, 12, 30), QTime(0, 0));
  return origin;
}

// Copies UTF-16 code units one for one, s.size() counting units rather than characters, so
// surrogate pairs pass through unchanged in both directions.
std::u16string toU16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())); }
QString toQString(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

// True for pointer types to QObject subclasses known to the meta-type system; an invalid QMetaType
// has no flags and gives false.
bool isQObjectPointer(QMetaType type) { return type.flags().testFlag(QMetaType::PointerToQObject); }

// Packs already converted items as an automation array in the vector's order; elementType only
// labels what the items hold.
Variant arrayOf(std::uint16_t elementType, std::vector<Variant> items) {
  SafeArray a;
  a.elementType = elementType;
  a.items = std::move(items);
  return Variant(std::move(a));
}

}  // namespace

// Trims the name, strips one trailing '&' into VT_BYREF, then matches the exact spelling: "QUrl"
// reports as VT_BSTR, "QWidget*" as VT_DISPATCH when that pointer type is registered, and any
// unmatched name, such as an unregistered pointer, falls back to VT_VARIANT.
std::uint16_t varTypeOfTypeName(const QByteArray& typeName) {
  QByteArray name = typeName.trimmed();
  std::uint16_t byRef = 0;
  if (name.endsWith('&')) {
    byRef = VT_BYREF;
    name.chop(1);
  }
  std::uint16_t vt = VT_VARIANT;
  if (name == "void" || name.isEmpty()) vt = VT_VOID;
  else if (name == "bool") vt = VT_BOOL;
  else if (name == "int") vt = VT_I4;
  else if (name == "uint") vt = VT_UI4;
  else if (name == "short") vt = VT_I2;
  else if (name == "ushort") vt = VT_UI2;
  else if (name == "qint8" || name == "signed char" || name == "char") vt = VT_I1;
  else if (name == "uchar" || name == "quint8") vt = VT_UI1;
  else if (name == "qlonglong" || name == "qint64") vt = VT_I8;
  else if (name == "qulonglong" || name == "quint64") vt = VT_UI8;
  else if (name == "float") vt = VT_R4;
  else if (name == "double") vt = VT_R8;
  else if (name == "QString" || name == "QUrl") vt = VT_BSTR;
  else if (name == "QDateTime") vt = VT_DATE;
  else if (name == "QVariant") vt = VT_VARIANT;
  else if (name == "QStringList") vt = VT_ARRAY | VT_BSTR;
  else if (name == "QVariantList") vt = VT_ARRAY | VT_VARIANT;
  else if (name == "QByteArray") vt = VT_ARRAY | VT_UI1;
  else if (name.endsWith('*') && isQObjectPointer(QMetaType::fromName(name))) vt = VT_DISPATCH;
  return static_cast<std::uint16_t>(vt | byRef);
}

// A by-reference value is read through first, so every branch below sees a plain value; most
// branches go through changeType to the automation type nearest the Qt type, and an Error raised
// there reaches the caller unchanged.
QVariant toQVariant(const Variant& value, QMetaType type) {
  if (value.isByRef()) return toQVariant(readByRef(value), type);
  auto integer = [&](std::uint16_t vt) { return changeType(value, vt).integerValue(); };
  switch (type.id()) {
    case QMetaType::Bool: return changeType(value, VT_BOOL).boolValue();
    case QMetaType::Int: return static_cast<int>(integer(VT_I4));
    case QMetaType::UInt: return static_cast<uint>(integer(VT_I4));
    case QMetaType::Short: return static_cast<short>(changeType(value, VT_I2).integerValue());
    case QMetaType::UShort: {
      // Rounds to the nearest whole number before the range check: 65535.4 gives 65535, 65535.6
      // rounds to 65536 and overflows, and -0.4 rounds to -0.0, which is not below 0 and gives 0.
      const double d = std::nearbyint(value.toDouble());
      if (d < 0 || d > 65535) throw Error(DISP_E_OVERFLOW, "Overflow");
      return static_cast<ushort>(d);
    }
    case QMetaType::Char:
    case QMetaType::SChar: return QVariant::fromValue(static_cast<qint8>(integer(VT_I1)));
    case QMetaType::UChar: return QVariant::fromValue(static_cast<uchar>(integer(VT_UI1)));
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
      const double d = std::nearbyint(value.toDouble());
      // Written as a negated comparison so that NaN, for which every comparison is false, also
      // overflows; 9.2e18 stays under the largest qlonglong. The rounded value goes through
      // qlonglong, then QVariant::convert turns it into the asked 64-bit type.
      if (!(std::fabs(d) < 9.2e18)) throw Error(DISP_E_OVERFLOW, "Overflow");
      QVariant q = static_cast<qlonglong>(d);
      q.convert(type);
      return q;
    }
    case QMetaType::Float: return static_cast<float>(value.toDouble());
    case QMetaType::Double: return value.toDouble();
    case QMetaType::QString: return toQString(changeType(value, VT_BSTR).stringValue());
    case QMetaType::QUrl: return QUrl(toQString(changeType(value, VT_BSTR).stringValue()));
    case QMetaType::QDateTime:
      // Days become milliseconds rounded to the nearest whole one: 1.5 gives 129600000 ms, noon
      // one and a half days after the origin.
      return dateOrigin().addMSecs(static_cast<qint64>(std::llround(changeType(value, VT_DATE).doubleValue() * 86400000.0)));
    // Converting with no type takes the UnknownType branch, so the QVariant keeps the value's own
    // kind.
    case QMetaType::QVariant: return toQVariant(value, QMetaType());  // the value itself
    case QMetaType::QStringList: {
      QStringList list;
      for (const auto& item : value.array().items) list << toQString(changeType(item, VT_BSTR).stringValue());
      return list;
    }
    case QMetaType::QVariantList: {
      QVariantList list;
      for (const auto& item : value.array().items) list << toQVariant(item, QMetaType());
      return list;
    }
    case QMetaType::QByteArray: {
      QByteArray bytes;
      for (const auto& item : value.array().items) bytes.append(static_cast<char>(changeType(item, VT_UI1).integerValue()));
      return bytes;
    }
    case QMetaType::UnknownType: {
      // No type asked for: the value's own kind.
      switch (value.vt()) {
        case VT_EMPTY: return QVariant();
        case VT_NULL: return QVariant::fromValue(nullptr);
        case VT_BOOL: return value.boolValue();
        case VT_R4:
        case VT_R8: return value.doubleValue();
        case VT_BSTR: return toQString(value.stringValue());
        case VT_DATE: return toQVariant(value, QMetaType::fromType<QDateTime>());
        case VT_CY: return value.toDouble();
        // A null dispatch, or one with no QObject behind it, gives a null QObject*.
        case VT_DISPATCH: return QVariant::fromValue(value.dispatchValue() ? objectOf(*value.dispatchValue()) : nullptr);
        default:
          // Arrays of any element type become a QVariantList whose items each keep their own kind;
          // other integer kinds widen to qlonglong, and VT_UNKNOWN is refused.
          if (value.isArray()) return toQVariant(value, QMetaType::fromType<QVariantList>());
          if (value.vt() == VT_UNKNOWN) throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
          return static_cast<qlonglong>(value.integerValue());
      }
    }
    default:
      // For a QObject pointer type only VT_DISPATCH, VT_EMPTY or VT_NULL is accepted, the last two
      // giving a null pointer, and a non-null object must inherit the target's class. If
      // QVariant::convert cannot turn the QObject* into the target pointer type, the variant is
      // built directly from the pointer with the target type.
      if (isQObjectPointer(type)) {
        QObject* object = nullptr;
        if (value.vt() == VT_DISPATCH) {
          object = value.dispatchValue() ? objectOf(*value.dispatchValue()) : nullptr;
        } else if (value.vt() != VT_EMPTY && value.vt() != VT_NULL) {
          throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
        }
        if (object != nullptr && !object->metaObject()->inherits(type.metaObject()))
          throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
        QVariant q = QVariant::fromValue(object);
        if (!q.convert(type)) return QVariant(type, &object);
        return q;
      }
      throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
  }
}

// The inverse of toQVariant for the same Qt types; unsigned types land in signed automation kinds:
// VT_I4 for uint and ushort, VT_I8 for qulonglong.
Variant fromQVariant(const QVariant& value) {
  const QMetaType type = value.metaType();
  switch (type.id()) {
    case QMetaType::UnknownType: return Variant();
    case QMetaType::Nullptr: return Variant::null();
    case QMetaType::Bool: return Variant(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt: return Variant::integer(VT_I4, static_cast<std::int32_t>(value.toInt()));
    case QMetaType::Short: return Variant(static_cast<std::int16_t>(value.toInt()));
    case QMetaType::UShort: return Variant::integer(VT_I4, value.toInt());
    case QMetaType::Char:
    case QMetaType::SChar: return Variant::integer(VT_I1, value.toInt());
    case QMetaType::UChar: return Variant::integer(VT_UI1, value.toInt());
    case QMetaType::LongLong: return Variant::integer(VT_I8, value.toLongLong());
    case QMetaType::ULongLong: return Variant::integer(VT_I8, static_cast<std::int64_t>(value.toULongLong()));
    case QMetaType::Float: return Variant(value.toFloat());
    case QMetaType::Double: return Variant(value.toDouble());
    case QMetaType::QString: return Variant(toU16(value.toString()));
    case QMetaType::QUrl: return Variant(toU16(value.toUrl().toString()));
    case QMetaType::QDateTime: {
      const QDateTime t = value.toDateTime();
      // An invalid date-time, such as a default QDateTime, becomes an empty value rather than a
      // number of days.
      if (!t.isValid()) return Variant();
      // Milliseconds from the origin over 86400000: 129600000 ms gives 1.5, the inverse of
      // toQVariant's date branch.
      return Variant::date(static_cast<double>(dateOrigin().msecsTo(t)) / 86400000.0);
    }
    case QMetaType::QStringList: {
      std::vector<Variant> items;
      for (const auto& s : value.toStringList()) items.emplace_back(toU16(s));
      return arrayOf(VT_BSTR, std::move(items));
    }
    case QMetaType::QVariantList: {
      std::vector<Variant> items;
      for (const auto& q : value.toList()) items.push_back(fromQVariant(q));
      return arrayOf(VT_VARIANT, std::move(items));
    }
    case QMetaType::QByteArray: {
      std::vector<Variant> items;
      // Each char goes through unsigned char, so bytes with the top bit set give 128 to 255
      // instead of negative integers.
      for (char c : value.toByteArray()) items.push_back(Variant::integer(VT_UI1, static_cast<unsigned char>(c)));
      return arrayOf(VT_UI1, std::move(items));
    }
    default:
      if (isQObjectPointer(type)) {
        // Reads the QObject* stored in the variant; a parentless object is handed to dispatchFor
        // with ownership, one with a parent is only borrowed, and a null pointer gives VT_NULL.
        QObject* object = *static_cast<QObject* const*>(value.constData());
        return object != nullptr ? Variant::dispatch(dispatchFor(object, object->parent() == nullptr)) : Variant::null();
      }
      // A QVariant that holds a QVariant is unwrapped and converted recursively; every other type
      // is refused.
      if (type.id() == qMetaTypeId<QVariant>()) return fromQVariant(value.value<QVariant>());
      throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
  }
}

}  // namespace com
