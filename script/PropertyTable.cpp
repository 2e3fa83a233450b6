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

std::uint32_t bucketOf(std::string_view name) { return hashString(name) & (kNameBuckets - 1); }

NameIndexNode* findNode(const PropertyTable& table, std::string_view name) {
  for (NameIndexNode* node = table.nameIndex[bucketOf(name)]; node != nullptr; node = node->next) {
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
  const std::uint32_t b = bucketOf(name);
  node->next = table.nameIndex[b];
  table.nameIndex[b] = node;
  ++table.bucketCounts[b];
}

void removeName(PropertyTable& table, std::string_view name) {
  if (table.nameIndex == nullptr) return;
  const std::uint32_t b = bucketOf(name);
  for (NameIndexNode** link = &table.nameIndex[b]; *link != nullptr; link = &(*link)->next) {
    if (std::string_view((*link)->name, (*link)->nameLength) == name) {
      *link = (*link)->next;
      --table.bucketCounts[b];
      return;
    }
  }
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

void emptySlot(PropertyTable& table, std::uint32_t position) {
  table.slots[position] = PropertySlot{};
}

}  // namespace

PropertyTable* newPropertyTable(EngineContext& ctx) {
  auto* table = static_cast<PropertyTable*>(heapAlloc(ctx, sizeof(PropertyTable)));
  *table = PropertyTable{};
  return table;
}

PropertyTable* prototypeTableOf(const PropertyTable& table) {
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
  for (std::uint32_t i = 0; i < table->slotCount; ++i) {
    if (table->slots[i].key == atom) return &table->slots[i].value;
  }
  return nullptr;
}

void setTableProperty(EngineContext& ctx, PropertyTable* table, Atom atom,
                      const ScriptValue& value) {
  std::int64_t lastEmpty = -1;
  for (std::uint32_t i = 0; i < table->slotCount; ++i) {
    if (table->slots[i].key == atom) {
      table->slots[i].value = value;
      return;
    }
    if (table->slots[i].key == kEmptySlot && !table->slots[i].writtenByPosition) lastEmpty = i;
  }
  std::uint32_t position;
  if (lastEmpty >= 0) {
    position = static_cast<std::uint32_t>(lastEmpty);
  } else {
    position = table->slotCount;
    growSlots(ctx, *table, std::uint64_t{table->slotCount} + 1);
  }
  table->slots[position].key = atom;
  table->slots[position].value = value;
  if (table->nameIndex != nullptr) enterName(ctx, *table, atomName(ctx, atom), position);
}

void deleteTableProperty(EngineContext& ctx, PropertyTable* table, Atom atom) {
  for (std::uint32_t i = 0; i < table->slotCount; ++i) {
    if (table->slots[i].key == atom) {
      emptySlot(*table, i);
      removeName(*table, atomName(ctx, atom));
      return;
    }
  }
}

ScriptValue getItem(EngineContext& ctx, PropertyTable* table, const ScriptValue& key) {
  if (key.tag == kTagInteger) {
    if (key.integer >= 0 && key.integer < table->slotCount) {
      return table->slots[key.integer].value;
    }
    return ScriptValue::undefined();
  }
  if (key.tag != kTagString || table->slotCount == 0) return ScriptValue::undefined();
  buildNameIndex(ctx, table);
  if (NameIndexNode* node = findNode(*table, keyName(key))) return table->slots[node->slot].value;
  return ScriptValue::undefined();
}

void setItem(EngineContext& ctx, PropertyTable* table, const ScriptValue& key,
             const ScriptValue& value) {
  if (key.tag == kTagInteger) {
    if (key.integer < 0) return;
    const auto position = static_cast<std::uint64_t>(key.integer);
    if (position >= table->slotCount) growSlots(ctx, *table, position + 1);
    table->slots[position].value = value;
    table->slots[position].writtenByPosition = true;
    return;
  }
  if (key.tag != kTagString) return;
  buildNameIndex(ctx, table);
  const std::string name = keyName(key);
  if (NameIndexNode* node = findNode(*table, name)) {
    table->slots[node->slot].value = value;
    return;
  }
  const Atom atom = internAtom(ctx, name);
  const std::uint32_t position = table->slotCount;
  growSlots(ctx, *table, std::uint64_t{position} + 1);
  table->slots[position].key = atom;
  table->slots[position].value = value;
  enterName(ctx, *table, atomName(ctx, atom), position);
}

void deleteItem(EngineContext& ctx, PropertyTable* table, const ScriptValue& key) {
  if (key.tag == kTagInteger) {
    if (key.integer < 0 || key.integer >= table->slotCount) return;
    const auto position = static_cast<std::uint32_t>(key.integer);
    const Atom atom = table->slots[position].key;
    emptySlot(*table, position);
    if (atom != kEmptySlot) removeName(*table, atomName(ctx, atom));
    return;
  }
  if (key.tag != kTagString || table->slotCount == 0) return;
  buildNameIndex(ctx, table);
  const std::string name = keyName(key);
  if (NameIndexNode* node = findNode(*table, name)) {
    emptySlot(*table, node->slot);
    removeName(*table, name);
  }
}

std::optional<ScriptValue> getNthPropertyName(EngineContext& ctx, PropertyTable* table,
                                              std::int64_t n) {
  if (n < 0) return std::nullopt;
  buildNameIndex(ctx, table);
  for (std::uint32_t b = 0; b < kNameBuckets; ++b) {
    if (n >= table->bucketCounts[b]) {
      n -= table->bucketCounts[b];
      continue;
    }
    NameIndexNode* node = table->nameIndex[b];
    for (; n > 0; --n) node = node->next;
    return stringValueFromAnsi(ctx, node->name, node->nameLength);
  }
  return std::nullopt;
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
  auto* buckets =
      static_cast<NameIndexNode**>(heapAlloc(ctx, kNameBuckets * sizeof(NameIndexNode*)));
  std::memset(buckets, 0, kNameBuckets * sizeof(NameIndexNode*));
  auto* counts = static_cast<std::uint32_t*>(heapAlloc(ctx, kNameBuckets * sizeof(std::uint32_t)));
  std::memset(counts, 0, kNameBuckets * sizeof(std::uint32_t));
  table->nameIndex = buckets;
  table->bucketCounts = counts;
  for (std::uint32_t i = 0; i < table->slotCount; ++i) {
    if (table->slots[i].key != kEmptySlot) {
      enterName(ctx, *table, atomName(ctx, table->slots[i].key), i);
    }
  }
}

}  // namespace script
