#include "script/ArrayElements.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "script/EngineContext.h"
#include "script/ScriptStrings.h"

namespace script {

namespace {

// The direct index covers indexes from 0 up to a capacity that grows by doubling while the
// array is filled from the start; indexes far beyond it stay in the chains only.
constexpr std::int64_t kFirstDirectCapacity = 16;
constexpr std::int64_t kMaxDirectCapacity = std::int64_t{1} << 24;
// A walk in index order reads the direct index while it holds at least one element in this many
// places.
constexpr std::int64_t kDirectWalkSparseness = 16;

std::uint32_t bucketOf(std::int64_t index) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(index) % kElementBuckets);
}

std::int64_t directCapacity(ElementNode** table) {
  ElementNode** direct = directIndexOf(table);
  return direct != nullptr ? static_cast<std::int64_t>(blockSize(direct) / sizeof(ElementNode*)) : 0;
}

ElementNode* chainNode(ElementNode** table, std::int64_t index) {
  for (ElementNode* node = table[bucketOf(index)]; node != nullptr; node = node->next) {
    if (node->index == index) return node;
  }
  return nullptr;
}

// A direct index of at least the capacity, filled from the chains (reading the stop request
// as it walks them). It is not yet the table's: a stop leaves the table as it was.
ElementNode** buildDirectIndex(EngineContext& ctx, ElementNode** table, std::int64_t capacity) {
  const auto bytes = static_cast<std::size_t>(capacity) * sizeof(ElementNode*);
  auto* direct = static_cast<ElementNode**>(heapAlloc(ctx, bytes));
  const std::int64_t have = static_cast<std::int64_t>(blockSize(direct) / sizeof(ElementNode*));
  std::memset(direct, 0, static_cast<std::size_t>(have) * sizeof(ElementNode*));
  WorkCheck check = stopCheck(ctx);
  for (std::uint32_t b = 0; b < kElementBuckets; ++b) {
    for (ElementNode* node = table[b]; node != nullptr; node = node->next) {
      check.charge(1);
      if (node->index >= 0 && node->index < have) direct[node->index] = node;
    }
  }
  return direct;
}

// The larger direct index an element at the index calls for, or null: the index is the next
// beyond the capacity while the array fills from the start.
ElementNode** grownDirectIndex(EngineContext& ctx, ElementNode** table, std::int64_t index) {
  const std::int64_t capacity = directCapacity(table);
  if (index < capacity || index >= kMaxDirectCapacity ||
      index >= std::max(kFirstDirectCapacity, 2 * capacity)) {
    return nullptr;
  }
  return buildDirectIndex(
      ctx, table, static_cast<std::int64_t>(std::bit_ceil(static_cast<std::uint64_t>(index) + 1)));
}

ElementNode* findNode(ScriptArray& array, std::int64_t index) {
  ElementNode** table = array.elements;
  if (table == nullptr) return nullptr;
  if (index >= 0 && index < directCapacity(table)) return directIndexOf(table)[index];
  return chainNode(table, index);
}

// A stretch of one chain whose nodes all move (or all go): the link that leads to its first
// node, and its last node.
struct MovingRun {
  ElementNode** link;
  ElementNode* first;
  ElementNode* last;
};

// What deleting an index changes, found without changing anything.
struct RenumberPlan {
  std::vector<MovingRun> runs;
  std::vector<ElementNode*> pastDirect;  // moving nodes the direct index does not cover
  std::int64_t highest = -1;             // the highest index that moves (-1: none)
};

// The stretches of the chains whose nodes are all taken (reading the stop request as it walks,
// changing nothing); each node taken is passed to `each`. The link that leads to a stretch is a
// chain head or the next of a node not taken, so unlinking one stretch leaves the others' links.
template <class Takes, class Each>
std::vector<MovingRun> findRuns(EngineContext& ctx, ElementNode** table, Takes takes, Each each) {
  std::vector<MovingRun> runs;
  WorkCheck check = stopCheck(ctx);
  for (std::uint32_t b = 0; b < kElementBuckets; ++b) {
    for (ElementNode** link = &table[b]; *link != nullptr;) {
      check.charge(1);
      if (!takes(**link)) {
        link = &(*link)->next;
        continue;
      }
      MovingRun run{link, *link, *link};
      for (;;) {
        each(run.last);
        ElementNode* after = run.last->next;
        if (after == nullptr || !takes(*after)) break;
        check.charge(1);
        run.last = after;
      }
      runs.push_back(run);
      link = &run.last->next;
    }
  }
  return runs;
}

RenumberPlan planRenumbering(EngineContext& ctx, ElementNode** table, std::int64_t index) {
  RenumberPlan plan;
  const std::int64_t capacity = directCapacity(table);
  plan.runs = findRuns(
      ctx, table, [index](const ElementNode& node) { return node.index > index; },
      [&plan, capacity](ElementNode* node) {
        plan.highest = std::max(plan.highest, node->index);
        if (node->index >= capacity) plan.pastDirect.push_back(node);
      });
  return plan;
}

// Numbers the planned nodes (already out of their chains) one lower and links each run,
// whole, into the chain of its new indexes; the direct index moves down with them.
void renumberDown(ElementNode** table, std::int64_t index, const RenumberPlan& plan) {
  ElementNode** direct = directIndexOf(table);
  // Direct places above the highest moving index are empty before and after.
  const std::int64_t top = std::min(plan.highest, directCapacity(table) - 1);
  for (std::int64_t i = index + 1; i <= top; ++i) {
    if (direct[i] != nullptr) direct[i]->index -= 1;
  }
  for (ElementNode* node : plan.pastDirect) node->index -= 1;
  // One lower index is one chain lower: a run stays one stretch.
  for (const MovingRun& run : plan.runs) {
    ElementNode*& head = table[bucketOf(run.first->index)];
    run.last->next = head;
    head = run.first;
  }
  if (top < index) return;
  std::memmove(direct + index, direct + index + 1,
               static_cast<std::size_t>(top - index) * sizeof(ElementNode*));
  // The top place takes the node that came from beyond the direct index, if any.
  direct[top] = nullptr;
  for (ElementNode* node : plan.pastDirect) {
    if (node->index == top) direct[top] = node;
  }
}

}  // namespace

ElementNode** newElementTable(EngineContext& ctx) {
  auto** table =
      static_cast<ElementNode**>(heapAlloc(ctx, kElementTableSlots * sizeof(ElementNode*)));
  for (std::uint32_t b = 0; b < kElementTableSlots; ++b) table[b] = nullptr;
  return table;
}

ElementNode**& directIndexOf(ElementNode** table) {
  return *reinterpret_cast<ElementNode***>(&table[kElementBuckets]);
}

ScriptValue* findArrayElement(ScriptArray& array, std::int64_t index) {
  ElementNode* node = findNode(array, index);
  return node != nullptr ? node->value : nullptr;
}

void addArrayElement(EngineContext& ctx, ScriptArray& array, std::int64_t index,
                     const ScriptValue& value) {
  settleStoredString(ctx, value);
  if (array.elements == nullptr) array.elements = newElementTable(ctx);
  ElementNode** table = array.elements;
  if (ElementNode** grown = grownDirectIndex(ctx, table, index)) directIndexOf(table) = grown;
  auto* copy = static_cast<ScriptValue*>(heapAlloc(ctx, sizeof(ScriptValue)));
  *copy = value;
  auto* node = static_cast<ElementNode*>(heapAlloc(ctx, sizeof(ElementNode)));
  node->index = index;
  node->value = copy;
  node->next = table[bucketOf(index)];
  table[bucketOf(index)] = node;
  if (index >= 0 && index < directCapacity(table)) directIndexOf(table)[index] = node;
}

void storeArrayElement(EngineContext& ctx, ScriptArray& array, std::int64_t index,
                       const ScriptValue& value) {
  if (ScriptValue* element = findArrayElement(array, index)) {
    settleStoredString(ctx, value);
    *element = value;
    return;
  }
  addArrayElement(ctx, array, index, value);
}

std::vector<ElementNode*> elementsInOrder(ElementNode** table, WorkCheck& check) {
  std::vector<ElementNode*> ordered;
  if (table == nullptr) return ordered;
  std::int64_t capacity = directCapacity(table);
  std::vector<ElementNode*> rest;  // the nodes to sort: beyond the direct index, or below 0
  auto takeNodes = [&] {
    std::int64_t count = 0;
    for (std::uint32_t b = 0; b < kElementBuckets; ++b) {
      for (ElementNode* node = table[b]; node != nullptr; node = node->next) {
        check.charge(1);
        ++count;
        if (node->index < 0 || node->index >= capacity) rest.push_back(node);
      }
    }
    return count;
  };
  // A direct index far larger than the elements (an array shortened or emptied) is not walked:
  // sorting them all costs less.
  const std::int64_t count = takeNodes();
  if (count * kDirectWalkSparseness < capacity) {
    capacity = 0;
    rest.clear();
    takeNodes();
  }
  std::sort(rest.begin(), rest.end(), [&check](const ElementNode* a, const ElementNode* b) {
    check.charge(1);
    return a->index < b->index;
  });
  ordered.reserve(static_cast<std::size_t>(count));
  const auto beyond = std::partition_point(
      rest.begin(), rest.end(), [](const ElementNode* node) { return node->index < 0; });
  ordered.insert(ordered.end(), rest.begin(), beyond);
  ElementNode** direct = directIndexOf(table);
  for (std::int64_t i = 0; i < capacity; ++i) {
    check.charge(1);
    if (direct[i] != nullptr) ordered.push_back(direct[i]);
  }
  ordered.insert(ordered.end(), beyond, rest.end());
  return ordered;
}

void removeArrayElement(ScriptArray& array, std::int64_t index) {
  ElementNode** table = array.elements;
  if (table == nullptr) return;
  if (index >= 0 && index < directCapacity(table)) {
    if (directIndexOf(table)[index] == nullptr) return;
    directIndexOf(table)[index] = nullptr;
  }
  // Unlinked nodes are reclaimed by the collector.
  for (ElementNode** link = &table[bucketOf(index)]; *link != nullptr; link = &(*link)->next) {
    if ((*link)->index == index) {
      *link = (*link)->next;
      return;
    }
  }
}

void clearElementTable(ScriptArray& array) {
  // Unlinked nodes are reclaimed by the collector.
  if (array.elements == nullptr) return;
  for (std::uint32_t b = 0; b < kElementTableSlots; ++b) array.elements[b] = nullptr;
}

void removeArrayElementsFrom(EngineContext& ctx, ScriptArray& array, std::int64_t from) {
  ElementNode** table = array.elements;
  if (table == nullptr) return;
  std::int64_t highest = -1;
  const std::vector<MovingRun> runs = findRuns(
      ctx, table, [from](const ElementNode& node) { return node.index >= from; },
      [&highest](const ElementNode* node) { highest = std::max(highest, node->index); });
  // Unlinked nodes are reclaimed by the collector.
  for (const MovingRun& run : runs) *run.link = run.last->next;
  const std::int64_t top = std::min(highest, directCapacity(table) - 1);
  const std::int64_t first = std::max<std::int64_t>(from, 0);
  if (top >= first) {
    std::memset(directIndexOf(table) + first, 0,
                static_cast<std::size_t>(top - first + 1) * sizeof(ElementNode*));
  }
}

void deleteArrayIndex(EngineContext& ctx, ScriptArray& array, std::int64_t index) {
  if (index < 0) return;  // no array index: nothing moves, and no element hides below 0
  if (array.elements != nullptr) {
    // Every chain is read (looking at the stop request) before anything changes, so that a
    // stop leaves the array as it was; the changes then take one pass over what moves.
    const RenumberPlan plan = planRenumbering(ctx, array.elements, index);
    for (const MovingRun& run : plan.runs) *run.link = run.last->next;
    removeArrayElement(array, index);  // the chains now hold no other node of that index
    renumberDown(array.elements, index, plan);
  }
  if (index < array.length) array.length -= 1;
}

}  // namespace script
