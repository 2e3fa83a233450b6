/*
 * Keeps one HostRuntime per script context in a process-wide map keyed by the context's serial. Of
 * makes the runtime on first need and roots it as a host object in the context's constant pool.
 * The collector reaches the runtime's script values through MarkRuntime. When the context ends,
 * the object's finalizer deletes the runtime, and the destructor removes it from the map and stops
 * its timers.
 */
#include "viewer/objects/HostRuntime.h"

#include "platform/win/MessageLoop.h"
#include "script/ClassRecords.h"
#include "script/EngineContext.h"
#include "script/Heap.h"
#include "viewer/objects/WindowObject.h"

namespace catalogo {
namespace {

std::map<std::uint64_t, HostRuntime*>& Registry() {
  static std::map<std::uint64_t, HostRuntime*> registry;
  return registry;
}

// A host object without data is skipped.
void MarkRuntime(script::EngineContext& ctx, script::HostClass&, void* data) {
  if (data != nullptr) static_cast<HostRuntime*>(data)->Mark(ctx);
}

// The runtime goes when its context does: the root object is only finalised then.
void EndRuntime(script::HostClass&, void* data) noexcept { delete static_cast<HostRuntime*>(data); }

}  // namespace

// The runtime is registered under the serial at once. A later runtime with the same serial would
// replace this entry.
HostRuntime::HostRuntime(script::EngineContext& context) : ctx(context), serial(context.serial) {
  Registry()[serial] = this;
}

// Backend timers are stopped before the records go, so that no timer fires into a deleted runtime.
HostRuntime::~HostRuntime() {
  Registry().erase(serial);
  for (auto& [id, record] : timers) win::MessageLoop::instance().backend().stopTimer(record.backendTimer);
  timers.clear();
  windows.clear();
}

// The unique_ptr owns the runtime only until the root object exists. After release, the class's
// finalizer is its sole owner.
HostRuntime& HostRuntime::Of(script::EngineContext& ctx) {
  if (HostRuntime* found = FindBySerial(ctx.serial)) return *found;
  auto runtime = std::make_unique<HostRuntime>(ctx);
  script::HostClass* cls = script::defineHostClass(ctx);
  cls->mark = MarkRuntime;
  cls->finalize = EndRuntime;
  script::ScriptValue root;
  script::newHostObject(ctx, root, cls, runtime.get());
  script::appendConstant(ctx, root);  // the constant pool is a root of the collector
  return *runtime.release();
}

HostRuntime* HostRuntime::FindBySerial(std::uint64_t serial) {
  auto it = Registry().find(serial);
  return it == Registry().end() ? nullptr : it->second;
}

// An unknown id, such as one already cleared, does nothing.
void HostRuntime::StopTimer(std::int64_t id) {
  auto it = timers.find(id);
  if (it == timers.end()) return;
  win::MessageLoop::instance().backend().stopTimer(it->second.backendTimer);
  timers.erase(it);
}

// This marks the three Application handlers, each timer's target and arguments, every window
// record and each bound variable's value.
void HostRuntime::Mark(script::EngineContext& context) {
  for (const auto* v : {&onGetMovie, &onGetFlashPlayer, &onMovieLoaded}) script::markValue(context, *v);
  for (const auto& [id, record] : timers) {
    script::markValue(context, record.target);
    for (const auto& v : record.arguments) script::markValue(context, v);
  }
  for (const auto& [handle, record] : windows) record->Mark(context);
  for (const auto& [path, variable] : bound) script::markValue(context, variable.value);
}

}  // namespace catalogo
