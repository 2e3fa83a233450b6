// Property tables against a plain model of their rules (slots scanned in order, the name index
// as 128 chains built on first access by text), through sequences of operations that take
// tables past the size at which they get their index and back through deletions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "script/Atoms.h"
#include "script/Heap.h"
#include "script/PropertyTable.h"

namespace script {
namespace {

using testing::str;

// Plain Set and Delete go through atoms, the Text operations through string-valued keys, and the
// At operations through integer keys. Enumerate compares name order, and Collect runs the
// collector and then reuses the freed memory.
enum class Op { Set, Delete, SetText, GetText, DeleteText, SetAt, DeleteAt, Enumerate, Collect };

struct Step {
  Op op;
  std::string name;  // Set, Delete and the text operations
  std::int64_t position = 0;  // SetAt, DeleteAt
};

// The rules, written plainly.
class Model {
 public:
  explicit Model(EngineContext& ctx) : ctx_(ctx) {}

  // A slot is free for a new name only when it has no key and was not written by position. A
  // position-written empty slot is skipped by names until a position delete or a name delete
  // resets it.
  struct Slot {
    Atom key = kEmptySlot;
    bool byPosition = false;
    std::int64_t value = -1;  // -1: undefined
  };

  // An atom already present gets its value overwritten in the first slot holding it. A new atom
  // takes the last free slot found in the scan, which is the highest-numbered one: with slots 3, 9
  // and 20 free, the next three new names take 20, 9, then 3. If none is free it is appended. The
  // index is updated only once built; otherwise build picks the slot up later.
  void set(Atom atom, std::int64_t value) {
    std::int64_t lastFree = -1;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].key == atom) {
        slots_[i].value = value;
        return;
      }
      if (slots_[i].key == kEmptySlot && !slots_[i].byPosition) lastFree = static_cast<std::int64_t>(i);
    }
    std::size_t at = lastFree >= 0 ? static_cast<std::size_t>(lastFree) : slots_.size();
    if (lastFree < 0) slots_.emplace_back();
    slots_[at] = Slot{atom, false, value};
    if (built_) enter(atomName(ctx_, atom), at);
  }

  // Resetting to Slot{} also clears byPosition, so the emptied slot becomes free for names.
  void erase(Atom atom) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].key == atom) {
        slots_[i] = Slot{};
        remove(atomName(ctx_, atom));
        return;
      }
    }
  }

  // An empty table answers -1 without building the index, so a lookup there leaves the index
  // unbuilt.
  std::int64_t getText(const std::string& name) {
    if (slots_.empty()) return -1;
    build();
    const Node* node = find(name);
    return node != nullptr ? slots_[node->slot].value : -1;
  }

  // Unlike set, this builds the index even on an empty table. A new name is always appended and
  // never fills a free slot.
  void setText(const std::string& name, std::int64_t value) {
    build();
    if (const Node* node = find(name)) {
      slots_[node->slot].value = value;
      return;
    }
    const Atom atom = internAtom(ctx_, name);
    slots_.push_back(Slot{atom, false, value});
    enter(atomName(ctx_, atom), slots_.size() - 1);
  }

  // The same empty-table guard as getText keeps a delete on an empty table from building the
  // index.
  void deleteText(const std::string& name) {
    if (slots_.empty()) return;
    build();
    if (const Node* node = find(name)) {
      slots_[node->slot] = Slot{};
      remove(name);
    }
  }

  // Growing pads with default slots, and those slots stay free for names. The slot keeps any
  // existing key; only its value changes and it is marked as position-written.
  void setAt(std::int64_t position, std::int64_t value) {
    if (position < 0) return;
    if (static_cast<std::size_t>(position) >= slots_.size()) slots_.resize(position + 1);
    slots_[position].value = value;
    slots_[position].byPosition = true;
  }

  // Positions outside the slots are ignored. Clearing the slot drops its name from the index and
  // makes it free for names again.
  void deleteAt(std::int64_t position) {
    if (position < 0 || static_cast<std::size_t>(position) >= slots_.size()) return;
    const Atom atom = slots_[position].key;
    slots_[position] = Slot{};
    if (atom != kEmptySlot) remove(atomName(ctx_, atom));
  }

  // Order is by bucket, then along each chain. Because enter pushes to the front, a name entered
  // later comes before earlier ones in its chain, and the table's enumeration must match this
  // order.
  std::vector<std::string> names() {
    build();
    std::vector<std::string> out;
    for (const auto& chain : buckets_) {
      for (const Node& node : chain) out.push_back(node.name);
    }
    return out;
  }

  const std::vector<Slot>& slots() const { return slots_; }

  // Clearing each chain, rather than the bucket vector, keeps all 128 buckets in place for the
  // next case.
  void reset() {
    slots_.clear();
    built_ = false;
    for (auto& chain : buckets_) chain.clear();
  }

 private:
  struct Node {
    std::string name;
    std::size_t slot;
  };

  // The low seven bits of the hash pick one of the 128 chains.
  static std::size_t bucket(const std::string& name) { return hashString(name) & 0x7F; }

  // Runs once. Slots are entered in slot order, so within a chain a higher slot ends up ahead of a
  // lower one.
  void build() {
    if (built_) return;
    built_ = true;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].key != kEmptySlot) enter(atomName(ctx_, slots_[i].key), i);
    }
  }
  Node* find(const std::string& name) {
    for (Node& node : buckets_[bucket(name)]) {
      if (node.name == name) return &node;
    }
    return nullptr;
  }
  // A name already in its chain is pointed at the new slot instead of being entered again, so each
  // chain holds a name at most once.
  void enter(const std::string& name, std::size_t slot) {
    if (Node* node = find(name)) {
      node->slot = slot;
      return;
    }
    buckets_[bucket(name)].push_front(Node{name, slot});
  }
  void remove(const std::string& name) {
    // Before build nothing is indexed, so there is nothing to drop.
    if (!built_) return;
    buckets_[bucket(name)].remove_if([&](const Node& n) { return n.name == name; });
  }

  EngineContext& ctx_;
  std::vector<Slot> slots_;
  bool built_ = false;
  std::vector<std::list<Node>> buckets_ = std::vector<std::list<Node>>(128);
};

class TableAgainstModel : public ::testing::Test {
 protected:
  // The table is stored in a global under "holder". Each case and round stores its new table there
  // as well, so the table under test is the one the globals refer to when Collect runs.
  TableAgainstModel() {
    holder_ = internName(ctx, "holder");
    ctx.globals[holder_] = ScriptValue::fromTable(table);
  }

  ScriptValue integer(std::int64_t i) { return ScriptValue::fromInteger(i); }
  // Any non-integer, including a missing property, maps to -1, the model's mark for undefined.
  static std::int64_t valueOf(const ScriptValue& v) { return v.tag == kTagInteger ? v.integer : -1; }

  void apply(const Step& step, std::int64_t value) {
    switch (step.op) {
      case Op::Set:
        setTableProperty(ctx, table, internAtom(ctx, step.name), integer(value));
        model.set(internAtom(ctx, step.name), value);
        break;
      case Op::Delete:
        deleteTableProperty(ctx, table, internAtom(ctx, step.name));
        model.erase(internAtom(ctx, step.name));
        break;
      case Op::SetText:
        setItem(ctx, table, key(step.name), integer(value));
        model.setText(step.name, value);
        break;
      case Op::GetText:
        EXPECT_EQ(valueOf(getItem(ctx, table, key(step.name))), model.getText(step.name)) << step.name;
        break;
      case Op::DeleteText:
        deleteItem(ctx, table, key(step.name));
        model.deleteText(step.name);
        break;
      case Op::SetAt:
        setItem(ctx, table, integer(step.position), integer(value));
        model.setAt(step.position, value);
        break;
      case Op::DeleteAt:
        deleteItem(ctx, table, integer(step.position));
        model.deleteAt(step.position);
        break;
      case Op::Enumerate: EXPECT_EQ(names(), model.names()); break;
      case Op::Collect:
        // What the collector frees is handed out again, over whatever it held.
        collectGarbage(ctx, nullptr, nullptr);
        // Sizes cycle through 8, 16, …, 1024 bytes, giving 25 blocks of each size filled with
        // 0xA5.
        for (int i = 0; i < 200; ++i) std::memset(heapAlloc(ctx, 8 << (i % 8)), 0xA5, 8 << (i % 8));
        break;
    }
  }

  // Slots, lookups by atom and by position agree with the model.
  void expectSameAs(const std::string& where) {
    // Checks slot count, each slot's key and value, a lookup by position for every index, and a
    // lookup by atom for every named slot.
    const auto& slots = model.slots();
    ASSERT_EQ(table->slotCount, slots.size()) << where;
    for (std::uint32_t i = 0; i < table->slotCount; ++i) {
      EXPECT_EQ(table->slots[i].key, slots[i].key) << where << " slot " << i;
      EXPECT_EQ(valueOf(table->slots[i].value), slots[i].value) << where << " slot " << i;
      EXPECT_EQ(valueOf(getItem(ctx, table, integer(i))), slots[i].value) << where << " slot " << i;
      if (slots[i].key == kEmptySlot) continue;
      ScriptValue out;
      EXPECT_TRUE(getTableProperty(ctx, table, slots[i].key, out)) << where << " slot " << i;
      // When an atom sits in more than one slot, the atom lookup must give the value of the
      // earliest such slot.
      const auto first = std::find_if(slots.begin(), slots.end(),
                                      [&](const Model::Slot& s) { return s.key == slots[i].key; });
      EXPECT_EQ(valueOf(out), first->value) << where << " slot " << i;
    }
  }

  std::vector<std::string> names() { return testing::enumeratedNames(ctx, table); }

  ScriptValue key(const std::string& name) {
    std::u16string wide;
    // Each byte becomes one UTF-16 unit, embedded NULs included, so text keys keep them.
    for (unsigned char c : name) wide.push_back(c);
    return str(ctx, wide);
  }

  void run(const std::vector<Step>& steps, const std::string& label) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      // The step index serves as the written value, so writes differ from step to step and a write
      // landing in the wrong slot shows.
      apply(steps[i], static_cast<std::int64_t>(i));
      expectSameAs(label + " step " + std::to_string(i));
      // Stopping at the first failure keeps a single divergence from repeating at every later
      // step.
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_EQ(names(), model.names()) << label;
  }

  EngineContext ctx;
  // Members initialize in declaration order, so ctx exists before the table and the model that use
  // it.
  PropertyTable* table = newPropertyTable(ctx);
  Model model{ctx};
  Atom holder_ = 0;
};

std::string nameOf(int i) { return "n" + std::to_string(i); }

// Adds steps for names n<from> up to, but not including, n<to>.
std::vector<Step> adds(Op op, int from, int to) {
  std::vector<Step> steps;
  for (int i = from; i < to; ++i) steps.push_back({op, nameOf(i)});
  return steps;
}

std::vector<Step> join(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Case {
  const char* label;
  std::vector<Step> steps;
};

TEST_F(TableAgainstModel, SequencesAroundTheIndexSize) {
  // The cases start just below kIndexedSlotCount and cross it in both directions.
  const int t = static_cast<int>(kIndexedSlotCount);
  const std::vector<Case> cases = {
      {"names up to and past the index size",
       join({adds(Op::Set, 0, t - 1), {{Op::Enumerate, ""}}, adds(Op::Set, t - 1, t + 3),
             {{Op::Enumerate, ""}}})},
      {"deletes below the size, re-adds past it take the last emptied slots",
       join({adds(Op::Set, 0, t - 2),
             {{Op::Delete, nameOf(3)}, {Op::Delete, nameOf(20)}, {Op::Delete, nameOf(9)}},
             adds(Op::Set, 100, 110),
             {{Op::Delete, nameOf(104)}, {Op::Delete, nameOf(1)}, {Op::Set, nameOf(3)},
              {Op::Set, nameOf(104)}, {Op::Set, nameOf(105)}, {Op::Enumerate, ""}}})},
      {"text keys before and after the size; deletes and re-adds by text and by name",
       join({adds(Op::SetText, 0, t + 5),
             {{Op::GetText, nameOf(7)}, {Op::DeleteText, nameOf(7)}, {Op::GetText, nameOf(7)},
              {Op::Set, nameOf(200)}, {Op::DeleteText, nameOf(30)}, {Op::SetText, nameOf(30)},
              {Op::Delete, nameOf(2)}, {Op::Set, nameOf(201)}, {Op::GetText, nameOf(201)},
              {Op::Enumerate, ""}, {Op::Delete, nameOf(5)}, {Op::Set, nameOf(202)}}})},
      // n10, n50 and n90 share a bucket: n50 and n90 taking slots below n10 come before it.
      {"a name entered below later ones while the name index waits",
       join({adds(Op::Set, 0, t + 4), {{Op::GetText, nameOf(1)}},
             {{Op::Delete, nameOf(3)}, {Op::Set, nameOf(50)}, {Op::Delete, nameOf(0)},
              {Op::SetText, nameOf(91)}, {Op::Set, nameOf(90)}, {Op::Enumerate, ""}}})},
      {"the same in a small table",
       join({adds(Op::Set, 0, 12), {{Op::SetText, nameOf(1)}},
             {{Op::Delete, nameOf(3)}, {Op::Set, nameOf(50)}, {Op::Enumerate, ""}}})},
      {"position writes past the size; names take the free slots, not the written ones",
       join({{{Op::SetAt, "", t + 6}, {Op::SetAt, "", 3}},
             adds(Op::Set, 0, 5),
             {{Op::DeleteAt, "", t + 6}, {Op::DeleteAt, "", 2}, {Op::SetAt, "", t + 2}},
             adds(Op::Set, 5, 12),
             {{Op::SetAt, "", 500}, {Op::Set, nameOf(50)}, {Op::DeleteAt, "", 499},
              {Op::Set, nameOf(51)}, {Op::Enumerate, ""}}})},
      {"the prototype link in a large table",
       join({adds(Op::Set, 0, t + 2), {{Op::Set, "__proto__"}, {Op::Delete, "__proto__"}},
             adds(Op::Set, t + 2, t + 4), {{Op::Set, "__proto__"}, {Op::Enumerate, ""}}})},
      {"a text cut at a NUL reaches the atom of another slot",
       join({adds(Op::Set, 0, t + 1), {{Op::SetText, std::string("n4\0x", 4)}},
             {{Op::GetText, std::string("n4\0x", 4)}, {Op::Delete, nameOf(4)},
              {Op::Set, nameOf(4)}, {Op::Set, nameOf(400)}, {Op::Enumerate, ""}}})},
      {"collections keep the index",
       join({adds(Op::SetText, 0, 3 * t), {{Op::Collect, ""}}, adds(Op::Set, 3 * t, 5 * t),
             {{Op::Collect, ""}, {Op::Enumerate, ""}, {Op::Collect, ""}, {Op::DeleteText, nameOf(40)},
              {Op::Set, nameOf(600)}, {Op::Collect, ""}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets a new table, stored in the global, and an emptied model.
    ctx.globals[holder_] = ScriptValue::fromTable(table = newPropertyTable(ctx));
    model.reset();
    run(c.steps, c.label);
  }
}

TEST_F(TableAgainstModel, RandomSequences) {
  // Few names against 128 buckets, so that chains hold several names; positions and names
  // churn around the index size.
  std::mt19937 random(40);
  for (int round = 0; round < 6; ++round) {
    ctx.globals[holder_] = ScriptValue::fromTable(table = newPropertyTable(ctx));
    model.reset();
    std::vector<Step> steps;
    for (int i = 0; i < 900; ++i) {
      // Out of 100 picks: 30 Set, 15 Delete, 15 SetText, 8 GetText, 10 DeleteText, 8 SetAt and 8
      // DeleteAt. The last 6 picks are Collect in even rounds; odd rounds give 4 of them to
      // Enumerate and leave 2 for Collect.
      const int pick = static_cast<int>(random() % 100);
      const std::string name = nameOf(static_cast<int>(random() % 90));
      const std::int64_t position = static_cast<std::int64_t>(random() % 70);
      if (pick < 30) steps.push_back({Op::Set, name});
      else if (pick < 45) steps.push_back({Op::Delete, name});
      else if (pick < 60) steps.push_back({Op::SetText, name});
      else if (pick < 68) steps.push_back({Op::GetText, name});
      else if (pick < 78) steps.push_back({Op::DeleteText, name});
      else if (pick < 86) steps.push_back({Op::SetAt, "", position});
      else if (pick < 94) steps.push_back({Op::DeleteAt, "", position});
      else if (pick < 98 && round % 2 == 1) steps.push_back({Op::Enumerate, ""});
      else steps.push_back({Op::Collect, ""});
    }
    run(steps, "round " + std::to_string(round));
    // Later rounds are skipped once one has failed.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace script
