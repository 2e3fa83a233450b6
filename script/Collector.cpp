// Marking: every value found is pushed on the heap's mark stack and processed in a loop, so
// neither long chains nor deep nesting deepen the C stack.
#include "script/ArrayElements.h"
#include "script/EngineContext.h"
#include "script/PropertyTable.h"
#include "script/ScriptStrings.h"

namespace script {

namespace {

void pushTable(Heap& heap, PropertyTable* table) {
  if (table != nullptr && !heapIsMarked(table)) heap.markStack.push_back(ScriptValue::fromTable(table));
}

bool reachesBlocks(const ScriptValue& value) {
  switch (value.tag) {
    case kTagString:
    case kTagArray:
    case kTagObject:
    case kTagHostObject:
    case kTagFunction: return value.pointer != nullptr;
    default: return false;
  }
}

void markTable(Heap& heap, PropertyTable* table) {
  if (!heapMark(table)) return;
  heap.markingCheck.charge(table->slotCount);
  heapMark(table->slots);
  if (table->index != nullptr) markPropertyIndex(table->index);
  if (table->nameIndex != nullptr) {
    heapMark(table->nameIndex);
    for (std::uint32_t b = 0; b < kNameBuckets; ++b) {
      for (NameIndexNode* node = table->nameIndex[b]; node != nullptr; node = node->next) {
        heapMark(node);
        heapMark(node->name);
      }
    }
  }
  for (std::uint32_t i = 0; i < table->slotCount; ++i) heap.markStack.push_back(table->slots[i].value);
}

void markString(EngineContext& ctx, ScriptString* s) {
  if (!heapMark(s)) return;
  if (!s->isStatic()) {
    heapMark(s->text);
    releaseIdleRoom(ctx, *s);
  }
  pushTable(ctx.heap, s->properties);
}

void markArray(Heap& heap, ScriptArray* array) {
  if (!heapMark(array)) return;
  if (array->elements != nullptr) {
    heapMark(array->elements);
    heapMark(directIndexOf(array->elements));
    for (std::uint32_t b = 0; b < kElementBuckets; ++b) {
      for (ElementNode* node = array->elements[b]; node != nullptr; node = node->next) {
        heap.markingCheck.charge(1);
        heapMark(node);
        if (heapMark(node->value) && reachesBlocks(*node->value)) {
          heap.markStack.push_back(*node->value);
        }
      }
    }
  }
  pushTable(heap, array->properties);
}

void markClass(EngineContext& ctx, HostClass* cls) {
  if (!heapMark(cls)) return;
  pushTable(ctx.heap, cls->prototype);
  if (cls->markClassData != nullptr) cls->markClassData(ctx, *cls, cls->classData);
  if (cls->forgetUnmarkedClassData != nullptr) ctx.heap.forgettingClasses.push_back(cls);
}

void markHost(EngineContext& ctx, HostObject* host) {
  if (!heapMark(host)) return;
  if (host->cls != nullptr) markClass(ctx, host->cls);
  pushTable(ctx.heap, host->properties);
  if (host->cls != nullptr && host->cls->mark != nullptr) {
    host->cls->mark(ctx, *host->cls, host->nativeData);
  }
}

void markFunction(Heap& heap, FunctionCell* cell) {
  if (!heapMark(cell)) return;
  heapMark(cell->code);
  pushTable(heap, cell->properties);
}

void markOne(EngineContext& ctx, const ScriptValue& value) {
  if (value.pointer == nullptr) return;
  switch (value.tag) {
    case kTagString: markString(ctx, value.string); break;
    case kTagArray: markArray(ctx.heap, value.array); break;
    case kTagObject: markTable(ctx.heap, value.table); break;
    case kTagHostObject: markHost(ctx, value.host); break;
    case kTagFunction: markFunction(ctx.heap, value.function); break;
    default: break;
  }
}

void markWithScopes(EngineContext& ctx, WithScopeList* list) {
  if (!heapMark(list)) return;
  for (std::uint64_t i = 0; i < list->count; ++i) markValue(ctx, list->values()[i]);
}

}  // namespace

static void drainMarkStack(EngineContext& ctx) {
  Heap& heap = ctx.heap;
  if (heap.draining) return;
  heap.draining = true;
  try {
    while (!heap.markStack.empty()) {
      heap.markingCheck.charge(1);
      const ScriptValue next = heap.markStack.back();
      heap.markStack.pop_back();
      markOne(ctx, next);
    }
  } catch (...) {
    heap.draining = false;
    heap.markStack.clear();
    throw;
  }
  heap.draining = false;
}

void markValue(EngineContext& ctx, const ScriptValue& value) {
  if (!reachesBlocks(value)) return;
  ctx.heap.markStack.push_back(value);
  drainMarkStack(ctx);
}

void markPropertyTable(EngineContext& ctx, PropertyTable* table) {
  if (table != nullptr) markValue(ctx, ScriptValue::fromTable(table));
}

namespace {

// Marks what the roots reach and sweeps the rest.
void markAndSweep(EngineContext& ctx, ScriptValue* top) {
  clearMarks(ctx.heap, ctx.heap.markingCheck);
  ctx.heap.marksLeft = true;  // until the sweep has taken them off
  for (const ScriptValue& constant : ctx.constantPool) markValue(ctx, constant);
  for (const ScriptValue& global : ctx.globals) markValue(ctx, global);
  for (FunctionCode* code : ctx.runningCode) heapMark(code);
  heapMark(ctx.savedFunction);  // names the place of the last error
  for (HostClass* cls : ctx.classTable) {
    if (cls == nullptr) continue;
    markClass(ctx, cls);
    drainMarkStack(ctx);
  }
  if (top != nullptr) {
    ScriptValue* end = ctx.stackEnd();
    for (ScriptValue* p = top + 1; p < end;) {
      // A frame's markers from its return marker up: return, with-scopes, counts, link.
      if (p->tag == kTagFrameMarker && p + 3 < end) {
        if (p[1].pointer != nullptr) markWithScopes(ctx, static_cast<WithScopeList*>(p[1].pointer));
        p += 4;
        continue;
      }
      markValue(ctx, *p);
      ++p;
    }
  }
  // Everything live is marked: what class data refers to without keeping it goes before the sweep
  // can give its blocks to others.
  for (HostClass* cls : ctx.heap.forgettingClasses) {
    cls->forgetUnmarkedClassData(ctx, *cls, cls->classData);
  }
  ctx.heap.forgettingClasses.clear();
  ctx.heap.liveBytes = sweepHeap(ctx, ctx.heap.markingCheck);
}

}  // namespace

void collectGarbage(EngineContext& ctx, ScriptValue*, ScriptValue* top) {
  Heap& heap = ctx.heap;
  ++heap.collectionCount;
  heap.forgettingClasses.clear();
  // A collection over a large heap reads the stop request as it goes. A stop ends it with
  // nothing reclaimed that is still reachable: the marks it leaves are taken off before the
  // next marking or sweep (Heap::marksLeft).
  heap.markingCheck = stopCheck(ctx);
  try {
    markAndSweep(ctx, top);
  } catch (...) {
    heap.markingCheck = WorkCheck();
    heap.forgettingClasses.clear();
    throw;
  }
  heap.markingCheck = WorkCheck();
}

}  // namespace script
