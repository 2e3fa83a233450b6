#include "script/PropertyTable.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/text/Texto.h"
#include "script/Atoms.h"
#include "script/EngineContext.h"
#include "script/ScriptStrings.h"

namespace script {

namespace {

std::uint32_t bucketOf(std::uint32_t hash) { return hash & (kNameBuckets - 1); }

// The names a build of the name index enters between two looks at the stop request.
constexpr std::uint32_t kNamesBetweenStopChecks = 4096;

// Keeps the index in step with a change of the slots. An allocation that fails part-way leaves
// the index behind the slots: the table drops it and answers by scans until a later change
// builds another, and the failure goes on.
template <typename Update>
void updateIndex(PropertyTable& table, Update update) {
  if (table.index == nullptr) return;
  try {
    update(*table.index);
  } catch (...) {
    table.index = nullptr;
    throw;
  }
}

// After a change: a table that has reached kIndexedSlotCount slots gets its index.
void keepIndexed(EngineContext& ctx, PropertyTable& table) {
  if (table.index != nullptr || table.indexRefused || table.slotCount < kIndexedSlotCount) return;
  table.index = buildPropertyIndex(ctx, table);
  table.indexRefused = table.index == nullptr;
}

NameIndexNode* findNode(const PropertyTable& table, std::string_view name) {
  const std::uint32_t hash = hashString(name);
  if (table.index != nullptr && table.index->names != nullptr) {
    return indexedNodeOf(*table.index, name, hash);
  }
  for (NameIndexNode* node = table.nameIndex[bucketOf(hash)]; node != nullptr; node = node->next) {
    if (std::string_view(node->name, node->nameLength) == name) return node;
  }
  return nullptr;
}

void enterName(EngineContext& ctx, PropertyTable& table, std::string_view name,
               std::uint32_t slot) {
  if (NameIndexNode* node = findNode(table, name)) {
    node->slot = slot;
    return;
  }
  auto* node = static_cast<NameIndexNode*>(heapAlloc(ctx, sizeof(NameIndexNode)));
  *node = NameIndexNode{};
  node->name = static_cast<char*>(heapAlloc(ctx, name.size() + 1));
  std::memcpy(node->name, name.data(), name.size());
  node->name[name.size()] = '\0';
  node->nameLength = static_cast<std::uint32_t>(name.size());
  node->slot = slot;
  const std::uint32_t hash = hashString(name);
  NameIndexNode*& head = table.nameIndex[bucketOf(hash)];
  node->next = head;
  if (head != nullptr) head->previous = node;
  head = node;
  ++bucketCounts(table)[bucketOf(hash)];
  updateIndex(table, [&](PropertyIndex& index) { indexName(ctx, index, node, hash); });
}

void removeName(PropertyTable& table, std::string_view name) {
  if (table.nameIndex == nullptr) return;
  NameIndexNode* node = findNode(table, name);
  if (node == nullptr) return;
  const std::uint32_t b = bucketOf(hashString(name));
  (node->previous != nullptr ? node->previous->next : table.nameIndex[b]) = node->next;
  if (node->next != nullptr) node->next->previous = node->previous;
  --bucketCounts(table)[b];
  updateIndex(table, [&](PropertyIndex& index) { unindexName(index, node); });
}

// Grows the slot array to count slots, the new ones empty. Counts that cannot be held
// raise "Out of memory".
void growSlots(EngineContext& ctx, PropertyTable& table, std::uint64_t count) {
  if (count > UINT32_MAX || count > kMaxAllocation / sizeof(PropertySlot)) raiseOutOfMemory(ctx);
  auto* slots = static_cast<PropertySlot*>(
      heapRealloc(ctx, table.slots, static_cast<std::size_t>(count) * sizeof(PropertySlot)));
  for (std::uint64_t i = table.slotCount; i < count; ++i) slots[i] = PropertySlot{};
  table.slots = slots;
  table.slotCount = static_cast<std::uint32_t>(count);
}

std::string keyName(const ScriptValue& key) {
  return texto::utf16ToAnsi(std::u16string_view(key.string->text, key.string->length));
}

void fillSlot(EngineContext& ctx, PropertyTable& table, std::uint32_t position, Atom atom,
              const ScriptValue& value) {
  table.slots[position].key = atom;
  table.slots[position].value = value;
  updateIndex(table, [&](PropertyIndex& index) { indexAtom(ctx, index, atom, position); });
}

void emptySlot(EngineContext& ctx, PropertyTable& table, std::uint32_t position) {
  const Atom atom = table.slots[position].key;
  const bool wasFree = isFreeForName(table, position);
  table.slots[position] = PropertySlot{};
  updateIndex(table, [&](PropertyIndex& index) {
    if (atom != kEmptySlot && indexedSlotOf(index, atom) == position) unindexAtom(index, atom);
    if (!wasFree) noteFreeSlot(ctx, index, table, position);
  });
}

// The indexed lookup of an atom (atoms are never negative; other keys take the scans).
bool usesIndex(const PropertyTable& table, Atom atom) { return table.index != nullptr && atom >= 0; }

// The first slot of an atom, or kNoSlot.
std::uint32_t slotOfAtom(const PropertyTable& table, Atom atom) {
  if (usesIndex(table, atom)) return indexedSlotOf(*table.index, atom);
  for (std::uint32_t i = 0; i < table.slotCount; ++i) {
    if (table.slots[i].key == atom) return i;
  }
  return kNoSlot;
}

// Access by text: the table's name index, built or pending.
void requestNames(PropertyTable& table) {
  if (table.nameIndex == nullptr) table.namesPending = true;
}

// The slot of the name as the name index finds it, or kNoSlot. While the index is pending,
// the node of a name would be the one of its atom's slot: every named slot has its node, and
// a name can reach no other slot (only a name cut at a NUL could, and those build the index).
std::uint32_t slotOfName(EngineContext& ctx, PropertyTable& table, std::string_view name) {
  if (table.nameIndex == nullptr && name.find('\0') != std::string_view::npos) {
    buildNameIndex(ctx, &table);
  }
  if (table.nameIndex != nullptr) {
    const NameIndexNode* node = findNode(table, name);
    return node != nullptr ? node->slot : kNoSlot;
  }
  const Atom atom = findAtom(ctx, name);
  return atom >= 0 ? slotOfAtom(table, atom) : kNoSlot;
}

}  // namespace

PropertyTable* newPropertyTable(EngineContext& ctx) {
  auto* table = static_cast<PropertyTable*>(heapAlloc(ctx, sizeof(PropertyTable)));
  *table = PropertyTable{};
  return table;
}

PropertyTable* prototypeTableOf(const PropertyTable& table) {
  if (usesIndex(table, kAtomProto)) {
    const std::uint32_t position = indexedSlotOf(*table.index, kAtomProto);
    if (position == kNoSlot) return nullptr;
    const PropertySlot& slot = table.slots[position];
    return slot.value.tag == kTagObject ? slot.value.table : nullptr;
  }
  PropertyTable* link = nullptr;
  for (std::uint32_t i = 0; i < table.slotCount; ++i) {
    const PropertySlot& slot = table.slots[i];
    if (slot.key == kAtomProto && slot.value.tag == kTagObject) link = slot.value.table;
  }
  return link;
}

bool getTableProperty(EngineContext&, PropertyTable* table, Atom atom, ScriptValue& out) {
  // A chain that loops back is cut with Brent's cycle test: the table reached after a
  // doubling number of steps is remembered, and meeting it again ends the walk.
  const PropertyTable* checkpoint = table;
  std::size_t steps = 0;
  std::size_t limit = 1;
  while (table != nullptr) {
    if (ScriptValue* value = findPropertySlot(table, atom)) {
      out = *value;
      return true;
    }
    PropertyTable* next = prototypeTableOf(*table);
    if (next == checkpoint) break;
    if (++steps == limit) {
      checkpoint = next;
      limit *= 2;
      steps = 0;
    }
    table = next;
  }
  out = ScriptValue::undefined();
  return false;
}

ScriptValue* findPropertySlot(PropertyTable* table, Atom atom) {
  const std::uint32_t position = slotOfAtom(*table, atom);
  return position == kNoSlot ? nullptr : &table->slots[position].value;
}

void setTableProperty(EngineContext& ctx, PropertyTable* table, Atom atom,
                      const ScriptValue& value) {
  settleStoredString(ctx, value);
  std::uint32_t position = kNoSlot;
  if (usesIndex(*table, atom)) {
    if (const std::uint32_t own = indexedSlotOf(*table->index, atom); own != kNoSlot) {
      table->slots[own].value = value;
      return;
    }
    position = takeLastFreeSlot(*table->index, *table);
  } else {
    for (std::uint32_t i = 0; i < table->slotCount; ++i) {
      if (table->slots[i].key == atom) {
        table->slots[i].value = value;
        return;
      }
      if (isFreeForName(*table, i)) position = i;
    }
  }
  if (position == kNoSlot) {
    position = table->slotCount;
    growSlots(ctx, *table, std::uint64_t{table->slotCount} + 1);
  } else if (table->namesPending) {
    // A name entered below later ones is newer than they are in the name index, which a
    // build from the slots would not know.
    buildNameIndex(ctx, table);
  }
  fillSlot(ctx, *table, position, atom, value);
  if (table->nameIndex != nullptr) enterName(ctx, *table, atomName(ctx, atom), position);
  keepIndexed(ctx, *table);
}

void deleteTableProperty(EngineContext& ctx, PropertyTable* table, Atom atom) {
  const std::uint32_t position = slotOfAtom(*table, atom);
  if (position == kNoSlot) return;
  emptySlot(ctx, *table, position);
  removeName(*table, atomName(ctx, atom));
}

ScriptValue getItem(EngineContext& ctx, PropertyTable* table, const ScriptValue& key) {
  if (key.tag == kTagInteger) {
    if (key.integer >= 0 && key.integer < table->slotCount) {
      return table->slots[key.integer].value;
    }
    return ScriptValue::undefined();
  }
  if (key.tag != kTagString || table->slotCount == 0) return ScriptValue::undefined();
  requestNames(*table);
  const std::uint32_t position = slotOfName(ctx, *table, keyName(key));
  return position != kNoSlot ? table->slots[position].value : ScriptValue::undefined();
}

void setItem(EngineContext& ctx, PropertyTable* table, const ScriptValue& key,
             const ScriptValue& value) {
  if (key.tag == kTagInteger) {
    if (key.integer < 0) return;
    settleStoredString(ctx, value);
    const auto position = static_cast<std::uint64_t>(key.integer);
    const std::uint32_t oldCount = table->slotCount;
    if (position >= oldCount) {
      growSlots(ctx, *table, position + 1);
      updateIndex(*table, [&](PropertyIndex& index) {
        for (std::uint32_t i = oldCount; i < position; ++i) noteFreeSlot(ctx, index, *table, i);
      });
    }
    table->slots[position].value = value;
    table->slots[position].writtenByPosition = true;
    keepIndexed(ctx, *table);
    return;
  }
  if (key.tag != kTagString) return;
  setNamedItem(ctx, table, keyName(key), value);
}

void setNamedItem(EngineContext& ctx, PropertyTable* table, std::string_view name,
                  const ScriptValue& value) {
  requestNames(*table);
  if (const std::uint32_t position = slotOfName(ctx, *table, name); position != kNoSlot) {
    settleStoredString(ctx, value);
    table->slots[position].value = value;
    return;
  }
  appendNamedItem(ctx, table, name, value);
}

void appendNamedItem(EngineContext& ctx, PropertyTable* table, std::string_view name,
                     const ScriptValue& value) {
  settleStoredString(ctx, value);
  requestNames(*table);
  const Atom atom = internAtom(ctx, name);
  if (table->index != nullptr && indexedSlotOf(*table->index, atom) != kNoSlot) {
    // The name reached the atom of another slot (its text goes on past a NUL): the table
    // gets a second slot of that atom, which the index cannot tell apart.
    table->index = nullptr;
    table->indexRefused = true;
  }
  const std::uint32_t position = table->slotCount;
  growSlots(ctx, *table, std::uint64_t{position} + 1);
  fillSlot(ctx, *table, position, atom, value);
  if (table->nameIndex != nullptr) enterName(ctx, *table, atomName(ctx, atom), position);
  keepIndexed(ctx, *table);
}

void deleteItem(EngineContext& ctx, PropertyTable* table, const ScriptValue& key) {
  if (key.tag == kTagInteger) {
    if (key.integer < 0 || key.integer >= table->slotCount) return;
    const auto position = static_cast<std::uint32_t>(key.integer);
    const Atom atom = table->slots[position].key;
    emptySlot(ctx, *table, position);
    if (atom != kEmptySlot) removeName(*table, atomName(ctx, atom));
    return;
  }
  if (key.tag != kTagString || table->slotCount == 0) return;
  requestNames(*table);
  const std::string name = keyName(key);
  if (const std::uint32_t position = slotOfName(ctx, *table, name); position != kNoSlot) {
    emptySlot(ctx, *table, position);
    removeName(*table, name);
  }
}

std::optional<ScriptValue> getNthPropertyName(EngineContext& ctx, PropertyTable* table,
                                              std::int64_t n) {
  if (n < 0) return std::nullopt;
  buildNameIndex(ctx, table);
  PropertyIndex* index = table->index;
  std::uint32_t b = 0;
  NameIndexNode* node = nullptr;
  if (index != nullptr && index->lastNode != nullptr && n == index->lastNumber + 1) {
    // The name after the last one asked for: the next node of its chain, or the head of the
    // next chain that has one.
    b = index->lastBucket;
    node = index->lastNode->next;
    while (node == nullptr && ++b < kNameBuckets) node = table->nameIndex[b];
  } else {
    const std::uint32_t* counts = bucketCounts(*table);
    std::int64_t rest = n;
    for (; b < kNameBuckets && rest >= counts[b]; ++b) rest -= counts[b];
    if (b < kNameBuckets) {
      node = table->nameIndex[b];
      for (; rest > 0; --rest) node = node->next;
    }
  }
  if (node == nullptr) return std::nullopt;
  if (index != nullptr) {
    index->lastNumber = n;
    index->lastBucket = b;
    index->lastNode = node;
  }
  return stringValueFromAnsi(ctx, node->name, node->nameLength);
}

std::vector<const NameIndexNode*> listPropertySlots(EngineContext& ctx, PropertyTable* table) {
  buildNameIndex(ctx, table);
  std::vector<const NameIndexNode*> list(table->slotCount, nullptr);
  for (std::uint32_t b = 0; b < kNameBuckets; ++b) {
    for (NameIndexNode* node = table->nameIndex[b]; node != nullptr; node = node->next) {
      if (node->slot < list.size()) list[node->slot] = node;
    }
  }
  return list;
}

void buildNameIndex(EngineContext& ctx, PropertyTable* table) {
  if (table->nameIndex != nullptr) return;
  constexpr std::size_t kBytes = kNameBuckets * (sizeof(NameIndexNode*) + sizeof(std::uint32_t));
  auto* block = static_cast<NameIndexNode**>(heapAlloc(ctx, kBytes));
  std::memset(block, 0, kBytes);
  const bool pending = table->namesPending;
  table->nameIndex = block;
  table->namesPending = false;
  try {
    updateIndex(*table, [&](PropertyIndex& index) { prepareNameLookup(ctx, index, index.atomCount); });
    for (std::uint32_t i = 0; i < table->slotCount; ++i) {
      // The names of a large table take a while: a stop asked ends the build.
      if (i % kNamesBetweenStopChecks == 0) endIfStopped(ctx);
      if (table->slots[i].key != kEmptySlot) {
        enterName(ctx, *table, atomName(ctx, table->slots[i].key), i);
      }
    }
  } catch (...) {
    // A build cut short leaves no part of an index: names are found through their atoms as
    // before, and the table drops its index as after any update that failed part-way.
    table->nameIndex = nullptr;
    table->namesPending = pending;
    table->index = nullptr;
    throw;
  }
}

}  // namespace script
