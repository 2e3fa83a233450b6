#include "script/ArrayElements.h"

#include <vector>

#include "script/EngineContext.h"

namespace script {

namespace {

std::uint32_t bucketOf(std::int64_t index) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(index) % kElementBuckets);
}

}  // namespace

ScriptValue* findArrayElement(ScriptArray& array, std::int64_t index) {
  if (array.elements == nullptr) return nullptr;
  for (ElementNode* node = array.elements[bucketOf(index)]; node != nullptr; node = node->next) {
    if (node->index == index) return node->value;
  }
  return nullptr;
}

void addArrayElement(EngineContext& ctx, ScriptArray& array, std::int64_t index,
                     const ScriptValue& value) {
  if (array.elements == nullptr) {
    auto** buckets =
        static_cast<ElementNode**>(heapAlloc(ctx, kElementBuckets * sizeof(ElementNode*)));
    for (std::uint32_t b = 0; b < kElementBuckets; ++b) buckets[b] = nullptr;
    array.elements = buckets;
  }
  auto* copy = static_cast<ScriptValue*>(heapAlloc(ctx, sizeof(ScriptValue)));
  *copy = value;
  auto* node = static_cast<ElementNode*>(heapAlloc(ctx, sizeof(ElementNode)));
  node->index = index;
  node->value = copy;
  node->next = array.elements[bucketOf(index)];
  array.elements[bucketOf(index)] = node;
}

void removeArrayElement(ScriptArray& array, std::int64_t index) {
  if (array.elements == nullptr) return;
  // Unlinked nodes are reclaimed by the collector.
  for (ElementNode** link = &array.elements[bucketOf(index)]; *link != nullptr;
       link = &(*link)->next) {
    if ((*link)->index == index) {
      *link = (*link)->next;
      return;
    }
  }
}

void deleteArrayIndex(ScriptArray& array, std::int64_t index) {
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
  }
  if (index >= 0 && index < array.length) array.length -= 1;
}

}  // namespace script
