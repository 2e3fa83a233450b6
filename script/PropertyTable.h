#pragma once
// Property tables: slots in insertion order keyed by atom, the prototype link held in an
// ordinary "__proto__" slot, and a name index by text built only on first need.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "script/PropertyIndex.h"
#include "script/ScriptValue.h"

namespace script {

inline constexpr Atom kEmptySlot = -1;
inline constexpr std::uint32_t kNameBuckets = 128;

struct PropertySlot {
  Atom key = kEmptySlot;
  // Set when a value was written into the slot by position: an unnamed slot that holds data,
  // which a named property must not take over.
  bool writtenByPosition = false;
  ScriptValue value;
};
static_assert(sizeof(PropertySlot) == 24, "the flag lives in the key's padding");

struct NameIndexNode {
  NameIndexNode* next = nullptr;
  NameIndexNode* previous = nullptr;  // so that a name leaves its chain without a walk
  char* name = nullptr;               // collected-heap copy, NUL-terminated
  std::uint32_t nameLength = 0;
  std::uint32_t slot = 0;
};

struct PropertyTable {
  // kNameBuckets chains followed, in the same block, by the kNameBuckets counts of their
  // nodes; null until built.
  NameIndexNode** nameIndex = nullptr;
  std::uint32_t slotCount = 0;
  bool indexRefused = false;  // two slots hold one atom: the table is never indexed
  // Access by text has asked for the name index, which is built only when it is read in order
  // (enumeration) or a name is to be entered out of slot order; until then names are found
  // through their atoms, which answers the same.
  bool namesPending = false;
  PropertySlot* slots = nullptr;
  PropertyIndex* index = nullptr;  // beside tables of kIndexedSlotCount slots or more
};
static_assert(sizeof(PropertyTable) == 32, "small tables stay in the smallest block that holds them");

// The counts of the name index's buckets (the table must have a name index).
inline std::uint32_t* bucketCounts(const PropertyTable& table) {
  return reinterpret_cast<std::uint32_t*>(table.nameIndex + kNameBuckets);
}

PropertyTable* newPropertyTable(EngineContext& ctx);
// The table that the last "__proto__" slot holding a plain object links to, or null.
PropertyTable* prototypeTableOf(const PropertyTable& table);
// Finds the atom along the prototype chain (a chain that loops ends as not found).
bool getTableProperty(EngineContext& ctx, PropertyTable* table, Atom atom, ScriptValue& out);
// The table's own slot value for the atom, or null.
ScriptValue* findPropertySlot(PropertyTable* table, Atom atom);
void setTableProperty(EngineContext& ctx, PropertyTable* table, Atom atom,
                      const ScriptValue& value);
void deleteTableProperty(EngineContext& ctx, PropertyTable* table, Atom atom);

// By integer position or by string name.
ScriptValue getItem(EngineContext& ctx, PropertyTable* table, const ScriptValue& key);
void setItem(EngineContext& ctx, PropertyTable* table, const ScriptValue& key,
             const ScriptValue& value);
void deleteItem(EngineContext& ctx, PropertyTable* table, const ScriptValue& key);
// setItem with a string key, given as its 8-bit text.
void setNamedItem(EngineContext& ctx, PropertyTable* table, std::string_view name,
                  const ScriptValue& value);
// setNamedItem of a name that the table does not hold (the caller knows): a new slot at the end.
void appendNamedItem(EngineContext& ctx, PropertyTable* table, std::string_view name,
                     const ScriptValue& value);

// The n-th name of the name index (bucket order, most recent first within a bucket).
std::optional<ScriptValue> getNthPropertyName(EngineContext& ctx, PropertyTable* table,
                                              std::int64_t n);
// One entry per slot: its name index node, or null for an empty or unnamed slot.
std::vector<const NameIndexNode*> listPropertySlots(EngineContext& ctx, PropertyTable* table);
void buildNameIndex(EngineContext& ctx, PropertyTable* table);

}  // namespace script
