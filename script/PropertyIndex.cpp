/*
 * Keeps three lookups beside a property table: atom to slot, a max-heap of slot positions free for
 * a name, and name-index nodes by their text. The atom and name maps share generic open-addressing
 * helpers. probe finds a match or the free place that ends the run, vacate removes an entry by
 * shifting later entries back with no tombstones, and makeRoom doubles the array before it would
 * pass half full. buildPropertyIndex fills all three from the slots once, and callers then keep
 * them in step through the index/unindex and note/take pairs. Filled positions are not removed
 * from the heap, so takeLastFreeSlot checks each one against the current table.
 */
#include "script/PropertyIndex.h"

#include <algorithm>
#include <cstring>

#include "script/Atoms.h"
#include "script/EngineContext.h"
#include "script/PropertyTable.h"

namespace script {

namespace {

// 128 places: a table that has just reached 64 atoms fits exactly at half full, since makeRoom
// with a count of 63 checks 64*2 <= 128.
constexpr std::uint32_t kFirstCapacity = 2 * kIndexedSlotCount;

// Open addressing with linear probing over a power-of-two array. Traits give, for an entry,
// whether its place is free and its home place (its hash masked).

struct AtomTraits {
  // An atom equal to kEmptySlot would read as a free place, so it can never be entered.
  static bool isFree(const AtomPlace& p) { return p.atom == kEmptySlot; }
  // The home is returned unmasked; probe and vacate mask it with the capacity in use.
  static std::uint32_t home(const AtomPlace& p) { return spreadHash(static_cast<std::uint32_t>(p.atom)); }
  static AtomPlace freeEntry() { return AtomPlace{kEmptySlot, 0}; }
};

struct NameTraits {
  // The index only points at nodes that the table's name chains link; a null pointer marks a free
  // place.
  static bool isFree(const NameIndexNode* n) { return n == nullptr; }
  static std::uint32_t home(const NameIndexNode* n) {
    return spreadHash(hashString(std::string_view(n->name, n->nameLength)));
  }
  static NameIndexNode* freeEntry() { return nullptr; }
};

// The place of the first entry that matches, or the free place that ends its probe.
template <typename Traits, typename Entry, typename Matches>
std::uint32_t probe(const Entry* entries, std::uint32_t capacity, std::uint32_t hash,
                    Matches matches) {
  // The mask works only for power-of-two capacities, and the loop ends only because makeRoom keeps
  // at least half the places free.
  const std::uint32_t mask = capacity - 1;
  for (std::uint32_t at = hash & mask;; at = (at + 1) & mask) {
    if (Traits::isFree(entries[at]) || matches(entries[at])) return at;
  }
}

// Frees a place, moving later entries of the probe sequence back so that none is cut off
// from its home.
template <typename Traits, typename Entry>
void vacate(Entry* entries, std::uint32_t capacity, std::uint32_t place) {
  const std::uint32_t mask = capacity - 1;
  for (std::uint32_t next = (place + 1) & mask; !Traits::isFree(entries[next]);
       next = (next + 1) & mask) {
    const std::uint32_t home = Traits::home(entries[next]) & mask;
    // The entry stays when its home lies cyclically after the freed place, up to its own.
    const bool stays = place <= next ? (place < home && home <= next) : (place < home || home <= next);
    if (stays) continue;
    entries[place] = entries[next];
    // The moved entry leaves a hole at next, which the scan goes on to fill.
    place = next;
  }
  entries[place] = Traits::freeEntry();
}

template <typename Entry>
Entry* allocateEntries(EngineContext& ctx, std::uint32_t capacity) {
  return static_cast<Entry*>(heapAlloc(ctx, std::size_t{capacity} * sizeof(Entry)));
}

// Makes room for one more entry: a new array of twice the capacity when it would be more
// than half full. The old array is kept until the new one exists.
template <typename Traits, typename Entry>
void makeRoom(EngineContext& ctx, Entry*& entries, std::uint32_t& capacity, std::uint32_t count) {
  // The count is widened to 64 bits so that (count + 1) * 2 cannot wrap; at capacity 128 a count
  // of 64 gives 130 and the array grows to 256.
  if (entries != nullptr && (std::uint64_t{count} + 1) * 2 <= capacity) return;
  if (entries != nullptr && capacity > UINT32_MAX / 2) raiseOutOfMemory(ctx);
  // With no array yet, the capacity preset by capacityFor is used, but never below kFirstCapacity.
  const std::uint32_t grown = entries == nullptr ? std::max(kFirstCapacity, capacity) : capacity * 2;
  Entry* fresh = allocateEntries<Entry>(ctx, grown);
  std::fill(fresh, fresh + grown, Traits::freeEntry());
  for (std::uint32_t i = 0; entries != nullptr && i < capacity; ++i) {
    if (Traits::isFree(entries[i])) continue;
    const Entry& e = entries[i];
    // Entries are distinct, so the match test is always false and each entry takes the first free
    // place from its home in the new array.
    fresh[probe<Traits>(fresh, grown, Traits::home(e), [](const Entry&) { return false; })] = e;
  }
  // The old array is freed, and the fields are changed, only after every entry is copied, so
  // leaving earlier keeps the index as it was.
  if (entries != nullptr) heapFree(ctx, entries);
  entries = fresh;
  capacity = grown;
}

// For example, 200 gives 512: 128/2 and 256/2 are under 200, but 512/2 is not. Doubling stops near
// the 32-bit limit.
std::uint32_t capacityFor(std::uint32_t count) {
  std::uint32_t capacity = kFirstCapacity;
  while (capacity / 2 < count && capacity <= UINT32_MAX / 2) capacity *= 2;
  return capacity;
}

// A null lastNode turns off getNthPropertyName's step to the next node, so it walks from the first
// bucket again.
void forgetLastName(PropertyIndex& index) {
  index.lastNumber = -1;
  index.lastNode = nullptr;
}

}  // namespace

bool isFreeForName(const PropertyTable& table, std::uint32_t position) {
  const PropertySlot& slot = table.slots[position];
  // A slot filled by an integer write keeps an empty key, but a name must not take it.
  return slot.key == kEmptySlot && !slot.writtenByPosition;
}

// A first pass counts named and free slots, so the second pass never regrows either array.
PropertyIndex* buildPropertyIndex(EngineContext& ctx, const PropertyTable& table) {
  auto* index = static_cast<PropertyIndex*>(heapAlloc(ctx, sizeof(PropertyIndex)));
  *index = PropertyIndex{};
  std::uint32_t named = 0;
  std::uint32_t free = 0;
  for (std::uint32_t i = 0; i < table.slotCount; ++i) {
    if (table.slots[i].key != kEmptySlot) ++named;
    if (isFreeForName(table, i)) ++free;
  }
  index->atomCapacity = capacityFor(named);
  makeRoom<AtomTraits>(ctx, index->atoms, index->atomCapacity, 0);
  index->emptyCapacity = std::max(free, kIndexedSlotCount);
  index->emptySlots = allocateEntries<std::uint32_t>(ctx, index->emptyCapacity);
  for (std::uint32_t i = 0; i < table.slotCount; ++i) {
    const Atom atom = table.slots[i].key;
    if (atom != kEmptySlot) {
      // Returns null on a repeated atom; keepIndexed then marks the table refused and it stays on
      // scans.
      if (indexedSlotOf(*index, atom) != kNoSlot) return nullptr;
      indexAtom(ctx, *index, atom, i);
    }
    if (isFreeForName(table, i)) index->emptySlots[index->emptyCount++] = i;
  }
  // A max-heap hands out the highest free position first, the same slot that setTableProperty's
  // scan picks by keeping the last free one.
  std::make_heap(index->emptySlots, index->emptySlots + index->emptyCount);
  if (table.nameIndex != nullptr) {
    prepareNameLookup(ctx, *index, named);
    for (std::uint32_t b = 0; b < kNameBuckets; ++b) {
      for (NameIndexNode* node = table.nameIndex[b]; node != nullptr; node = node->next) {
        // indexName takes the plain hashString value and spreads it itself.
        indexName(ctx, *index, node, hashString(std::string_view(node->name, node->nameLength)));
      }
    }
  }
  return index;
}

std::uint32_t indexedSlotOf(const PropertyIndex& index, Atom atom) {
  const std::uint32_t at =
      probe<AtomTraits>(index.atoms, index.atomCapacity, spreadHash(static_cast<std::uint32_t>(atom)),
                        [atom](const AtomPlace& p) { return p.atom == atom; });
  // probe also stops at a free place, so this comparison tells a hit from a miss.
  return index.atoms[at].atom == atom ? index.atoms[at].slot : kNoSlot;
}

void indexAtom(EngineContext& ctx, PropertyIndex& index, Atom atom, std::uint32_t slot) {
  makeRoom<AtomTraits>(ctx, index.atoms, index.atomCapacity, index.atomCount);
  const std::uint32_t at =
      probe<AtomTraits>(index.atoms, index.atomCapacity, spreadHash(static_cast<std::uint32_t>(atom)),
                        [atom](const AtomPlace& p) { return p.atom == atom; });
  // An atom already present keeps its count and only gets its new slot.
  if (index.atoms[at].atom != atom) ++index.atomCount;
  index.atoms[at] = AtomPlace{atom, slot};
}

void unindexAtom(PropertyIndex& index, Atom atom) {
  const std::uint32_t at =
      probe<AtomTraits>(index.atoms, index.atomCapacity, spreadHash(static_cast<std::uint32_t>(atom)),
                        [atom](const AtomPlace& p) { return p.atom == atom; });
  if (index.atoms[at].atom != atom) return;
  vacate<AtomTraits>(index.atoms, index.atomCapacity, at);
  --index.atomCount;
}

void noteFreeSlot(EngineContext& ctx, PropertyIndex& index, const PropertyTable& table,
                  std::uint32_t position) {
  // A full heap is first compacted down to the positions that are still free; it grows only if
  // nothing could be dropped.
  if (index.emptyCount == index.emptyCapacity) {
    // Positions filled by position writes stay until they reach the top; when they have
    // become most of the heap, the heap is made anew from the slots instead of growing.
    std::uint32_t live = 0;
    for (std::uint32_t i = 0; i < index.emptyCount; ++i) {
      if (isFreeForName(table, index.emptySlots[i])) index.emptySlots[live++] = index.emptySlots[i];
    }
    if (live != index.emptyCount) {
      index.emptyCount = live;
      std::make_heap(index.emptySlots, index.emptySlots + live);
    }
  }
  if (index.emptyCount == index.emptyCapacity) {
    if (index.emptyCapacity > UINT32_MAX / 2) raiseOutOfMemory(ctx);
    const std::uint32_t grown = index.emptyCapacity * 2;
    auto* fresh = allocateEntries<std::uint32_t>(ctx, grown);
    // The copy keeps the heap order, because the layout is the same.
    std::memcpy(fresh, index.emptySlots, std::size_t{index.emptyCount} * sizeof(std::uint32_t));
    heapFree(ctx, index.emptySlots);
    index.emptySlots = fresh;
    index.emptyCapacity = grown;
  }
  // A position may be pushed while an older copy of it is still in the heap; the take check
  // handles the repeat.
  index.emptySlots[index.emptyCount++] = position;
  std::push_heap(index.emptySlots, index.emptySlots + index.emptyCount);
}

std::uint32_t takeLastFreeSlot(PropertyIndex& index, const PropertyTable& table) {
  while (index.emptyCount > 0) {
    const std::uint32_t top = index.emptySlots[0];
    std::pop_heap(index.emptySlots, index.emptySlots + index.emptyCount);
    --index.emptyCount;
    // A position may stand in the heap more than once; its first take fills it.
    if (top < table.slotCount && isFreeForName(table, top)) return top;
  }
  return kNoSlot;
}

void prepareNameLookup(EngineContext& ctx, PropertyIndex& index, std::uint32_t expected) {
  // The map is made once; later calls keep the existing map and its capacity.
  if (index.names != nullptr) return;
  index.nameCapacity = capacityFor(expected);
  makeRoom<NameTraits>(ctx, index.names, index.nameCapacity, 0);
}

NameIndexNode* indexedNodeOf(const PropertyIndex& index, std::string_view name,
                             std::uint32_t hash) {
  const std::uint32_t at = probe<NameTraits>(
      index.names, index.nameCapacity, spreadHash(hash), [name](const NameIndexNode* n) {
        return std::string_view(n->name, n->nameLength) == name;
      });
  // When the name is absent, this returns the null of the free place.
  return index.names[at];
}

void indexName(EngineContext& ctx, PropertyIndex& index, NameIndexNode* node, std::uint32_t hash) {
  // Each change to the names voids the node that getNthPropertyName remembered.
  forgetLastName(index);
  makeRoom<NameTraits>(ctx, index.names, index.nameCapacity, index.nameCount);
  const std::uint32_t at = probe<NameTraits>(index.names, index.nameCapacity, spreadHash(hash),
                                             [node](const NameIndexNode* n) { return n == node; });
  if (index.names[at] == nullptr) ++index.nameCount;
  index.names[at] = node;
}

void unindexName(PropertyIndex& index, const NameIndexNode* node) {
  forgetLastName(index);
  // The hash is recomputed from the stored text and equals the one indexName received from
  // hashString.
  const std::uint32_t hash = hashString(std::string_view(node->name, node->nameLength));
  const std::uint32_t at = probe<NameTraits>(index.names, index.nameCapacity, spreadHash(hash),
                                             [node](const NameIndexNode* n) { return n == node; });
  if (index.names[at] != node) return;
  vacate<NameTraits>(index.names, index.nameCapacity, at);
  --index.nameCount;
}

void markPropertyIndex(PropertyIndex* index) {
  // The arrays are marked only when heapMark of the index returns true; names is passed as is,
  // even while null.
  if (!heapMark(index)) return;
  heapMark(index->atoms);
  heapMark(index->emptySlots);
  heapMark(index->names);
}

}  // namespace script
