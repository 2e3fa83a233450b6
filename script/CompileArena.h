#pragma once
// The memory of one compile's nodes, instructions and texts: handed out from blocks that grow to
// kLargestBlock and are all given back when the arena goes. The large blocks are asked of the
// system as large pages where it has them, so that a big compile (an eval of megabytes of source)
// costs few faults to make and is given back at once when a stop ends it, rather than page by
// page. What lives in the arena must be trivially destructible: nothing is walked when it goes.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace script {

class CompileArena {
 public:
  CompileArena() = default;
  CompileArena(CompileArena&& other) noexcept { *this = std::move(other); }
  CompileArena& operator=(CompileArena&& other) noexcept {
    blocks_ = std::move(other.blocks_);
    blockSize_ = std::exchange(other.blockSize_, 0);
    at_ = std::exchange(other.at_, nullptr);
    end_ = std::exchange(other.end_, nullptr);
    return *this;
  }

  // size bytes aligned to align (a power of two, at most that of std::max_align_t), valid as
  // long as the arena.
  void* take(std::size_t size, std::size_t align);

  static constexpr std::size_t kFirstBlock = 4 * 1024;
  static constexpr std::size_t kLargeBlock = 2 * 1024 * 1024;  // from here on, system pages
  static constexpr std::size_t kLargestBlock = 8 * 1024 * 1024;

 private:
  struct Release {
    std::size_t mappedBytes = 0;  // 0: from the C++ heap
    void operator()(std::byte* block) const;
  };
  using Block = std::unique_ptr<std::byte[], Release>;

  static Block newBlock(std::size_t size);

  std::vector<Block> blocks_;
  std::size_t blockSize_ = 0;  // size of the last block of the growing sequence
  std::byte* at_ = nullptr;    // free space of the block being filled
  std::byte* end_ = nullptr;
};

}  // namespace script
