#pragma once
// The record of operations behind every class that scripts see, and the host-object record.
// Both are finalised blocks of the collected heap: their first word is the finaliser.
#include <cstdint>

#include "script/ScriptValue.h"

namespace script {

struct HostClass;

// Called by the sweep with the block's address before the block is reclaimed. A finaliser
// must not allocate from the collected heap or raise errors.
using Finalizer = void (*)(void* block) noexcept;

// An argument list: element 0 is the integer count n, elements 1 to n the arguments.
using ArgumentList = const ScriptValue*;

using CallOperation = void (*)(EngineContext& ctx, HostClass& cls, void* data, ScriptValue& out,
                               ArgumentList arguments);
// 1 when the class answered the method name, 0 otherwise.
using MethodOperation = int (*)(EngineContext& ctx, HostClass& cls, void* data, Atom atom,
                                ScriptValue& out, ArgumentList arguments);
// A read (isPut 0) writes value, a write (isPut 1) reads it; non-zero when handled.
using PropertyOperation = int (*)(EngineContext& ctx, HostClass& cls, void* data, Atom atom,
                                  int isPut, ScriptValue& value);
using ConstructOperation = void (*)(EngineContext& ctx, HostClass& cls, ArgumentList arguments,
                                    ScriptValue& out);
// Releases a host object's native data; must accept null data and then do nothing.
using FinalizeOperation = void (*)(HostClass& cls, void* data) noexcept;
// Marks what native data (or, for markClassData, the class data) holds, with markValue.
using MarkOperation = void (*)(EngineContext& ctx, HostClass& cls, void* data);
using FreeClassDataOperation = void (*)(void* classData) noexcept;

// Allocated with heapAllocFinalized(..., FinalizeOrder::Late): objects reclaimed in the same
// sweep are finalised while their record and class data still stand.
struct HostClass {
  Finalizer destroyClass = nullptr;  // first word: runs freeClassData on classData
  CallOperation call = nullptr;
  MethodOperation method = nullptr;
  PropertyOperation property = nullptr;
  ConstructOperation construct = nullptr;
  FinalizeOperation finalize = nullptr;
  MarkOperation mark = nullptr;
  void* classData = nullptr;  // as a rule the name table: the atoms of the member names
  FreeClassDataOperation freeClassData = nullptr;
  PropertyTable* prototype = nullptr;  // its "__proto__" slot holds null
  // Marks what the class data reaches when it holds collected blocks or values; the
  // collector calls it with classData whenever it marks the record.
  MarkOperation markClassData = nullptr;
  // Lets go of what the class data refers to without keeping it alive: the collector calls it
  // with classData once everything live is marked and before the sweep, for each class record it
  // marked; heapIsMarked tells which blocks stay. It marks nothing.
  MarkOperation forgetUnmarkedClassData = nullptr;
};

struct HostObject {
  Finalizer finalizer = nullptr;  // first word: runs the class's finalize with the native data
  HostClass* cls = nullptr;
  void* nativeData = nullptr;
  PropertyTable* properties = nullptr;  // only with native data; "__proto__" -> class prototype
};

}  // namespace script
