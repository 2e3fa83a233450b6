/*
 * Exercises atom interning and the property table: the predefined atoms and the global slot each
 * new atom gets, reuse of emptied slots, integer keys used directly as slot positions, string keys
 * resolved to atoms with a name index built lazily, enumeration order, and lookups along
 * `__proto__` chains, including cyclic ones. The `Tables` fixture gives each test a fresh
 * `EngineContext` and one table made in it. Its helpers intern names and wrap integers. Tests read
 * internal fields such as `slotCount`, `slots` and `nameIndex` directly, so they pin the table's
 * layout as well as its behaviour.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "script/Atoms.h"
#include "script/PropertyTable.h"

namespace script {
namespace {

using testing::raised;
using testing::str;
using testing::text;

TEST(Atoms, PredefinedInterningAndNames) {
  EngineContext ctx;
  const char* predefined[] = {"__proto__", "prototype", "toSource", "toString", "valueOf"};
  for (Atom a = 0; a < 5; ++a) EXPECT_STREQ(atomName(ctx, a), predefined[a]);
  const Atom x = internName(ctx, "Name");
  EXPECT_EQ(x, 5);
  EXPECT_EQ(internName(ctx, "Name"), x);
  EXPECT_NE(internName(ctx, "name"), x);
  EXPECT_EQ(internAtom(ctx, std::string_view("Name\0tail", 9)), x) << "names end at a NUL";
  // Every atom has a matching global, and a freshly interned name's global starts undefined.
  EXPECT_EQ(ctx.globals.size(), ctx.atomEntries.size()) << "one global per atom";
  EXPECT_EQ(ctx.globals[x].tag, kTagUndefined);
  EXPECT_STREQ(atomName(ctx, 7), "???");
  EXPECT_STREQ(atomName(ctx, -1), "???");
  // The exact hash values are pinned because enumeration order depends on the bucket, `hashString
  // & 0x7F`.
  EXPECT_EQ(hashString("a"), 97u);
  EXPECT_EQ(hashString("ab"), 3138u);
  EXPECT_EQ(hashString("toString"), 1522925269u);
}

// 3000 new names after the five predefined atoms take atoms 5 to 3004. So "g2999" is 5 + 2999, and
// globals hold 3005 entries. Lookups by atom and by name must still hold after the global table
// has grown that far.
TEST(Atoms, GlobalTableGrowsPastItsFirstBlock) {
  EngineContext ctx;
  for (int i = 0; i < 3000; ++i) internName(ctx, ("g" + std::to_string(i)).c_str());
  EXPECT_EQ(internName(ctx, "g2999"), 5 + 2999);
  EXPECT_STREQ(atomName(ctx, 5 + 1234), "g1234");
  EXPECT_EQ(ctx.globals.size(), 3005u);
}

class Tables : public ::testing::Test {
 protected:
  Atom atom(const char* name) { return internName(ctx, name); }
  ScriptValue integer(std::int64_t i) { return ScriptValue::fromInteger(i); }
  std::vector<std::string> names(PropertyTable* table) { return testing::enumeratedNames(ctx, table); }

  EngineContext ctx;
  // Each test gets its own empty table, allocated in this fixture's context.
  PropertyTable* table = newPropertyTable(ctx);
};

// After four inserts, slots 0 to 3 hold a to d. Deleting b empties slot 1, and e fills that slot
// instead of being appended, so `slotCount` stays 4.
TEST_F(Tables, EmptiedSlotsAreReused) {
  for (const char* n : {"a", "b", "c", "d"}) setTableProperty(ctx, table, atom(n), integer(1));
  deleteTableProperty(ctx, table, atom("b"));
  setTableProperty(ctx, table, atom("e"), integer(5));
  EXPECT_EQ(table->slotCount, 4u);
  EXPECT_EQ(table->slots[1].key, atom("e"));

  // With several empty slots, the last one met is taken.
  deleteTableProperty(ctx, table, atom("a"));
  deleteTableProperty(ctx, table, atom("c"));
  // Slots 0 (a) and 2 (c) are both empty, and f lands in slot 2, the later of the two.
  setTableProperty(ctx, table, atom("f"), integer(6));
  EXPECT_EQ(table->slots[2].key, atom("f"));
  EXPECT_EQ(table->slots[0].key, kEmptySlot);
  deleteTableProperty(ctx, table, atom("missing"));  // changes nothing
  // Deleting an absent name neither shrinks nor grows the table.
  EXPECT_EQ(table->slotCount, 4u);
}

TEST_F(Tables, IntegerKeysArePositions) {
  // Writing position 5 grows the table to six slots. Positions 0 to 4 stay keyless and read as
  // undefined, and the value goes into slot 5 without a key.
  setItem(ctx, table, integer(5), integer(50));
  ASSERT_EQ(table->slotCount, 6u);
  for (std::uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(table->slots[i].key, kEmptySlot);
    EXPECT_EQ(getItem(ctx, table, integer(i)).tag, kTagUndefined);
  }
  EXPECT_EQ(getItem(ctx, table, integer(5)).integer, 50);
  EXPECT_EQ(table->slots[5].key, kEmptySlot) << "a position write keeps the slot's key";
  // A negative position is ignored, leaving `slotCount` at 6. Position 6, just past the end, reads
  // undefined.
  setItem(ctx, table, integer(-1), integer(1));
  EXPECT_EQ(table->slotCount, 6u);
  EXPECT_EQ(getItem(ctx, table, integer(6)).tag, kTagUndefined);

  // A name takes the last empty slot that holds no value written by position.
  setTableProperty(ctx, table, atom("x"), integer(9));
  EXPECT_EQ(getItem(ctx, table, integer(5)).integer, 50) << "the written slot is kept";
  // Slots 0 to 4 are empty and hold no positional value, so x takes slot 4, the last of them.
  EXPECT_EQ(getItem(ctx, table, integer(4)).integer, 9) << "the last empty slot took x";
  // Deleting by position 4 also drops x's key, so x can no longer be found by name. The positional
  // value in slot 5 has no name, so enumeration yields nothing.
  deleteItem(ctx, table, integer(4));
  EXPECT_EQ(findPropertySlot(table, atom("x")), nullptr);
  EXPECT_EQ(names(table), std::vector<std::string>{});
  // An emptied slot is free again, even one that was written by position.
  deleteItem(ctx, table, integer(5));
  setTableProperty(ctx, table, atom("y"), integer(7));
  // Once slot 5 is emptied, it is the last free slot again and y lands there.
  EXPECT_EQ(getItem(ctx, table, integer(5)).integer, 7);
}

// Slots 0 and 1 hold positional values, so p and q are placed in new slots 2 and 3, giving four
// slots in all.
TEST_F(Tables, NamedPropertiesNeverOverwritePositionWrites) {
  // o[0] = "x"; o[1] = "y"; o.p = 1; then a second name.
  setItem(ctx, table, integer(0), integer(10));
  setItem(ctx, table, integer(1), integer(11));
  setTableProperty(ctx, table, atom("p"), integer(1));
  setTableProperty(ctx, table, atom("q"), integer(2));
  EXPECT_EQ(getItem(ctx, table, integer(0)).integer, 10);
  EXPECT_EQ(getItem(ctx, table, integer(1)).integer, 11);
  EXPECT_EQ(table->slotCount, 4u);
  ScriptValue out;
  ASSERT_TRUE(getTableProperty(ctx, table, atom("q"), out));
  EXPECT_EQ(out.integer, 2);
}

TEST_F(Tables, PositionsThatCannotBeHeldRaiseOutOfMemory) {
  // Each position (2^32 - 1, one hundred million, and the int64 maximum) raises "Out of memory"
  // through `raised`. The table stays at zero slots, so a failed write leaves no partial growth.
  for (std::int64_t position : {std::int64_t{4294967295}, std::int64_t{100000000},
                                std::numeric_limits<std::int64_t>::max()}) {
    EXPECT_EQ(raised(ctx, [&] { setItem(ctx, table, integer(position), integer(1)); }),
              "Runtime error: Out of memory")
        << position;
    EXPECT_EQ(table->slotCount, 0u);
  }
}

// A string key is looked up as the atom of its text. The name index stays unbuilt through plain
// named gets and sets, and only later enumeration needs it.
TEST_F(Tables, StringKeysUseTheNameIndex) {
  setTableProperty(ctx, table, atom("a"), integer(1));
  EXPECT_EQ(table->nameIndex, nullptr) << "built only on first need";
  EXPECT_EQ(getItem(ctx, table, str(ctx, u"a")).integer, 1);
  EXPECT_EQ(table->nameIndex, nullptr) << "a name is found through its atom until enumerated";
  setItem(ctx, table, str(ctx, u"b"), integer(2));
  setItem(ctx, table, str(ctx, u"a"), integer(3));
  // The write under "a" replaced the existing property rather than adding one, so only a and b
  // occupy slots.
  EXPECT_EQ(table->slotCount, 2u);
  EXPECT_EQ(findPropertySlot(table, atom("a"))->integer, 3);
  EXPECT_EQ(findPropertySlot(table, atom("b"))->integer, 2);
  setItem(ctx, table, str(ctx, u"Año"), integer(4));  // names are Windows-1252 text
  // The wide ñ is stored as the single byte 0xF1 in the atom's name.
  EXPECT_EQ(findPropertySlot(table, atom("A\xF1o"))->integer, 4);
  deleteItem(ctx, table, str(ctx, u"b"));
  EXPECT_EQ(getItem(ctx, table, str(ctx, u"b")).tag, kTagUndefined);
  setTableProperty(ctx, table, atom("c"), integer(5));  // the index follows later changes
  EXPECT_EQ(getItem(ctx, table, str(ctx, u"c")).integer, 5);
  // A table with no properties answers undefined to a string key.
  EXPECT_EQ(getItem(ctx, newPropertyTable(ctx), str(ctx, u"a")).tag, kTagUndefined);
  setItem(ctx, table, ScriptValue::fromDouble(1.0), integer(1));  // other keys change nothing
  // Here c reused the slot that b left empty, and the double key added nothing, so three slots
  // remain.
  EXPECT_EQ(table->slotCount, 3u);
}

// The expected order is computed independently. Each name is paired with (bucket,
// `inserted.size()` - i), and the pairs are sorted ascending. Two names in one bucket, inserted at
// i = 1 and i = 3, get 6 and 4, so the later one is listed first.
TEST_F(Tables, EnumerationIsBucketOrderNewestFirst) {
  const std::vector<std::string> inserted = {"__proto__", "x", "length", "a", "ab", "zz", "q"};
  // `__proto__` is set first, through its predefined atom, to match `inserted[0]`.
  setTableProperty(ctx, table, kAtomProto, ScriptValue::null());
  for (std::size_t i = 1; i < inserted.size(); ++i) {
    setTableProperty(ctx, table, atom(inserted[i].c_str()), integer(1));
  }
  std::vector<std::pair<std::uint32_t, std::size_t>> order;  // bucket, newest first
  for (std::size_t i = 0; i < inserted.size(); ++i) {
    order.emplace_back(hashString(inserted[i]) & 0x7F, inserted.size() - i);
  }
  std::vector<std::size_t> byIndex(inserted.size());
  for (std::size_t i = 0; i < byIndex.size(); ++i) byIndex[i] = i;
  std::sort(byIndex.begin(), byIndex.end(), [&](std::size_t l, std::size_t r) { return order[l] < order[r]; });
  std::vector<std::string> expected;
  for (std::size_t i : byIndex) expected.push_back(inserted[i]);
  EXPECT_EQ(names(table), expected);
  // A negative index yields no name.
  EXPECT_FALSE(getNthPropertyName(ctx, table, -1).has_value());

  // `listPropertySlots` returns slots in insertion order, unlike enumeration, and each slot
  // carries its name.
  const auto slots = listPropertySlots(ctx, table);
  ASSERT_EQ(slots.size(), inserted.size());
  for (std::size_t i = 0; i < slots.size(); ++i) EXPECT_STREQ(slots[i]->name, inserted[i].c_str());
}

// `getTableProperty` follows `__proto__` to the parent. `findPropertySlot` looks only at the
// table's own slots, and a miss anywhere on the chain leaves `out` undefined.
TEST_F(Tables, PrototypeChains) {
  PropertyTable* parent = newPropertyTable(ctx);
  setTableProperty(ctx, parent, atom("inherited"), integer(7));
  setTableProperty(ctx, table, kAtomProto, ScriptValue::fromTable(parent));
  ScriptValue out;
  EXPECT_TRUE(getTableProperty(ctx, table, atom("inherited"), out));
  EXPECT_EQ(out.integer, 7);
  EXPECT_EQ(findPropertySlot(table, atom("inherited")), nullptr);
  EXPECT_FALSE(getTableProperty(ctx, table, atom("nowhere"), out));
  EXPECT_EQ(out.tag, kTagUndefined);

  // A "__proto__" that is no plain object links nowhere.
  setTableProperty(ctx, table, kAtomProto, integer(1));
  // Once `__proto__` is an integer, the chain stops at this table.
  EXPECT_FALSE(getTableProperty(ctx, table, atom("inherited"), out));
}

// Tables 0 to 7 link 0→1→…→7, and 7 links back to 3, so 3 to 7 form a ring. "deep" on table 6 is
// still found from table 0. Misses from the tail, from inside the ring and from a self-linked
// table return false rather than looping.
TEST_F(Tables, LookupsEndOnPrototypeCycles) {
  // A tail of three tables leading into a ring of five, and a table that is its own prototype.
  std::vector<PropertyTable*> tables;
  for (int i = 0; i < 8; ++i) tables.push_back(newPropertyTable(ctx));
  for (int i = 0; i < 7; ++i) {
    setTableProperty(ctx, tables[i], kAtomProto, ScriptValue::fromTable(tables[i + 1]));
  }
  setTableProperty(ctx, tables[7], kAtomProto, ScriptValue::fromTable(tables[3]));
  setTableProperty(ctx, tables[6], atom("deep"), integer(6));
  ScriptValue out;
  EXPECT_FALSE(getTableProperty(ctx, tables[0], atom("missing"), out));
  EXPECT_TRUE(getTableProperty(ctx, tables[0], atom("deep"), out));
  EXPECT_FALSE(getTableProperty(ctx, tables[7], atom("missing"), out));
  setTableProperty(ctx, table, kAtomProto, ScriptValue::fromTable(table));
  EXPECT_FALSE(getTableProperty(ctx, table, atom("missing"), out));
}

}  // namespace
}  // namespace script
