#pragma once
// Property tables: slots in insertion order keyed by atom, the prototype link held in an
// ordinary "__proto__" slot, and a name index by text built only on first need.
#include <cstdint>
#include <optional>
#include <vector>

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
  char* name = nullptr;  // collected-heap copy, NUL-terminated
  std::uint32_t nameLength = 0;
  std::uint32_t slot = 0;
};

struct PropertyTable {
  NameIndexNode** nameIndex = nullptr;  // kNameBuckets chains, null until built
  std::uint32_t* bucketCounts = nullptr;
  std::uint32_t slotCount = 0;
  PropertySlot* slots = nullptr;
};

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

// The n-th name of the name index (bucket order, most recent first within a bucket).
std::optional<ScriptValue> getNthPropertyName(EngineContext& ctx, PropertyTable* table,
                                              std::int64_t n);
// One entry per slot: its name index node, or null for an empty or unnamed slot.
std::vector<const NameIndexNode*> listPropertySlots(EngineContext& ctx, PropertyTable* table);
void buildNameIndex(EngineContext& ctx, PropertyTable* table);

}  // namespace script
