#pragma once
// Class records and host objects: making records and objects, the shared operations that
// registrations use, property access on any value, and the registration of the classes.
#include <string_view>

#include "script/HostClass.h"
#include "script/ScriptValue.h"

namespace script {

// A new record with every operation empty except destroyClass, and a new prototype table
// holding "__proto__" = null.
HostClass* defineHostClass(EngineContext& ctx);
// A host object of the class; with native data it gets its own table linked to the prototype.
void newHostObject(EngineContext& ctx, ScriptValue& out, HostClass* cls, void* data);
// Makes the per-value table of a string, array or function: "__proto__" links to the prototype
// of the class registered for the tag.
void primitivePrototype(std::uint32_t tag, EngineContext& ctx, PropertyTable*& table);

// Property access on any value; top and position are stored in the context first so that an
// error raised by a class operation reports the right place.
bool getValueProperty(EngineContext& ctx, const ScriptValue& value, Atom atom, ScriptValue& out,
                      ScriptValue* top, std::uint32_t position);
bool setValueProperty(EngineContext& ctx, const ScriptValue& value, Atom atom,
                      const ScriptValue& newValue, ScriptValue* top, std::uint32_t position);

// The per-value table slot of a string, array or function; null for other tags.
PropertyTable** valueTableSlot(const ScriptValue& value);

// Shared operations.
void constructEmptyInstance(EngineContext& ctx, HostClass& cls, ArgumentList arguments,
                            ScriptValue& out);
void freeNativeData(HostClass& cls, void* data) noexcept;
int noProperties(EngineContext& ctx, HostClass& cls, void* data, Atom atom, int isPut,
                 ScriptValue& value);

// Binds a global name to a class object (a host object of the class without native data).
void bindClassObject(EngineContext& ctx, std::string_view name, HostClass* cls);
// Binds a global function: a class of its own whose call operation is the function.
void bindGlobalFunction(EngineContext& ctx, std::string_view name, CallOperation call);

// The registrations in their fixed order. Rows that are not built yet register stand-in
// classes whose method operation answers toString with the class name.
enum class ClassRow {
  CoreGlobals, Date, Math, RegExp, Array, Boolean, Function, Number, String, Object,
  ActiveXObject, Enumerator, Shell, CreateControl, FlashPlayer, MovieClip, GlobalFunctions,
  Window, SysInfo, Application, DirectX, Count
};
using RegistrationFunction = void (*)(EngineContext& ctx);
// Replaces the registration of one row for every engine created afterwards.
void installClassRegistration(ClassRow row, RegistrationFunction registration);
void registerBuiltinClasses(EngineContext& ctx);

}  // namespace script
