#pragma once
// Automation objects as scripts reach them: members bound by name with their parameter types,
// calls and property access through one Invoke, enumerators, events and property notification.
// The objects of this system implement it on Qt (platform/com/qt); the script host uses only
// this interface.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Error.h"
#include "platform/com/Variant.h"

namespace com {

using DISPID = std::int32_t;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;

// Invoke kinds of a member, also the flags of a call.
enum InvokeKind : std::uint16_t {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};

inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000F);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT MK_E_SYNTAX = static_cast<HRESULT>(0x800401E4);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);

// The system's text for an HRESULT, as the platform's message table words it.
std::string systemMessage(HRESULT hr);

// One parameter: its type (VT_BYREF added for a reference) and whether the callee writes it.
struct ParamDesc {
  std::uint16_t vt = VT_VARIANT;
  bool out = false;
};

// A bound member: a function (method or property accessor) or a dispatch property.
struct MemberDesc {
  bool isProperty = false;
  DISPID memid = 0;
  std::uint16_t invokeKind = INVOKE_FUNC;
  std::vector<ParamDesc> params;
  std::uint16_t returnType = VT_EMPTY;  // the property's type for a property
};

// An error raised by the object with its own source and description (DISP_E_EXCEPTION).
class Exception : public Error {
 public:
  Exception(std::u16string source, std::u16string description, std::u16string helpFile = {});
  const std::u16string& source() const { return source_; }
  const std::u16string& description() const { return description_; }
  const std::u16string& helpFile() const { return helpFile_; }

 private:
  std::u16string source_, description_, helpFile_;
};

// Receives the events of one event interface. Arguments arrive in parameter order; a
// by-reference parameter arrives as a VT_BYREF variant whose cell the sink may write.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void Invoke(DISPID dispid, std::vector<Variant>& arguments) = 0;
};

// Receives property notifications: OnRequestEdit may refuse a change with S_FALSE.
class PropertyNotifySink {
 public:
  virtual ~PropertyNotifySink() = default;
  virtual HRESULT OnChanged(DISPID dispid) = 0;
  virtual HRESULT OnRequestEdit(DISPID dispid) = 0;
};

// One event of an event interface; outPositions counts the written parameters from the last
// (the last parameter is 0).
struct EventMember {
  std::u16string name;
  DISPID dispid = 0;
  std::vector<int> outPositions;
};

struct EventInterface {
  std::string id;
  std::vector<EventMember> members;
};

// Walks a collection.
class EnumVariant {
 public:
  virtual ~EnumVariant() = default;
  // The next element, nothing at the end.
  virtual std::optional<Variant> Next() = 0;
  virtual void Reset() = 0;
};

class Dispatch {
 public:
  virtual ~Dispatch() = default;
  // 1 when the object has type information.
  virtual int GetTypeInfoCount() = 0;
  // Binds a member by name without regard to letter case; kind 0 takes any kind.
  virtual std::optional<MemberDesc> Bind(std::u16string_view name, std::uint16_t invokeKind) = 0;
  // Calls a member. Arguments in parameter order; VT_ERROR DISP_E_PARAMNOTFOUND leaves an
  // optional parameter out. Raises Error (or Exception) on failure.
  virtual Variant Invoke(DISPID dispid, std::uint16_t flags, std::vector<Variant>& arguments) = 0;
  // The member's name, nothing when the DISPID names none.
  virtual std::optional<std::u16string> GetName(DISPID dispid) = 0;

  virtual std::vector<EventInterface> EventInterfaces() = 0;
  // Connects a sink to an event interface; the cookie, 0 when there is no such interface.
  virtual std::uint32_t Advise(const std::string& interfaceId, EventSink& sink) = 0;
  virtual void Unadvise(std::uint32_t cookie) = 0;
  virtual std::uint32_t AdvisePropertyNotify(PropertyNotifySink& sink) = 0;
  virtual void UnadvisePropertyNotify(std::uint32_t cookie) = 0;
};

// Named start-up values that a control reads when it is created (a saved state). Read
// converts the value to the type already set in the variant; E_INVALIDARG when the name is
// absent or the value does not convert.
class PropertyBag {
 public:
  virtual ~PropertyBag() = default;
  virtual HRESULT Read(std::u16string_view name, Variant& value) = 0;
};

// The automation form of a type: VT_UI4, VT_INT and VT_UINT become VT_I4, VT_VOID VT_EMPTY,
// VT_HRESULT VT_ERROR (the VT_BYREF flag is kept).
std::uint16_t normalizeVarType(std::uint16_t vt);

// Cells behind VT_BYREF variants, by the referenced type:
//   VT_I1/VT_UI1 int8/uint8, VT_I2 int16, VT_I4/VT_ERROR int32, VT_R4 float, VT_R8/VT_DATE
//   double, VT_CY int64, VT_BOOL int16 (-1 true, 0 false), VT_BSTR std::u16string,
//   VT_VARIANT Variant, VT_DISPATCH std::shared_ptr<Dispatch>, VT_UNKNOWN
//   std::shared_ptr<EnumVariant>.
// The value a reference holds, as a variant of the referenced type.
Variant readByRef(const Variant& reference);
// Stores a value (converted to the referenced type) through a reference.
void writeByRef(const Variant& reference, const Variant& value);

}  // namespace com
