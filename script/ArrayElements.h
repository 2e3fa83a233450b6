#pragma once
// Elements of sparse arrays: bucket chains by index, each node holding the array's own heap
// copy of the value. Behind the chain heads the element table keeps a direct index: for the
// indexes below its capacity it names the node of each index (or none), so that dense arrays
// find their elements without walking the chains. The chains stay the truth; the direct index
// is rebuilt from them whenever it grows.
#include <cstdint>
#include <vector>

#include "script/ScriptValue.h"
#include "script/WorkCheck.h"

namespace script {

// Slots of an element table: the chain heads, then the direct index.
inline constexpr std::uint32_t kElementTableSlots = kElementBuckets + 1;

// A new element table: empty chains, no direct index.
ElementNode** newElementTable(EngineContext& ctx);
// The direct index of an element table (null when none); its capacity is its block's size.
ElementNode**& directIndexOf(ElementNode** table);

ScriptValue* findArrayElement(ScriptArray& array, std::int64_t index);
// Links a copy of the value under the index (the caller removes an element already there).
void addArrayElement(EngineContext& ctx, ScriptArray& array, std::int64_t index,
                     const ScriptValue& value);
// Replaces the element at the index, or adds it.
void storeArrayElement(EngineContext& ctx, ScriptArray& array, std::int64_t index,
                       const ScriptValue& value);
void removeArrayElement(ScriptArray& array, std::int64_t index);
// Every element of the table in index order, the work (each node taken, each comparison of
// the ordering) charged to check. The direct index gives the indexes it covers in order; only
// the others are sorted.
std::vector<ElementNode*> elementsInOrder(ElementNode** table, WorkCheck& check);
// Removes every element at the index or above, in time proportional to the elements and the
// stretches of chains removed. A stop request read before the change ends it with the array
// untouched.
void removeArrayElementsFrom(EngineContext& ctx, ScriptArray& array, std::int64_t from);
// Removes every element.
void clearElementTable(ScriptArray& array);
// Removes the index and renumbers the later elements down by one; the length shrinks by one
// when the index was inside it. An index below 0 changes nothing. A stop request read before
// the change ends it with the array untouched.
void deleteArrayIndex(EngineContext& ctx, ScriptArray& array, std::int64_t index);

}  // namespace script
