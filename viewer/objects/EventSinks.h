#pragma once
// The sinks that carry an automation object's events and property notifications to script
// functions.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/Automation.h"
#include "script/EngineContext.h"

namespace catalogo {

// Calls the script function bound to each event, with the event's arguments converted; a
// parameter the object lets the handler write arrives as an object whose "value" property is
// written back when the handler returns.
class CScriptEventSink final : public com::EventSink {
 public:
  void Init(std::vector<std::string> interfaces, script::EngineContext& ctx);
  // Binds a handler to a DISPID; a second binding replaces the handler and keeps the
  // out-parameter positions first recorded.
  void BindDispid(com::DISPID dispid, const script::ScriptValue& handler, const std::vector<int>& outPositions);
  void SetOwner(const script::ScriptValue& owner) { owner_ = owner; }
  void Advise(com::Dispatch& object);
  void Unadvise(com::Dispatch& object);
  // Keeps the bound handlers alive for the collector.
  void Mark(script::EngineContext& ctx) const;

  void Invoke(com::DISPID dispid, std::vector<com::Variant>& arguments) override;

 private:
  struct Binding {
    script::ScriptValue handler;
    std::vector<int> outPositions;
  };
  script::EngineContext* ctx_ = nullptr;
  std::map<com::DISPID, Binding> bindings_;
  std::vector<std::string> interfaces_;
  std::vector<std::uint32_t> cookies_;
  script::ScriptValue owner_ = script::ScriptValue::null();
};

// Calls OnPropertyChanged and OnPropertyWillChange with the property's name; the second
// refuses the change unless it returns true or a non-zero integer.
class CScriptPropertyNotifySink final : public com::PropertyNotifySink {
 public:
  void SetContext(script::EngineContext& ctx) { ctx_ = &ctx; }
  void SetOnChanged(const script::ScriptValue& handler) { changed_ = handler; }
  void SetOnRequestEdit(const script::ScriptValue& handler) { willChange_ = handler; }
  void Advise(com::Dispatch& object);
  void Unadvise(com::Dispatch& object);
  void Mark(script::EngineContext& ctx) const;

  com::HRESULT OnChanged(com::DISPID dispid) override;
  com::HRESULT OnRequestEdit(com::DISPID dispid) override;

 private:
  script::EngineContext* ctx_ = nullptr;
  com::Dispatch* object_ = nullptr;  // no reference held
  std::uint32_t cookie_ = 0;
  script::ScriptValue changed_, willChange_;
};

// The member's name from the object's type information, else the DISPID in decimal.
script::ScriptValue getDispidName(script::EngineContext& ctx, com::Dispatch& object, com::DISPID dispid);

}  // namespace catalogo
