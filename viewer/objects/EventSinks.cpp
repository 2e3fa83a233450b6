/*
 * Delivers an automation object's events and property notifications to script functions.
 * CScriptEventSink needs Init first, which sizes one connection cookie per interface; BindDispid
 * then maps DISPIDs to handlers, Advise connects the interfaces, and Invoke converts an event's
 * arguments, calls the handler with the owner as this and writes by-reference results back.
 * CScriptPropertyNotifySink does nothing until SetContext and Advise have given it a context and
 * an object. Mark lets the script collector keep the stored handlers.
 */
#include "viewer/objects/EventSinks.h"

#include <algorithm>

#include "script/Atoms.h"
#include "script/Conversions.h"
#include "script/Engine.h"
#include "script/Heap.h"
#include "script/PropertyTable.h"
#include "script/ScriptStrings.h"
#include "viewer/objects/VariantConversion.h"

namespace catalogo {
namespace {

using script::ScriptValue;

bool isFunction(const ScriptValue& v) { return v.tag == script::kTagFunction; }

}  // namespace

void CScriptEventSink::Init(std::vector<std::string> interfaces, script::EngineContext& ctx) {
  interfaces_ = std::move(interfaces);
  ctx_ = &ctx;
  // A zero cookie means not connected; Advise skips non-zero ones, so calling it twice connects
  // each interface once.
  cookies_.assign(interfaces_.size(), 0);
}

void CScriptEventSink::BindDispid(com::DISPID dispid, const ScriptValue& handler, const std::vector<int>& outPositions) {
  auto [it, added] = bindings_.try_emplace(dispid, Binding{handler, outPositions});
  if (!added) it->second.handler = handler;
}

void CScriptEventSink::Advise(com::Dispatch& object) {
  for (std::size_t i = 0; i < interfaces_.size(); ++i) {
    if (cookies_[i] == 0) cookies_[i] = object.Advise(interfaces_[i], *this);
  }
}

void CScriptEventSink::Unadvise(com::Dispatch& object) {
  for (auto& cookie : cookies_) {
    if (cookie != 0) object.Unadvise(cookie);
    cookie = 0;
  }
}

void CScriptEventSink::Mark(script::EngineContext& ctx) const {
  for (const auto& [dispid, binding] : bindings_) script::markValue(ctx, binding.handler);
}

void CScriptEventSink::Invoke(com::DISPID dispid, std::vector<com::Variant>& parameters) {
  auto it = bindings_.find(dispid);
  if (ctx_ == nullptr || it == bindings_.end() || !isFunction(it->second.handler)) return;
  script::EngineContext& ctx = *ctx_;
  // Handler and positions are copied so the call works on the binding as it was on entry, even if
  // the handler rebinds this DISPID.
  const ScriptValue handler = it->second.handler;
  const std::vector<int> outPositions = it->second.outPositions;
  const auto n = static_cast<std::uint32_t>(parameters.size());
  std::vector<ScriptValue> list(n + 1);
  // Entry 0 holds the argument count; argument k sits at entry k.
  list[0] = ScriptValue::fromInteger(n);
  for (std::uint32_t k = 0; k < n; ++k) variantToValue(ctx, list[k + 1], com::VT_VARIANT, parameters[k]);
  const script::Atom value = script::internName(ctx, "value");
  for (int p : outPositions) {
    if (p < 0 || p >= static_cast<int>(n)) continue;
    // Positions count from the last parameter: with 3 parameters, position 0 wraps entry 3, which
    // is parameters[2].
    const std::uint32_t k = n - static_cast<std::uint32_t>(p);  // argument number from 1
    script::PropertyTable* cell = script::newPropertyTable(ctx);
    script::setTableProperty(ctx, cell, value, list[k]);
    list[k] = ScriptValue::fromTable(cell);
  }
  script::callFunctionValue(ctx, &owner_, handler, n + 1, list.data());  // the count entry included
  for (int p : outPositions) {
    if (p < 0 || p >= static_cast<int>(n)) continue;
    const std::uint32_t k = n - static_cast<std::uint32_t>(p);
    if (list[k].tag != script::kTagObject) continue;
    ScriptValue written;
    if (!script::getTableProperty(ctx, list[k].table, value, written)) continue;
    const com::Variant& parameter = parameters[k - 1];
    // Only by-reference parameters take the written value.
    if (parameter.isByRef()) storeByRefVariant(ctx, written, parameter);
  }
}

void CScriptPropertyNotifySink::Advise(com::Dispatch& object) {
  cookie_ = object.AdvisePropertyNotify(*this);
  object_ = &object;
}

void CScriptPropertyNotifySink::Unadvise(com::Dispatch& object) {
  if (cookie_ != 0) object.UnadvisePropertyNotify(cookie_);
  cookie_ = 0;
  object_ = nullptr;
}

void CScriptPropertyNotifySink::Mark(script::EngineContext& ctx) const {
  script::markValue(ctx, changed_);
  script::markValue(ctx, willChange_);
}

com::HRESULT CScriptPropertyNotifySink::OnChanged(com::DISPID dispid) {
  if (ctx_ == nullptr || object_ == nullptr || !isFunction(changed_)) return com::S_OK;
  const ScriptValue handler = changed_;
  // The handler gets one argument, the property's name.
  ScriptValue list[2] = {ScriptValue::fromInteger(1), getDispidName(*ctx_, *object_, dispid)};
  script::callGlobalFunction(*ctx_, nullptr, &handler, 2, list);
  return com::S_OK;
}

com::HRESULT CScriptPropertyNotifySink::OnRequestEdit(com::DISPID dispid) {
  if (ctx_ == nullptr || object_ == nullptr || !isFunction(willChange_)) return com::S_OK;
  const ScriptValue handler = willChange_;
  ScriptValue list[2] = {ScriptValue::fromInteger(1), getDispidName(*ctx_, *object_, dispid)};
  // A failed call refuses the edit; only a true or non-zero integer result allows it, so returning
  // 1.0 or "yes" refuses.
  if (script::callGlobalFunction(*ctx_, nullptr, &handler, 2, list) == 0) return com::S_FALSE;
  const ScriptValue result = ctx_->lastResult;
  const bool allowed = (result.tag == script::kTagBoolean && result.word != 0) ||
                       (result.tag == script::kTagInteger && result.integer != 0);
  return allowed ? com::S_OK : com::S_FALSE;
}

ScriptValue getDispidName(script::EngineContext& ctx, com::Dispatch& object, com::DISPID dispid) {
  std::optional<std::u16string> name;
  try {
    // A lookup that throws com::Error falls back to the number, so DISPID 7 gives "7".
    name = object.GetName(dispid);
  } catch (const com::Error&) {
  }
  if (name) return script::stringValueFromWide(ctx, *name);
  const std::string text = std::to_string(dispid);
  return script::stringValueFromAnsi(ctx, text.data(), text.size());
}

}  // namespace catalogo
