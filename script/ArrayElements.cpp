#include "script/ArrayElements.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "script/EngineContext.h"
#include "script/ScriptStrings.h"

namespace script {

namespace {

// The direct index covers indexes from 0 up to a capacity that grows by doubling while the
// array is filled from the start; indexes far beyond it stay in the chains only.
constexpr std::int64_t kFirstDirectCapacity = 16;
constexpr std::int64_t kMaxDirectCapacity = std::int64_t{1} << 24;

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

// A direct index of at least the capacity, filled from the chains.
void rebuildDirectIndex(EngineContext& ctx, ElementNode** table, std::int64_t capacity) {
  const auto bytes = static_cast<std::size_t>(capacity) * sizeof(ElementNode*);
  auto* direct = static_cast<ElementNode**>(heapAlloc(ctx, bytes));
  const std::int64_t have = static_cast<std::int64_t>(blockSize(direct) / sizeof(ElementNode*));
  for (std::int64_t i = 0; i < have; ++i) direct[i] = nullptr;
  for (std::uint32_t b = 0; b < kElementBuckets; ++b) {
    for (ElementNode* node = table[b]; node != nullptr; node = node->next) {
      if (node->index >= 0 && node->index < have) direct[node->index] = node;
    }
  }
  directIndexOf(table) = direct;
}

ElementNode* findNode(ScriptArray& array, std::int64_t index) {
  ElementNode** table = array.elements;
  if (table == nullptr) return nullptr;
  if (index >= 0 && index < directCapacity(table)) return directIndexOf(table)[index];
  return chainNode(table, index);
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
  auto* copy = static_cast<ScriptValue*>(heapAlloc(ctx, sizeof(ScriptValue)));
  *copy = value;
  auto* node = static_cast<ElementNode*>(heapAlloc(ctx, sizeof(ElementNode)));
  node->index = index;
  node->value = copy;
  ElementNode** table = array.elements;
  node->next = table[bucketOf(index)];
  table[bucketOf(index)] = node;
  const std::int64_t capacity = directCapacity(table);
  if (index >= 0 && index < capacity) {
    directIndexOf(table)[index] = node;
  } else if (index >= capacity && index < kMaxDirectCapacity &&
             index < std::max(kFirstDirectCapacity, 2 * capacity)) {
    rebuildDirectIndex(ctx, table,
                       static_cast<std::int64_t>(std::bit_ceil(static_cast<std::uint64_t>(index) + 1)));
  }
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

void deleteArrayIndex(ScriptArray& array, std::int64_t index) {
  if (index < 0) return;  // no array index: nothing moves, and no element hides below 0
  removeArrayElement(array, index);
  if (array.elements != nullptr) {
    std::vector<ElementNode*> moved;
    for (std::uint32_t b = 0; b < kElementBuckets; ++b) {
      for (ElementNode** link = &array.elements[b]; *link != nullptr;) {
        if ((*link)->index > index) {
          moved.push_back(*link);
          *link = (*link)->next;
        } else {
          link = &(*link)->next;
        }
      }
    }
    for (ElementNode* node : moved) {
      node->index -= 1;
      node->next = array.elements[bucketOf(node->index)];
      array.elements[bucketOf(node->index)] = node;
    }
    // The direct index moves down with the nodes; its last place takes the node that came
    // from beyond it.
    ElementNode** direct = directIndexOf(array.elements);
    const std::int64_t capacity = directCapacity(array.elements);
    if (capacity > 0) {
      for (std::int64_t i = index > 0 ? index : 0; i + 1 < capacity; ++i) direct[i] = direct[i + 1];
      direct[capacity - 1] = chainNode(array.elements, capacity - 1);
    }
  }
  if (index >= 0 && index < array.length) array.length -= 1;
}

}  // namespace script
