#pragma once
// The core classes Object, Function and Boolean: each answers for its class object (bound to
// the global of its name, no native data) and for every value of its tag (plain objects,
// script functions, booleans), whose address the interpreter passes as the data.
#include <string>

#include "script/HostClass.h"

namespace script::core {

void registerObjectClass(EngineContext& ctx);
void registerFunctionClass(EngineContext& ctx);
void registerBooleanClass(EngineContext& ctx);

// Makes every engine created afterwards register these three classes in their rows.
void installCoreClasses();

// Slots, for tests.
void callObject(EngineContext& ctx, HostClass& cls, void* data, ScriptValue& out,
                ArgumentList arguments);
void constructObject(EngineContext& ctx, HostClass& cls, ArgumentList arguments,
                     ScriptValue& out);
int dispatchObjectMethod(EngineContext& ctx, HostClass& cls, void* data, Atom atom,
                         ScriptValue& out, ArgumentList arguments);
void constructFunction(EngineContext& ctx, HostClass& cls, ArgumentList arguments,
                       ScriptValue& out);
int dispatchFunctionMethod(EngineContext& ctx, HostClass& cls, void* data, Atom atom,
                           ScriptValue& out, ArgumentList arguments);
void callBoolean(EngineContext& ctx, HostClass& cls, void* data, ScriptValue& out,
                 ArgumentList arguments);
void constructBoolean(EngineContext& ctx, HostClass& cls, ArgumentList arguments,
                      ScriptValue& out);
int dispatchBooleanMethod(EngineContext& ctx, HostClass& cls, void* data, Atom atom,
                          ScriptValue& out, ArgumentList arguments);

// The source text new Function builds from its arguments.
std::string functionSourceText(ArgumentList arguments);

}  // namespace script::core
