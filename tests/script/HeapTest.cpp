#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>
#include <string>

#include "ScriptTestSupport.h"
#include "script/ArrayElements.h"
#include "script/Atoms.h"
#include "script/Heap.h"
#include "script/PropertyTable.h"
#include "script/SystemHeap.h"

namespace script {
namespace {

using testing::raised;
using testing::str;
using testing::text;

TEST(HeapLayout, SizeClassesAndBlockSizes) {
  struct Case {
    std::size_t request, block, blockClass, arena;
  };
  const Case cases[] = {
      {1, 8, 1, kArenaSize},          {8, 8, 1, kArenaSize},      {9, 16, 2, kArenaSize},
      {100, 128, 5, kArenaSize},      {65536, 65536, 14, kArenaSize},
      {70000, 131072, 15, 131072 + kArenaHeaderSize + kBlockHeaderSize},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blockSizeFor(c.request), c.block) << c.request;
    EXPECT_EQ(sizeClassOf(c.block), c.blockClass) << c.request;
    EXPECT_EQ(arenaSizeFor(c.block), c.arena) << c.request;
  }
  EXPECT_EQ(sizeClassOf(4), 0u);
  EXPECT_EQ(sizeClassOf(std::size_t{1} << 30), kFreeListCount - 1);
}

TEST(HeapLayout, CollectionsSpreadOutOnlyForLargeLiveHeaps) {
  constexpr std::size_t kMiB = 1 << 20;
  const std::pair<std::size_t, std::size_t> cases[] = {
      {0, 0}, {2 * kMiB, 0}, {8 * kMiB, 0}, {8 * kMiB + 2, 1}, {108 * kMiB, 50 * kMiB}};
  for (const auto& [live, allowance] : cases) EXPECT_EQ(collectionAllowance(live), allowance) << live;
}

TEST(HeapAllocation, SplitsTheArenaAndAlignsPayloads) {
  EngineContext ctx;
  ASSERT_EQ(ctx.heap.totalArenaBytes, 0u) << "arenas appear on first use";
  void* a = heapAlloc(ctx, 100);
  void* b = heapAlloc(ctx, 100);
  EXPECT_EQ(ctx.heap.totalArenaBytes, kArenaSize);
  EXPECT_EQ(blockSize(a), 128u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 8, 0u);
  EXPECT_EQ(static_cast<std::byte*>(b) - static_cast<std::byte*>(a), 128 + 8)
      << "the second block is split from the rest after the first";
  EXPECT_EQ(ctx.heap.freeBytes,
            kArenaSize - kArenaHeaderSize - kBlockHeaderSize - 2 * (128 + kBlockHeaderSize));
  EXPECT_EQ(ctx.heap.bytesSinceCollection, 256u);

  void* big = heapAlloc(ctx, 70000);
  EXPECT_EQ(blockSize(big), 131072u);
  EXPECT_EQ(ctx.heap.totalArenaBytes, kArenaSize + 131072 + kArenaHeaderSize + kBlockHeaderSize);
}

TEST(HeapAllocation, ReallocAndFree) {
  EngineContext ctx;
  auto* p = static_cast<char*>(heapAlloc(ctx, 10));
  std::memcpy(p, "abcdefghij", 10);
  EXPECT_EQ(heapRealloc(ctx, p, 16), p);
  auto* q = static_cast<char*>(heapRealloc(ctx, p, 40));
  EXPECT_NE(q, p);
  EXPECT_EQ(std::string(q, 10), "abcdefghij");
  // The freed block is first fit for the next request of its class.
  EXPECT_EQ(heapAlloc(ctx, 16), p);
  void* f = heapAllocFinalized(ctx, 24);
  EXPECT_TRUE(blockHasFinalizer(f));
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(static_cast<std::byte*>(f)[i], std::byte{0});
}

// Texts that do not grow take blocks of the size asked (rounded up to 8), carved one after
// another from the free space; a block in use gives back what lies beyond a size when that
// makes a block of its own, keeping its address and flags.
TEST(HeapAllocation, ExactBlocksAndShrinking) {
  const std::pair<std::size_t, std::size_t> sizes[] = {
      {0, 8}, {1, 8}, {8, 8}, {9, 16}, {1034, 1040}};
  for (const auto& [request, block] : sizes) {
    EXPECT_EQ(exactBlockSizeFor(request), block) << request;
  }

  EngineContext ctx;
  auto* a = static_cast<std::byte*>(heapAllocExact(ctx, 1034));
  auto* b = static_cast<std::byte*>(heapAllocExact(ctx, 1034));
  EXPECT_EQ(blockSize(a), 1040u);
  EXPECT_EQ(b - a, 1040 + 8);
  EXPECT_EQ(ctx.heap.bytesSinceCollection, 2080u);

  auto* c = static_cast<std::byte*>(heapAlloc(ctx, 2048));
  const std::size_t freeBefore = ctx.heap.freeBytes;
  heapShrink(ctx, c, 1034);
  EXPECT_EQ(blockSize(c), 1040u);
  EXPECT_EQ(ctx.heap.freeBytes, freeBefore + 2048 - 1040 - 8);
  EXPECT_EQ(heapAlloc(ctx, 512), c + 1040 + 8) << "the rest is a free block of its own";

  void* finalized = heapAllocFinalized(ctx, 200);
  heapShrink(ctx, finalized, 100);
  EXPECT_EQ(blockSize(finalized), 104u);
  EXPECT_TRUE(blockHasFinalizer(finalized));
  // Nothing to give back: too few bytes beyond the size to make a block, or none at all.
  void* small = heapAlloc(ctx, 128);
  heapShrink(ctx, small, 115);
  EXPECT_EQ(blockSize(small), 128u);
  heapShrink(ctx, small, 400);
  EXPECT_EQ(blockSize(small), 128u);
}

TEST(HeapAllocation, AbsurdRequestsRaiseOutOfMemory) {
  EngineContext ctx;
  EXPECT_EQ(raised(ctx, [&] { heapAlloc(ctx, kMaxAllocation + 1); }), "Runtime error: Out of memory");
  EXPECT_EQ(raised(ctx, [&] { engineCalloc(&ctx, SIZE_MAX / 2, 4); }), "Runtime error: Out of memory");
  EXPECT_EQ(engineMalloc(nullptr, kMaxAllocation + 1), nullptr);
  // An arena limit refuses the arena that would pass it.
  ctx.heap.arenaLimit = ctx.heap.totalArenaBytes + kArenaSize;
  EXPECT_EQ(raised(ctx, [&] { heapAlloc(ctx, kArenaSize / 2); }), "");
  EXPECT_EQ(raised(ctx, [&] { heapAlloc(ctx, kArenaSize); }), "Runtime error: Out of memory");
}

TEST(HeapAllocation, GrowableBuffers) {
  EngineContext ctx;
  std::byte* buffer = nullptr;
  std::uint32_t capacity = 0;
  std::uint32_t used = 0;
  const char bytes[100] = "hello";
  ASSERT_EQ(appendBufferBytes(ctx, buffer, capacity, used, 5, bytes), 1);
  EXPECT_EQ(capacity, 64u);
  ASSERT_EQ(appendBufferBytes(ctx, buffer, capacity, used, 100, bytes), 1);
  EXPECT_EQ(capacity, 128u);  // (105 & ~63) + 64
  EXPECT_EQ(used, 105u);
  std::byte* text = nullptr;
  capacity = used = 0;
  ASSERT_EQ(appendBufferByte(ctx, text, capacity, used, std::byte{'x'}), 1);
  EXPECT_EQ(capacity, 128u);
  EXPECT_EQ(std::memcmp(text, "x", 2), 0);
}

// Finalised witness blocks: each counts how often its finaliser ran.
std::map<const void*, int>& finalised() {
  static std::map<const void*, int> counts;
  return counts;
}

struct Witness {
  Finalizer finalizer;
};

void countFinalizer(void* block) noexcept { ++finalised()[block]; }

// A host class on the collected heap whose objects report what their class record holds when
// they are finalised.
int classMarker = 0;
std::map<const void*, const void*>& seenClassData() {
  static std::map<const void*, const void*> seen;
  return seen;
}

void hostFinalizer(void* block) noexcept {
  auto* host = static_cast<HostObject*>(block);
  ++finalised()[block];
  if (host->cls != nullptr && host->cls->finalize != nullptr) host->cls->finalize(*host->cls, block);
}

void recordClassData(HostClass& cls, void* data) noexcept { seenClassData()[data] = cls.classData; }

void destroyClass(void* block) noexcept {
  ++finalised()[block];
  static_cast<HostClass*>(block)->classData = nullptr;
}

class Collection : public ::testing::Test {
 protected:
  void SetUp() override {
    finalised().clear();
    seenClassData().clear();
  }

  HostClass* newClass() {
    auto* cls = static_cast<HostClass*>(
        heapAllocFinalized(ctx, sizeof(HostClass), FinalizeOrder::Late));
    cls->destroyClass = &destroyClass;
    cls->finalize = &recordClassData;
    cls->classData = &classMarker;
    return cls;
  }

  ScriptValue newHost(HostClass* cls) {
    auto* host = static_cast<HostObject*>(heapAllocFinalized(ctx, sizeof(HostObject)));
    host->finalizer = &hostFinalizer;
    host->cls = cls;
    return ScriptValue::fromHost(host);
  }

  ScriptValue witness() {
    return newHost(nullptr);
  }

  int runs(const ScriptValue& v) { return finalised()[v.pointer]; }

  void collect(ScriptValue* top = nullptr) { collectGarbage(ctx, nullptr, top); }

  Atom global(const char* name, const ScriptValue& value) {
    const Atom atom = internName(ctx, name);
    ctx.globals[atom] = value;
    return atom;
  }

  EngineContext ctx;
};

TEST_F(Collection, KeepsRootsFreesTheRestAndFinalisesOnce) {
  HostClass* cls = newClass();
  const ScriptValue kept = newHost(cls);
  const ScriptValue lost = newHost(cls);
  const Atom atom = global("kept", kept);
  const ScriptValue onlyInLastResult = witness();
  ctx.lastResult = onlyInLastResult;

  collect();
  EXPECT_EQ(runs(kept), 0);
  EXPECT_EQ(runs(lost), 1);
  EXPECT_EQ(runs(onlyInLastResult), 1) << "the last result is no root";
  EXPECT_EQ(finalised()[cls], 0) << "the class record is reached through its object";
  EXPECT_EQ(seenClassData()[lost.pointer], &classMarker);

  collect();
  EXPECT_EQ(runs(lost), 1) << "a finaliser runs once";

  ctx.globals[atom] = ScriptValue::undefined();
  collect();
  EXPECT_EQ(runs(kept), 1);
  EXPECT_EQ(finalised()[cls], 1);
  // The object's finaliser ran before any block was reclaimed: it still read the record.
  EXPECT_EQ(seenClassData()[kept.pointer], &classMarker);
  EXPECT_EQ(ctx.heap.collectionCount, 3u);
}

TEST_F(Collection, ClassRecordsKeepTheirPrototypes) {
  HostClass* cls = newClass();
  cls->prototype = newPropertyTable(ctx);
  const ScriptValue member = witness();
  setTableProperty(ctx, cls->prototype, internName(ctx, "member"), member);
  ctx.classTable[kTagString] = cls;
  collect();
  EXPECT_EQ(runs(member), 0);
  EXPECT_EQ(finalised()[cls], 0);
  ctx.classTable[kTagString] = nullptr;
  collect();
  EXPECT_EQ(runs(member), 1);
  EXPECT_EQ(finalised()[cls], 1);
}

TEST_F(Collection, LiveStackAndWithScopesAreRoots) {
  const ScriptValue onStack = witness();
  const ScriptValue inWithScope = witness();
  const ScriptValue belowTop = witness();
  auto* list = static_cast<WithScopeList*>(heapAlloc(ctx, sizeof(WithScopeList) + sizeof(ScriptValue)));
  list->count = 1;
  list->values()[0] = inWithScope;

  ScriptValue* end = ctx.stackEnd();
  end[-1] = onStack;
  ScriptValue marker;
  marker.tag = kTagFrameMarker;
  end[-5] = marker;  // return
  end[-4] = marker;  // with-scope list
  end[-4].pointer = list;
  end[-3].tag = kTagFrameCounts;
  end[-2] = marker;  // link
  ScriptValue* top = end - 6;
  *top = belowTop;  // the first free element: not live

  collect(top);
  EXPECT_EQ(runs(onStack), 0);
  EXPECT_EQ(runs(inWithScope), 0);
  EXPECT_EQ(runs(belowTop), 1);
}

TEST_F(Collection, DeepStructuresDoNotDeepenTheStack) {
  // A chain of 200000 objects, each also holding a string, ending in a witness, and a chain of
  // 100000 arrays nested one in another.
  const ScriptValue deepest = witness();
  const Atom next = internName(ctx, "next");
  const Atom label = internName(ctx, "label");
  ScriptValue chain = deepest;
  for (int i = 0; i < 200000; ++i) {
    PropertyTable* table = newPropertyTable(ctx);
    setTableProperty(ctx, table, next, chain);
    setTableProperty(ctx, table, label, str(ctx, u"x"));
    chain = ScriptValue::fromTable(table);
  }
  global("chain", chain);

  const ScriptValue innermost = witness();
  ScriptValue nested = innermost;
  for (int i = 0; i < 100000; ++i) {
    const ScriptValue array = newArrayValue(ctx, 1);
    auto* node = static_cast<ElementNode*>(heapAlloc(ctx, sizeof(ElementNode)));
    auto* value = static_cast<ScriptValue*>(heapAlloc(ctx, sizeof(ScriptValue)));
    *value = nested;
    *node = ElementNode{0, value, nullptr};
    array.array->elements[0] = node;
    nested = array;
  }
  global("nested", nested);

  collect();
  EXPECT_EQ(runs(deepest), 0);
  EXPECT_EQ(runs(innermost), 0);
}

TEST_F(Collection, MergesNeighbouringFreeBlocks) {
  const ScriptValue anchor = str(ctx, u"anchor");  // keeps the arena's first blocks alive
  global("anchor", anchor);
  void* a = heapAlloc(ctx, 64);
  void* b = heapAlloc(ctx, 64);
  const ScriptValue after = str(ctx, u"after");  // keeps the run from joining the arena's rest
  global("after", after);
  ASSERT_EQ(static_cast<std::byte*>(b) - static_cast<std::byte*>(a), 64 + 8);
  heapFree(ctx, a);
  heapFree(ctx, b);
  collect();
  // One free block whose size includes b's header, first fit for a request of its class.
  EXPECT_EQ(blockSize(a), 64 + 8 + 64u);
  EXPECT_EQ(heapAlloc(ctx, 128), a);
}

// A string that ends its text block keeps the room after its end while concatenations append
// there; room that a whole interval between collections left unused goes back, and the
// strings that share the text still read it.
TEST_F(Collection, StringsGiveBackRoomThatNoAppendUsed) {
  ScriptValue s = str(ctx, u"abcdefgh");
  for (int i = 0; i < 3; ++i) s = concatenateStrings(ctx, s, str(ctx, u"12345678"));
  ASSERT_EQ(blockSize(s.string->text), 96u) << "32 units in a block grown with room for 48";
  global("prefix", s);
  const Atom atom = global("s", s);
  collect();
  EXPECT_EQ(blockSize(s.string->text), 96u) << "kept through one collection";
  const ScriptValue t = concatenateStrings(ctx, s, str(ctx, u"x"));
  ASSERT_EQ(t.string->text, s.string->text) << "appended in place";
  ctx.globals[atom] = t;
  collect();
  EXPECT_EQ(blockSize(t.string->text), 96u) << "appended to since the last collection";
  collect();
  EXPECT_EQ(blockSize(t.string->text), 72u) << "33 units, rounded up to 8 bytes";
  EXPECT_EQ(text(t), "abcdefgh123456781234567812345678x");
  EXPECT_EQ(text(s), "abcdefgh123456781234567812345678");
  // Appending again moves the text to a block with room.
  const ScriptValue u = concatenateStrings(ctx, t, str(ctx, u"yyyy"));
  EXPECT_NE(u.string->text, t.string->text);
  EXPECT_EQ(text(u), "abcdefgh123456781234567812345678xyyyy");
  EXPECT_GE(blockSize(u.string->text), 2 * 74u) << "room to grow on";
}

// A string joined to many endings gives room to the first result only; the others, and new
// strings that are no concatenation's growth, take blocks of their own size.
TEST_F(Collection, OnlyAGrowingStringGetsRoom) {
  ScriptValue prefix = concatenateStrings(ctx, str(ctx, u"abcdefgh"), str(ctx, u"abcdefgh"));
  ASSERT_EQ(blockSize(prefix.string->text), 32u) << "16 units fill the block";
  const std::size_t expected[] = {72, 40, 40, 40};  // room for twice its 17 units, then none
  for (std::size_t k = 0; k < std::size(expected); ++k) {
    const ScriptValue joined = concatenateStrings(ctx, prefix, str(ctx, u"k"));
    EXPECT_EQ(blockSize(joined.string->text), expected[k]) << k;
    EXPECT_EQ(text(joined), "abcdefghabcdefghk");
  }
  const std::u16string many(517, u'z');
  EXPECT_EQ(blockSize(str(ctx, many).string->text), 1040u);
}

int hookCode = 0;
int hookAnswer(int code, std::uintptr_t userData) {
  hookCode = code;
  return static_cast<int>(userData);
}

TEST_F(Collection, CollectsOnlyPastTheThresholdAndAsksTheHook) {
  ctx.hook = &hookAnswer;
  ctx.hookUserData = 7;
  ctx.heap.bytesSinceCollection = 0;
  heapAlloc(ctx, 1000);
  EXPECT_EQ(raised(ctx, [&] { collectionCheck(ctx, nullptr, nullptr); }), "");
  EXPECT_EQ(ctx.heap.collectionCount, 0u);

  for (std::size_t handed = 0; handed < kCollectionThreshold; handed += 65536) heapAlloc(ctx, 65536);
  EXPECT_EQ(raised(ctx, [&] { collectionCheck(ctx, nullptr, nullptr); }),
            "Runtime error: hook break 7");
  EXPECT_EQ(hookCode, 2);
  EXPECT_EQ(ctx.heap.collectionCount, 1u);
  EXPECT_EQ(ctx.heap.bytesSinceCollection, 0u);
}

// A collection over a large heap reads the stop as it goes. Wherever a stop ends it (marking,
// finalising, reclaiming), nothing reachable is lost, no finaliser runs twice, and the next
// collection, or the context's end, reclaims and finalises all the garbage.
class StoppedCollection : public Collection {
 protected:
  static constexpr int kCount = 60000;  // enough blocks for the checks to run many times

  void SetUp() override {
    Collection::SetUp();
    kept.clear();
    lost.clear();
    array = newArrayValue(ctx, 0);
    global("kept", array);
    for (int i = 0; i < kCount; ++i) {
      const ScriptValue k = witness();
      storeArrayElement(ctx, *array.array, i, k);
      kept.push_back(k);
      lost.push_back(witness());
    }
  }

  // What a finished collection leaves: the kept witnesses untouched and in place, each lost
  // one finalised once.
  void expectCollectedOnce() {
    for (int i = 0; i < kCount; ++i) {
      ASSERT_EQ(runs(kept[i]), 0) << i;
      ASSERT_EQ(runs(lost[i]), 1) << i;
      const ScriptValue* element = findArrayElement(*array.array, i);
      ASSERT_TRUE(element != nullptr && element->pointer == kept[i].pointer) << i;
    }
  }
  void expectNoneTwiceNoKeptOne() {
    for (int i = 0; i < kCount; ++i) {
      ASSERT_EQ(runs(kept[i]), 0) << i;
      ASSERT_LE(runs(lost[i]), 1) << i;
    }
  }

  ScriptValue array;
  std::vector<ScriptValue> kept;
  std::vector<ScriptValue> lost;
};

TEST_F(StoppedCollection, AStopWhileMarkingLosesNothing) {
  std::atomic<bool> stop{true};
  ctx.stopRequest = &stop;
  EXPECT_EQ(raised(ctx, [&] { collect(); }), "Runtime error: script stopped");
  EXPECT_TRUE(ctx.heap.marksLeft);
  expectNoneTwiceNoKeptOne();
  stop = false;
  collect();
  expectCollectedOnce();
  EXPECT_FALSE(ctx.heap.marksLeft);
}

// The sweep, ended after each count of arenas: the marks are the roots' (as a collection makes
// them), the check ends the sweep as a stop would.
TEST_F(StoppedCollection, AStopWhileSweepingLosesNothing) {
  struct Ended : std::runtime_error {
    Ended() : std::runtime_error("ended") {}
  };
  // How many times a whole sweep runs its check (every kWorkBetweenStopChecks units of work).
  std::size_t checks = 0;
  {
    WorkCheck counting([&] { ++checks; });
    markValue(ctx, array);
    sweepHeap(ctx, counting);
  }
  ASSERT_GE(checks, 4u);
  for (const std::size_t endAfter : {std::size_t{1}, checks / 2, checks / 2 + 1, checks}) {
    SetUp();
    std::size_t calls = 0;
    WorkCheck endingCheck([&] {
      if (++calls == endAfter) throw Ended();
    });
    markValue(ctx, array);
    ctx.heap.marksLeft = true;
    EXPECT_THROW(sweepHeap(ctx, endingCheck), Ended) << endAfter;
    EXPECT_TRUE(ctx.heap.marksLeft);
    expectNoneTwiceNoKeptOne();
    // The heap still hands out blocks and keeps what it holds.
    for (int i = 0; i < 1000; ++i) heapAlloc(ctx, 48);
    collect();
    expectCollectedOnce();
  }
}

TEST(ContextLifetime, TheEndFinalisesWhatAStoppedCollectionLeft) {
  finalised().clear();
  std::vector<const void*> blocks;
  {
    EngineContext ctx;
    const ScriptValue array = newArrayValue(ctx, 0);
    ctx.globals.push_back(array);
    for (int i = 0; i < 100000; ++i) {
      auto* host = static_cast<HostObject*>(heapAllocFinalized(ctx, sizeof(HostObject)));
      host->finalizer = &countFinalizer;
      blocks.push_back(host);
      if (i % 2 == 0) storeArrayElement(ctx, *array.array, i, ScriptValue::fromHost(host));
    }
    std::atomic<bool> stop{true};
    ctx.stopRequest = &stop;
    EXPECT_EQ(raised(ctx, [&] { collectGarbage(ctx, nullptr, nullptr); }),
              "Runtime error: script stopped");
    ctx.stopRequest = nullptr;
  }
  for (const void* block : blocks) ASSERT_EQ(finalised()[block], 1);
}

TEST(ContextLifetime, DestructionRunsEveryFinaliserOnce) {
  finalised().clear();
  const void* block = nullptr;
  {
    EngineContext ctx;
    auto* w = static_cast<Witness*>(heapAllocFinalized(ctx, sizeof(Witness)));
    w->finalizer = &countFinalizer;
    block = w;
    collectGarbage(ctx, nullptr, nullptr);
    EXPECT_EQ(finalised()[block], 1);
  }
  EXPECT_EQ(finalised()[block], 1);
  finalised().clear();
  {
    EngineContext ctx;
    auto* w = static_cast<Witness*>(heapAllocFinalized(ctx, sizeof(Witness)));
    w->finalizer = &countFinalizer;
    block = w;
    ctx.globals[internName(ctx, "x")] = ScriptValue::undefined();
  }
  EXPECT_EQ(finalised()[block], 1);
}

TEST(ErrorFrames, UnwindToTheInnermostFrame) {
  EngineContext ctx;
  bool outerWentOn = false;
  const bool outer = runProtected(ctx, [&] {
    EXPECT_FALSE(runProtected(ctx, [&] { raiseError(ctx, "inner"); }));
    EXPECT_STREQ(ctx.message, "Runtime error: inner");
    outerWentOn = true;
  });
  EXPECT_TRUE(outer);
  EXPECT_TRUE(outerWentOn);
  EXPECT_EQ(ctx.errorFrames, nullptr);
}

TEST(ErrorFrames, TryFramesCatchTheTextAndAreFreedWithTheirRun) {
  EngineContext ctx;
  ErrorFrame* caught = nullptr;
  ScriptValue thrown;
  EXPECT_TRUE(runProtected(ctx, [&] {
    ErrorFrame* tryFrame = pushTryFrame(ctx);
    try {
      raiseError(ctx, "Can't convert to object");
    } catch (const ScriptUnwind& unwind) {
      caught = unwind.target();
      thrown = tryFrame->thrown;
    }
    EXPECT_EQ(caught, tryFrame);
    popTryFrames(ctx, 1);
    pushTryFrame(ctx);  // left behind by the run; the operation's frame frees it
  }));
  EXPECT_EQ(testing::text(thrown), "Runtime error: Can't convert to object");
  EXPECT_EQ(ctx.errorFrames, nullptr);
  // A raise aimed at a try frame that nobody catches ends the operation around it.
  EXPECT_FALSE(runProtected(ctx, [&] {
    pushTryFrame(ctx);
    raiseError(ctx, "uncaught");
  }));
  EXPECT_EQ(ctx.errorFrames, nullptr);
}

TEST(ErrorFrames, MessagesStayInsideTheBuffer) {
  EngineContext ctx;
  const std::string longText(5000, 'x');
  EXPECT_FALSE(runProtected(ctx, [&] { raiseError(ctx, longText.c_str()); }));
  EXPECT_EQ(std::strlen(ctx.message), kMessageBufferSize - 1);
  EXPECT_EQ(std::string(ctx.message).rfind("Runtime error: xxx", 0), 0u);
  setMessage(ctx, "%s", longText.c_str());
  appendMessage(ctx, "more");
  EXPECT_EQ(std::strlen(ctx.message), kMessageBufferSize - 1);
}

}  // namespace

// The element table against a plain map: stores, removals, renumbering deletes and clears over
// dense, sparse and negative indexes, with collections in between.
TEST(ArrayElementTable, AgreesWithAMapThroughEveryChange) {
  EngineContext ctx;
  ScriptValue array = newArrayValue(ctx, 0);
  ctx.globals.push_back(array);  // a root
  std::map<std::int64_t, std::int64_t> model;
  std::uint64_t seed = 7;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return seed >> 33;
  };
  auto check = [&] {
    for (std::int64_t i = -3; i < 700; ++i) {
      const ScriptValue* v = findArrayElement(*array.array, i);
      const auto m = model.find(i);
      ASSERT_EQ(v != nullptr, m != model.end()) << i;
      if (v != nullptr) {
        ASSERT_EQ(v->integer, m->second) << i;
      }
    }
    const ScriptValue* far = findArrayElement(*array.array, 5000000000);
    ASSERT_EQ(far != nullptr, model.count(5000000000) == 1);
    // The walk in index order: those below 0, the direct index's, those beyond it.
    WorkCheck never;
    using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;
    Pairs walked;
    for (const ElementNode* node : elementsInOrder(array.array->elements, never)) {
      walked.emplace_back(node->index, node->value->integer);
    }
    ASSERT_EQ(walked, Pairs(model.begin(), model.end()));
  };
  for (int step = 0; step < 4000; ++step) {
    const std::uint64_t r = next();
    std::int64_t index = static_cast<std::int64_t>(r % 600);
    if (r % 13 == 0) index = -2;
    if (r % 17 == 0) index = 5000000000;
    const auto value = static_cast<std::int64_t>(next() % 1000);
    switch (next() % 10) {
      case 0: removeArrayElement(*array.array, index); model.erase(index); break;
      case 1: {
        deleteArrayIndex(ctx, *array.array, index);
        if (index < 0) break;  // no array index: nothing changes
        std::map<std::int64_t, std::int64_t> moved;
        for (const auto& [k, v] : model) {
          if (k != index) moved[k > index ? k - 1 : k] = v;
        }
        model = moved;
        break;
      }
      case 2:
        if (step % 500 == 0) {
          clearElementTable(*array.array);
          model.clear();
        }
        break;
      case 3: collectGarbage(ctx, nullptr, nullptr); break;
      case 4:
        if (value % 4 == 0) {
          removeArrayElementsFrom(ctx, *array.array, index);
          model.erase(model.lower_bound(index), model.end());
          break;
        }
        [[fallthrough]];
      default:
        storeArrayElement(ctx, *array.array, index, ScriptValue::fromInteger(value));
        model[index] = value;
        break;
    }
    if (step % 200 == 0) check();
  }
  check();
}

// Shortening a large array takes one walk; a stop read there leaves the array as it was.
TEST(ArrayElementTable, ShorteningReadsTheStopBeforeItChangesAnything) {
  EngineContext ctx;
  ScriptValue array = newArrayValue(ctx, 0);
  ctx.globals.push_back(array);
  constexpr std::int64_t kCount = 300000;
  for (std::int64_t i = 0; i < kCount; ++i) {
    storeArrayElement(ctx, *array.array, i, ScriptValue::fromInteger(i));
  }
  std::atomic<bool> stop{true};
  ctx.stopRequest = &stop;
  EXPECT_EQ(raised(ctx, [&] { removeArrayElementsFrom(ctx, *array.array, 1); }),
            "Runtime error: script stopped");
  for (std::int64_t i = 0; i < kCount; ++i) ASSERT_NE(findArrayElement(*array.array, i), nullptr);
  stop = false;
  removeArrayElementsFrom(ctx, *array.array, 1);
  EXPECT_NE(findArrayElement(*array.array, 0), nullptr);
  for (std::int64_t i = 1; i < kCount; ++i) ASSERT_EQ(findArrayElement(*array.array, i), nullptr);
}

// Growing the direct index walks every chain: a stop read there leaves the array as it was.
TEST(ArrayElementTable, AStopWhileTheDirectIndexGrowsChangesNothing) {
  EngineContext ctx;
  ScriptValue array = newArrayValue(ctx, 0);
  ctx.globals.push_back(array);
  constexpr std::int64_t kFilled = std::int64_t{1} << 17;  // the direct index is full
  for (std::int64_t i = 0; i < kFilled; ++i) {
    storeArrayElement(ctx, *array.array, i, ScriptValue::fromInteger(i));
  }
  std::atomic<bool> stop{true};
  ctx.stopRequest = &stop;
  EXPECT_EQ(raised(ctx, [&] {
              storeArrayElement(ctx, *array.array, kFilled, ScriptValue::fromInteger(-1));
            }),
            "Runtime error: script stopped");
  EXPECT_EQ(findArrayElement(*array.array, kFilled), nullptr);
  stop = false;
  storeArrayElement(ctx, *array.array, kFilled, ScriptValue::fromInteger(kFilled));
  for (std::int64_t i = 0; i <= kFilled; ++i) {
    const ScriptValue* v = findArrayElement(*array.array, i);
    ASSERT_TRUE(v != nullptr && v->integer == i) << i;
  }
}

}  // namespace script
