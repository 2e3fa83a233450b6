#include "script/CompileArena.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace script {

namespace {

std::size_t roundUp(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

// size bytes (a multiple of kLargeBlock) of fresh system pages aligned to kLargeBlock, marked for
// large pages; null when the system has none to give.
std::byte* mapLargeBlock(std::size_t size) {
  constexpr std::size_t kAlign = CompileArena::kLargeBlock;
  void* mapped = mmap(nullptr, size + kAlign, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                      -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* begin = static_cast<std::byte*>(mapped);
  const std::size_t head = roundUp(reinterpret_cast<std::uintptr_t>(begin), kAlign) -
                           reinterpret_cast<std::uintptr_t>(begin);
  if (head != 0) munmap(begin, head);
  if (kAlign - head != 0) munmap(begin + head + size, kAlign - head);
  madvise(begin + head, size, MADV_HUGEPAGE);
  return begin + head;
}

}  // namespace

void CompileArena::Release::operator()(std::byte* block) const {
  if (mappedBytes != 0) {
    munmap(block, mappedBytes);
  } else {
    ::operator delete(block);
  }
}

CompileArena::Block CompileArena::newBlock(std::size_t size) {
  if (size >= kLargeBlock) {
    const std::size_t mappedBytes = roundUp(size, kLargeBlock);
    std::byte* block = mapLargeBlock(mappedBytes);
    if (block == nullptr) throw std::bad_alloc();
    return Block(block, Release{mappedBytes});
  }
  return Block(static_cast<std::byte*>(::operator new(size)), Release{});
}

void* CompileArena::take(std::size_t size, std::size_t align) {
  const auto at = roundUp(reinterpret_cast<std::uintptr_t>(at_), align);
  if (at_ != nullptr && at + size <= reinterpret_cast<std::uintptr_t>(end_)) {
    at_ = reinterpret_cast<std::byte*>(at + size);
    return reinterpret_cast<std::byte*>(at);
  }
  // A request larger than a growing block would be gets a block of its own.
  const std::size_t next = blockSize_ == 0 ? kFirstBlock : std::min(2 * blockSize_, kLargestBlock);
  if (size > next / 4) {
    blocks_.push_back(newBlock(size));
    return blocks_.back().get();
  }
  blockSize_ = next;
  blocks_.push_back(newBlock(blockSize_));
  at_ = blocks_.back().get() + size;
  end_ = blocks_.back().get() + blockSize_;
  return blocks_.back().get();
}

}  // namespace script
