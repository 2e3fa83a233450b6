#pragma once
// The collected heap: power-of-two blocks (or blocks of the size asked, for strings' texts)
// carved from large arenas, kept on free lists by size class, reclaimed by a
// mark-and-sweep collector.
//
// Block layout (64-bit): an 8-byte header word (size << 3 | late flag << 2 | finaliser flag << 1
// | mark bit) followed by the caller's bytes, which are 8-aligned. A free block keeps its header and links
// into its free list through its first word, so the smallest block is 8 bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/ScriptValue.h"
#include "script/WorkCheck.h"

namespace script {

struct HostClass;

inline constexpr std::size_t kBlockHeaderSize = 8;
inline constexpr std::size_t kMinBlockSize = 8;          // room for a free-list link
inline constexpr std::size_t kArenaHeaderSize = 16;      // next arena, length of its area
inline constexpr std::size_t kArenaSize = 102400;
inline constexpr std::size_t kFreeListCount = 20;  // at most 32 (a bit each)
inline constexpr std::size_t kCollectionThreshold = 2097152;
// Requests above this are refused with "Out of memory" instead of reaching the system.
inline constexpr std::size_t kMaxAllocation = std::size_t{1} << 30;
inline constexpr std::uint64_t kMarkBit = 1;
inline constexpr std::uint64_t kFinalizerBit = 2;
inline constexpr std::uint64_t kLateFinalizerBit = 4;  // finalised after every other block
inline constexpr unsigned kSizeShift = 3;

// Class records are finalised last, so that the finaliser of an object reclaimed in the same
// sweep still finds its class record and class data intact.
enum class FinalizeOrder { Normal, Late };

struct Arena {
  Arena* next = nullptr;
  std::uint64_t areaLength = 0;  // arena size minus its header
  std::byte* area() { return reinterpret_cast<std::byte*>(this + 1); }
};
static_assert(sizeof(Arena) == kArenaHeaderSize);

struct Heap {
  Arena* arenas = nullptr;
  std::array<void*, kFreeListCount> freeLists{};
  std::uint32_t nonEmptyLists = 0;  // bit c: freeLists[c] holds a block
  std::size_t totalArenaBytes = 0;
  std::size_t threshold = kCollectionThreshold;
  std::size_t bytesSinceCollection = 0;
  std::size_t liveBytes = 0;  // what the last collection kept
  std::size_t freeBytes = 0;
  std::uint32_t collectionCount = 0;
  // When not 0, arenas beyond this many bytes in all raise "Out of memory" (fuzzing keeps the
  // heap of scripts that grow without end within the memory of the machine).
  std::size_t arenaLimit = 0;
  // Work list of the marking phase, so that deep structures do not deepen the C stack.
  std::vector<ScriptValue> markStack;
  bool draining = false;
  // The stop request as marking reads it (a check that never ends the work outside a
  // collection).
  WorkCheck markingCheck;
  // A collection ended by a stop request may leave marks on blocks (and, in arenas it did not
  // sweep, free blocks off the free lists): clearMarks takes them off before the heap is
  // marked or swept again.
  bool marksLeft = false;
  // The class records marked in this collection whose data refers to blocks it does not keep
  // alive (HostClass::forgetUnmarkedClassData).
  std::vector<HostClass*> forgettingClasses;
};

// The bytes handed out beyond the threshold before the next collection: none while the live
// heap is small (up to 4 thresholds), then half of what it holds beyond that, so that the work
// of marking a large live heap stays in proportion to what the script allocates.
std::size_t collectionAllowance(std::size_t liveBytes);

// Pure rules of the layout.
std::size_t sizeClassOf(std::size_t bytes);
std::size_t blockSizeFor(std::size_t request);  // next power of two, at least kMinBlockSize
std::size_t exactBlockSizeFor(std::size_t request);  // next multiple of 8, at least kMinBlockSize
std::size_t arenaSizeFor(std::size_t blockSize);

// Header access for a payload address.
std::size_t blockSize(const void* block);
bool blockHasFinalizer(const void* block);

void* heapAlloc(EngineContext& ctx, std::size_t size);
// A block of the size asked, rounded up to 8 bytes only (not to a power of two): for a string's
// text, and the room it is given to grow on (twice its text, not up to four times).
void* heapAllocExact(EngineContext& ctx, std::size_t size);
// Gives the bytes of a block in use beyond size (rounded up to 8) back to the heap, when they
// make a block of their own; the block keeps its address, its flags and its first size bytes.
void heapShrink(EngineContext& ctx, void* block, std::size_t size);
// Zero-filled, finaliser flag set; the caller stores the finaliser in the first word.
void* heapAllocFinalized(EngineContext& ctx, std::size_t size,
                         FinalizeOrder order = FinalizeOrder::Normal);
void heapFree(EngineContext& ctx, void* block);
void* heapRealloc(EngineContext& ctx, void* block, std::size_t size);
// Sets the mark bit: 1 when it was clear, 0 when already set or block is null.
int heapMark(void* block);
bool heapIsMarked(const void* block);  // a null block counts as marked

// Marks what a value reaches (strings, arrays, tables, host objects, functions).
void markValue(EngineContext& ctx, const ScriptValue& value);
void markPropertyTable(EngineContext& ctx, PropertyTable* table);
// Marks the roots (constant pool, globals, class records, the live value stack above top)
// and sweeps.
void collectGarbage(EngineContext& ctx, ScriptValue* frame, ScriptValue* top);
// Runs the finaliser of every unmarked block (late ones last), then reclaims and merges them;
// returns the live bytes. The check is charged arena by arena: when it ends the sweep, the
// finalisers that ran ran once, the arenas swept are reclaimed, and the others keep their
// blocks and marks (marksLeft is set).
std::size_t sweepHeap(EngineContext& ctx, WorkCheck& check);
std::size_t sweepHeap(EngineContext& ctx);
// Takes every mark off when a stopped collection left some (see Heap::marksLeft).
void clearMarks(Heap& heap, WorkCheck& check);
// Frees every arena (the context's destruction, after a last sweep).
void releaseArenas(Heap& heap);

// Growable collected-heap byte buffers; 0 when the buffer cannot grow.
int appendBufferBytes(EngineContext& ctx, std::byte*& buffer, std::uint32_t& capacity,
                      std::uint32_t& used, std::uint32_t count, const void* bytes);
int appendBufferByte(EngineContext& ctx, std::byte*& buffer, std::uint32_t& capacity,
                     std::uint32_t& used, std::byte byte);

}  // namespace script
