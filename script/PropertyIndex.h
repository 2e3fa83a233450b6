#pragma once
// The index beside a large property table: the slot of each atom, the emptied slots that a new
// property may take, and the node of each name of the name index. A table gets one once it
// reaches kIndexedSlotCount slots, so that adding, finding and deleting properties costs the
// same however many a table holds; smaller tables (nearly all) have none and scan their slots.
// The index only answers faster what a scan would answer: slot order, slot reuse and the name
// index's buckets and chains (enumeration order) stay as they are.
#include <cstdint>
#include <string_view>

#include "script/ScriptValue.h"

namespace script {

struct NameIndexNode;
struct PropertyTable;

inline constexpr std::uint32_t kIndexedSlotCount = 64;
inline constexpr std::uint32_t kNoSlot = UINT32_MAX;

struct AtomPlace {
  Atom atom;  // -1 for a free place
  std::uint32_t slot;
};

struct PropertyIndex {
  // Open addressing by atom (power-of-two capacity, at most half full).
  AtomPlace* atoms = nullptr;
  std::uint32_t atomCapacity = 0;
  std::uint32_t atomCount = 0;
  // A max-heap of slot positions that were empty and free for a name when they were entered;
  // a position that has been filled since is dropped when it comes to the top.
  std::uint32_t* emptySlots = nullptr;
  std::uint32_t emptyCount = 0;
  std::uint32_t emptyCapacity = 0;
  // The name index's nodes by name (open addressing, as atoms); null while the table has no
  // name index.
  NameIndexNode** names = nullptr;
  std::uint32_t nameCapacity = 0;
  std::uint32_t nameCount = 0;
  // The last name asked for by number (its number, bucket and node), kept while the name index
  // is unchanged, so that enumerating n names walks n nodes.
  std::int64_t lastNumber = -1;
  std::uint32_t lastBucket = 0;
  NameIndexNode* lastNode = nullptr;
};

// A slot that a name may take: empty and not holding a value written by position.
bool isFreeForName(const PropertyTable& table, std::uint32_t position);

// Builds the index of a table from its slots (the names too when it has a name index). Null
// when two slots hold the same atom: such a table is left to the scans.
PropertyIndex* buildPropertyIndex(EngineContext& ctx, const PropertyTable& table);

// The slot of the atom, or kNoSlot.
std::uint32_t indexedSlotOf(const PropertyIndex& index, Atom atom);
// Enters an atom that is not in the index yet.
void indexAtom(EngineContext& ctx, PropertyIndex& index, Atom atom, std::uint32_t slot);
void unindexAtom(PropertyIndex& index, Atom atom);

// Notes that a slot has become free for a name.
void noteFreeSlot(EngineContext& ctx, PropertyIndex& index, const PropertyTable& table,
                  std::uint32_t position);
// Takes the last slot that is free for a name, or kNoSlot.
std::uint32_t takeLastFreeSlot(PropertyIndex& index, const PropertyTable& table);

// The names of the name index; the hash is hashString of the name.
void prepareNameLookup(EngineContext& ctx, PropertyIndex& index, std::uint32_t expected);
NameIndexNode* indexedNodeOf(const PropertyIndex& index, std::string_view name,
                             std::uint32_t hash);
void indexName(EngineContext& ctx, PropertyIndex& index, NameIndexNode* node, std::uint32_t hash);
void unindexName(PropertyIndex& index, const NameIndexNode* node);

void markPropertyIndex(PropertyIndex* index);

}  // namespace script
