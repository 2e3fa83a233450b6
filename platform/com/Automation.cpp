/*
 * Maps error codes to message text, folds variant type codes to fewer equivalents, and reads or
 * writes the cell behind a by-reference variant. The reference's type bits, masked with
 * VT_TYPEMASK, decide which C++ type the cell is read or written as. Reading copies the cell into
 * a new Variant. Writing converts the value with changeType before it stores anything. Any base
 * type outside the handled set throws DISP_E_TYPEMISMATCH.
 */
#include "platform/com/Automation.h"

#include <cstdio>

namespace com {

// The code is always DISP_E_EXCEPTION with its fixed message. Source, description and help file
// are stored separately for the caller to read.
Exception::Exception(std::u16string source, std::u16string description, std::u16string helpFile)
    : Error(DISP_E_EXCEPTION, "Exception occurred."),
      source_(std::move(source)),
      description_(std::move(description)),
      helpFile_(std::move(helpFile)) {}

std::string systemMessage(HRESULT hr) {
  switch (hr) {
    case E_FAIL: return "Unspecified error";
    case E_INVALIDARG: return "The parameter is incorrect.";
    case E_NOTIMPL: return "Not implemented";
    case E_NOINTERFACE: return "No such interface supported";
    case E_UNEXPECTED: return "Catastrophic failure";
    case DISP_E_UNKNOWNNAME: return "Unknown name.";
    case DISP_E_MEMBERNOTFOUND: return "Member not found.";
    case DISP_E_PARAMNOTFOUND: return "Parameter not found.";
    case DISP_E_TYPEMISMATCH: return "Type mismatch.";
    case DISP_E_EXCEPTION: return "Exception occurred.";
    case DISP_E_OVERFLOW: return "Out of present range.";
    case DISP_E_BADINDEX: return "Invalid index.";
    case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters.";
    case DISP_E_PARAMNOTOPTIONAL: return "Parameter not optional.";
    case REGDB_E_CLASSNOTREG: return "Class not registered";
    case CO_E_CLASSSTRING: return "Invalid class string";
    case MK_E_SYNTAX: return "Invalid syntax";
    // Unlisted codes print their raw bits as eight upper-case hex digits, for example 0x8007000E
    // gives "Error 0x8007000E". The 40-byte buffer easily holds that.
    default: {
      char text[40];
      std::snprintf(text, sizeof text, "Error 0x%08X", static_cast<unsigned>(hr));
      return text;
    }
  }
}

std::uint16_t normalizeVarType(std::uint16_t vt) {
  // Bits above VT_TYPEMASK, such as a by-ref flag, are kept unchanged, and only the base type is
  // folded. For example, VT_UINT with those flags becomes VT_I4 with the same flags.
  const std::uint16_t flags = vt & ~VT_TYPEMASK;
  std::uint16_t base = vt & VT_TYPEMASK;
  switch (base) {
    case VT_UI4:
    case VT_INT:
    case VT_UINT: base = VT_I4; break;
    case VT_VOID: base = VT_EMPTY; break;
    case VT_HRESULT: base = VT_ERROR; break;
    default: break;
  }
  return static_cast<std::uint16_t>(flags | base);
}

// The caller must make sure the cell really holds the C++ type that the reference's base type
// names, because the cast is not checked. VT_I1, VT_UI1, VT_I4 and VT_ERROR keep their own type
// code through Variant::integer.
Variant readByRef(const Variant& reference) {
  void* cell = reference.byRefCell();
  const std::uint16_t vt = reference.vt() & VT_TYPEMASK;
  switch (vt) {
    case VT_I1: return Variant::integer(vt, *static_cast<std::int8_t*>(cell));
    case VT_UI1: return Variant::integer(vt, *static_cast<std::uint8_t*>(cell));
    case VT_I2: return Variant(*static_cast<std::int16_t*>(cell));
    case VT_I4:
    case VT_ERROR: return Variant::integer(vt, *static_cast<std::int32_t*>(cell));
    case VT_R4: return Variant(*static_cast<float*>(cell));
    case VT_R8: return Variant(*static_cast<double*>(cell));
    case VT_DATE: return Variant::date(*static_cast<double*>(cell));
    case VT_CY: return Variant::currency(*static_cast<std::int64_t*>(cell));
    // Any nonzero 16-bit value reads as true, not only -1.
    case VT_BOOL: return Variant(*static_cast<std::int16_t*>(cell) != 0);
    case VT_BSTR: return Variant(*static_cast<std::u16string*>(cell));
    case VT_VARIANT: return *static_cast<Variant*>(cell);
    case VT_DISPATCH: return Variant::dispatch(*static_cast<std::shared_ptr<Dispatch>*>(cell));
    case VT_UNKNOWN: return Variant::unknown(*static_cast<std::shared_ptr<EnumVariant>*>(cell));
    default: throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
  }
}

// A VT_VARIANT cell takes the value as it is. VT_DISPATCH and VT_UNKNOWN cells need exactly that
// type, with no conversion.
void writeByRef(const Variant& reference, const Variant& value) {
  void* cell = reference.byRefCell();
  const std::uint16_t vt = reference.vt() & VT_TYPEMASK;
  switch (vt) {
    case VT_VARIANT: *static_cast<Variant*>(cell) = value; return;
    case VT_DISPATCH:
      if (value.vt() != VT_DISPATCH) throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
      *static_cast<std::shared_ptr<Dispatch>*>(cell) = value.dispatchValue();
      return;
    case VT_UNKNOWN:
      if (value.vt() != VT_UNKNOWN) throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
      *static_cast<std::shared_ptr<EnumVariant>*>(cell) = value.unknownValue();
      return;
    default: break;
  }
  // The conversion runs before the cell is touched, so if changeType throws, the cell keeps its
  // old contents.
  const Variant v = changeType(value, vt);
  switch (vt) {
    case VT_I1: *static_cast<std::int8_t*>(cell) = static_cast<std::int8_t>(v.integerValue()); break;
    case VT_UI1: *static_cast<std::uint8_t*>(cell) = static_cast<std::uint8_t>(v.integerValue()); break;
    case VT_I2: *static_cast<std::int16_t*>(cell) = static_cast<std::int16_t>(v.integerValue()); break;
    case VT_I4:
    case VT_ERROR: *static_cast<std::int32_t*>(cell) = static_cast<std::int32_t>(v.integerValue()); break;
    case VT_R4: *static_cast<float*>(cell) = static_cast<float>(v.doubleValue()); break;
    case VT_R8:
    case VT_DATE: *static_cast<double*>(cell) = v.doubleValue(); break;
    case VT_CY: *static_cast<std::int64_t*>(cell) = v.integerValue(); break;
    // True is stored as -1, with all bits set, and false as 0.
    case VT_BOOL: *static_cast<std::int16_t*>(cell) = v.boolValue() ? -1 : 0; break;
    case VT_BSTR: *static_cast<std::u16string*>(cell) = v.stringValue(); break;
    default: throw Error(DISP_E_TYPEMISMATCH, "Type mismatch");
  }
}

}  // namespace com
