#include "script/Heap.h"

#include <bit>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "script/EngineContext.h"
#include "script/SystemHeap.h"

namespace script {

namespace {

std::uint64_t& header(void* block) {
  return *reinterpret_cast<std::uint64_t*>(static_cast<std::byte*>(block) - kBlockHeaderSize);
}

std::uint64_t headerOf(const void* block) {
  return *reinterpret_cast<const std::uint64_t*>(static_cast<const std::byte*>(block) -
                                                 kBlockHeaderSize);
}

void setHeader(void* block, std::size_t size, std::uint64_t flags) {
  header(block) = (static_cast<std::uint64_t>(size) << kSizeShift) | flags;
}

// Bytes of an arena walked by a sweep for one unit of work charged to the stop check.
constexpr std::size_t kArenaBytesPerCheckUnit = 64;

void*& freeLink(void* block) { return *static_cast<void**>(block); }

void pushFree(Heap& heap, void* block) {
  const std::size_t c = sizeClassOf(blockSize(block));
  freeLink(block) = heap.freeLists[c];
  heap.freeLists[c] = block;
  heap.nonEmptyLists |= std::uint32_t{1} << c;
}

void clearFreeLists(Heap& heap) {
  heap.freeLists.fill(nullptr);
  heap.nonEmptyLists = 0;
}

std::byte* nextBlockAfter(void* block) {
  return static_cast<std::byte*>(block) + blockSize(block) + kBlockHeaderSize;
}

// A new arena's pages are made present in one call: a heap that grows touches every page of a
// new arena soon, and one call is far cheaper than a fault per page. (Where the system cannot,
// the pages come on first touch as usual.)
void populateArena(void* memory, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(memory) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(memory) + size) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

void newArena(EngineContext& ctx, std::size_t request) {
  const std::size_t size = arenaSizeFor(request);
  if (ctx.heap.arenaLimit != 0 && ctx.heap.totalArenaBytes + size > ctx.heap.arenaLimit) {
    raiseOutOfMemory(ctx);
  }
  auto* arena = static_cast<Arena*>(engineMalloc(&ctx, size));
  populateArena(arena, size);
  arena->next = ctx.heap.arenas;
  arena->areaLength = size - kArenaHeaderSize;
  ctx.heap.arenas = arena;
  ctx.heap.totalArenaBytes += size;
  void* block = arena->area() + kBlockHeaderSize;
  const std::size_t blockBytes = size - kArenaHeaderSize - kBlockHeaderSize;
  setHeader(block, blockBytes, 0);
  pushFree(ctx.heap, block);
  ctx.heap.freeBytes += blockBytes;
}

// First fit in one free list, looking at no more than limit blocks; unlinks and returns the
// block, or null.
void* takeFromList(Heap& heap, std::size_t c, std::size_t size, std::size_t limit) {
  void** link = &heap.freeLists[c];
  for (std::size_t looked = 0; *link != nullptr && looked < limit; ++looked) {
    void* block = *link;
    if (blockSize(block) >= size) {
      *link = freeLink(block);
      if (heap.freeLists[c] == nullptr) heap.nonEmptyLists &= ~(std::uint32_t{1} << c);
      return block;
    }
    link = &freeLink(block);
  }
  return nullptr;
}

// First fit from the request's class upward (only the lists that hold blocks are looked at);
// unlinks and returns the block, or null. Every block of a class fits its least size, so a
// power of two takes the first block it looks at; a size between two powers may not fit the
// blocks of its own class, so it looks there last, and at a few blocks only.
void* takeFreeBlock(Heap& heap, std::size_t size) {
  constexpr std::size_t kBetweenLook = 16;
  const std::size_t from = sizeClassOf(size);
  const bool between = (size & (size - 1)) != 0 && from + 1 < kFreeListCount;
  const std::size_t first = between ? from + 1 : from;
  for (std::uint32_t lists = heap.nonEmptyLists & ~((std::uint32_t{1} << first) - 1); lists != 0;
       lists &= lists - 1) {
    const auto c = static_cast<std::size_t>(std::countr_zero(lists));
    if (void* block = takeFromList(heap, c, size, SIZE_MAX)) return block;
  }
  if (between && (heap.nonEmptyLists & (std::uint32_t{1} << from)) != 0) {
    return takeFromList(heap, from, size, kBetweenLook);
  }
  return nullptr;
}

// Makes the bytes of a block of have bytes beyond its first keep a free block of its own, when
// they make one; the caller then gives the block its new size.
bool splitOffRest(Heap& heap, void* block, std::size_t have, std::size_t keep) {
  if (have < keep + kBlockHeaderSize + kMinBlockSize) return false;
  void* rest = static_cast<std::byte*>(block) + keep + kBlockHeaderSize;
  setHeader(rest, have - keep - kBlockHeaderSize, 0);
  pushFree(heap, rest);
  return true;
}

// A block of exactly want bytes (a multiple of 8) when a free block can be split, else the
// whole free block; a new arena when no free block fits.
void* allocateBlock(EngineContext& ctx, std::size_t want) {
  Heap& heap = ctx.heap;
  void* block = takeFreeBlock(heap, want);
  if (block == nullptr) {
    newArena(ctx, want);
    block = takeFreeBlock(heap, want);
  }
  const std::size_t have = blockSize(block);
  const bool split = splitOffRest(heap, block, have, want);
  const std::size_t used = split ? want : have;
  setHeader(block, used, 0);
  // A split carves the rest's header from free bytes.
  heap.freeBytes -= used + (split ? kBlockHeaderSize : 0);
  heap.bytesSinceCollection += used;
  return block;
}

}  // namespace

std::size_t collectionAllowance(std::size_t liveBytes) {
  constexpr std::size_t kSmallHeap = 4 * kCollectionThreshold;
  return liveBytes > kSmallHeap ? (liveBytes - kSmallHeap) / 2 : 0;
}

std::size_t sizeClassOf(std::size_t bytes) {
  if (bytes < 8) return 0;
  const std::size_t c = static_cast<std::size_t>(std::bit_width(bytes / 8));
  return c < kFreeListCount - 1 ? c : kFreeListCount - 1;
}

std::size_t blockSizeFor(std::size_t request) {
  return std::bit_ceil(request < kMinBlockSize ? kMinBlockSize : request);
}

std::size_t arenaSizeFor(std::size_t blockSize) {
  const std::size_t needed = blockSize + kArenaHeaderSize + kBlockHeaderSize;
  return needed > kArenaSize ? needed : kArenaSize;
}

std::size_t blockSize(const void* block) { return static_cast<std::size_t>(headerOf(block) >> kSizeShift); }

bool blockHasFinalizer(const void* block) { return (headerOf(block) & kFinalizerBit) != 0; }

std::size_t exactBlockSizeFor(std::size_t request) {
  return request < kMinBlockSize ? kMinBlockSize : (request + 7) & ~std::size_t{7};
}

void* heapAlloc(EngineContext& ctx, std::size_t size) {
  if (size > kMaxAllocation) raiseOutOfMemory(ctx);
  return allocateBlock(ctx, blockSizeFor(size));
}

void* heapAllocExact(EngineContext& ctx, std::size_t size) {
  if (size > kMaxAllocation) raiseOutOfMemory(ctx);
  return allocateBlock(ctx, exactBlockSizeFor(size));
}

void heapShrink(EngineContext& ctx, void* block, std::size_t size) {
  if (block == nullptr) return;
  const std::size_t have = blockSize(block);
  const std::size_t keep = exactBlockSizeFor(size);
  if (keep >= have || !splitOffRest(ctx.heap, block, have, keep)) return;
  setHeader(block, keep, header(block) & ((std::uint64_t{1} << kSizeShift) - 1));
  ctx.heap.freeBytes += have - keep - kBlockHeaderSize;
}

void* heapAllocFinalized(EngineContext& ctx, std::size_t size, FinalizeOrder order) {
  void* block = heapAlloc(ctx, size);
  std::memset(block, 0, blockSize(block));
  header(block) |= kFinalizerBit | (order == FinalizeOrder::Late ? kLateFinalizerBit : 0);
  return block;
}

void heapFree(EngineContext& ctx, void* block) {
  if (block == nullptr) return;
  header(block) &= ~(kMarkBit | kFinalizerBit | kLateFinalizerBit);
  pushFree(ctx.heap, block);
  ctx.heap.freeBytes += blockSize(block);
}

void* heapRealloc(EngineContext& ctx, void* block, std::size_t size) {
  if (block == nullptr) return heapAlloc(ctx, size);
  const std::size_t old = blockSize(block);
  if (old >= size) return block;
  void* grown = heapAlloc(ctx, size);
  std::memcpy(grown, block, old);
  heapFree(ctx, block);
  return grown;
}

int heapMark(void* block) {
  if (block == nullptr) return 0;
  std::uint64_t& h = header(block);
  if ((h & kMarkBit) != 0) return 0;
  h |= kMarkBit;
  return 1;
}

bool heapIsMarked(const void* block) {
  return block == nullptr || (headerOf(block) & kMarkBit) != 0;
}

std::size_t sweepHeap(EngineContext& ctx) {
  WorkCheck never;
  return sweepHeap(ctx, never);
}

std::size_t sweepHeap(EngineContext& ctx, WorkCheck& check) {
  Heap& heap = ctx.heap;
  // Marks stay on the blocks until their arena is reclaimed: a stop before then leaves them.
  heap.marksLeft = true;
  // First every finaliser, while every block is still intact; class records last.
  for (const std::uint64_t late : {std::uint64_t{0}, kLateFinalizerBit}) {
    for (Arena* arena = heap.arenas; arena != nullptr; arena = arena->next) {
      check.charge(arena->areaLength / kArenaBytesPerCheckUnit);
      std::byte* end = arena->area() + arena->areaLength;
      for (std::byte* p = arena->area() + kBlockHeaderSize; p < end; p = nextBlockAfter(p)) {
        std::uint64_t& h = header(p);
        if ((h & (kMarkBit | kFinalizerBit | kLateFinalizerBit)) != (kFinalizerBit | late)) continue;
        h &= ~(kFinalizerBit | kLateFinalizerBit);  // runs once
        if (auto finalizer = *reinterpret_cast<Finalizer*>(p); finalizer != nullptr) finalizer(p);
      }
    }
  }
  // Then reclaim: unmarked runs merge into one free block each.
  clearFreeLists(heap);
  heap.freeBytes = 0;
  heap.bytesSinceCollection = 0;
  std::size_t live = 0;
  for (Arena* arena = heap.arenas; arena != nullptr; arena = arena->next) {
    check.charge(arena->areaLength / kArenaBytesPerCheckUnit);
    std::byte* end = arena->area() + arena->areaLength;
    std::byte* p = arena->area() + kBlockHeaderSize;
    while (p < end) {
      std::uint64_t& h = header(p);
      if ((h & kMarkBit) != 0) {
        h &= ~kMarkBit;
        live += blockSize(p);
        p = nextBlockAfter(p);
        continue;
      }
      std::size_t size = blockSize(p);
      std::byte* next = nextBlockAfter(p);
      while (next < end && (header(next) & kMarkBit) == 0) {
        size += blockSize(next) + kBlockHeaderSize;
        next = nextBlockAfter(next);
      }
      setHeader(p, size, 0);
      pushFree(heap, p);
      heap.freeBytes += size;
      p = next;
    }
  }
  heap.marksLeft = false;
  return live;
}

void clearMarks(Heap& heap, WorkCheck& check) {
  if (!heap.marksLeft) return;
  for (Arena* arena = heap.arenas; arena != nullptr; arena = arena->next) {
    check.charge(arena->areaLength / kArenaBytesPerCheckUnit);
    std::byte* end = arena->area() + arena->areaLength;
    for (std::byte* p = arena->area() + kBlockHeaderSize; p < end; p = nextBlockAfter(p)) {
      header(p) &= ~kMarkBit;
    }
  }
  heap.marksLeft = false;
}

void releaseArenas(Heap& heap) {
  while (heap.arenas != nullptr) {
    Arena* next = heap.arenas->next;
    engineFree(heap.arenas);
    heap.arenas = next;
  }
  clearFreeLists(heap);
  heap.totalArenaBytes = 0;
  heap.freeBytes = 0;
}

int appendBufferBytes(EngineContext& ctx, std::byte*& buffer, std::uint32_t& capacity,
                      std::uint32_t& used, std::uint32_t count, const void* bytes) {
  const std::uint64_t needed = static_cast<std::uint64_t>(used) + count;
  if (needed >= capacity) {
    const std::uint64_t grown = (needed & ~std::uint64_t{63}) + 64;
    if (grown > UINT32_MAX) return 0;
    buffer = static_cast<std::byte*>(heapRealloc(ctx, buffer, grown));
    capacity = static_cast<std::uint32_t>(grown);
  }
  if (count > 0) std::memcpy(buffer + used, bytes, count);
  used += count;
  return 1;
}

int appendBufferByte(EngineContext& ctx, std::byte*& buffer, std::uint32_t& capacity,
                     std::uint32_t& used, std::byte byte) {
  if (static_cast<std::uint64_t>(used) + 1 >= capacity) {
    const std::uint64_t grown = static_cast<std::uint64_t>(capacity) + 128;
    if (grown > UINT32_MAX) return 0;
    buffer = static_cast<std::byte*>(heapRealloc(ctx, buffer, grown));
    capacity = static_cast<std::uint32_t>(grown);
  }
  buffer[used++] = byte;
  buffer[used] = std::byte{0};
  return 1;
}

}  // namespace script
