#pragma once
// The script class ActiveXObject: automation objects driven by scripts through member names,
// with values converted both ways and the object's events bound to script functions; and
// Enumerator, which walks an automation collection.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/Automation.h"
#include "script/EngineContext.h"
#include "script/objects/ObjectSupport.h"

namespace catalogo {

class CScriptEventSink;
class CScriptPropertyNotifySink;

// Native data of an ActiveXObject.
struct ActiveXObjectData {
  std::vector<std::string> eventInterfaces;
  std::shared_ptr<CScriptEventSink> eventSink;
  std::shared_ptr<CScriptPropertyNotifySink> propertySink;
  std::shared_ptr<com::Dispatch> dispatch;
  ~ActiveXObjectData();
};

// Class data: the member names, and the event members of every event interface met so far
// (by upper-cased name), and the enumerators handed out as handles.
struct ActiveXClassData {
  script::NameTable names;
  std::map<std::string, std::map<std::u16string, com::EventMember>> eventMembers;
  std::map<std::int64_t, std::shared_ptr<com::EnumVariant>> enumerators;
  std::int64_t lastEnumerator = 0;
};

void registerActiveXObjectClass(script::EngineContext& ctx);
void registerEnumeratorClass(script::EngineContext& ctx);

// Makes a new ActiveXObject around an automation object, connected to its events.
void wrapDispatch(script::EngineContext& ctx, script::ScriptValue& out, std::shared_ptr<com::Dispatch> dispatch);
// The automation object of an ActiveXObject value; null for any other value.
ActiveXObjectData* activeXDataOf(script::EngineContext& ctx, const script::ScriptValue& value);
ActiveXClassData* activeXClassData(script::EngineContext& ctx);
// True when the value is a host object of the class bound to that global name.
bool isInstanceOf(const script::ScriptValue& value, script::EngineContext& ctx, const char* className);

// Reports a failed automation call: one line to the trace output, the text in the message buffer.
void reportComError(script::EngineContext& ctx, const com::Error& error);

// Automation objects dropped by the collector are released at the next turn of the event loop
// (or now), never inside a collection: releasing one may delete a Qt object, whose signals must
// not reach scripts while the heap is swept.
void releaseDroppedObjects();

// Puts ActiveXObject and Enumerator into the engine's class registrations.
void installActiveXClasses();

}  // namespace catalogo
