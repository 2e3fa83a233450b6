#pragma once
// Objects made one at a time that keep their place until all are freed together (the nodes and
// instructions of a compile): they are made in blocks that grow to about kLargestBlockBytes, so
// that millions of them cost a few thousand allocations to make and to free (blocks small enough
// for the heap to keep and hand out again), and a compile that a stop ends lets go of its work
// at once.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace script {

template <class T>
class BlockStore {
 public:
  // A new default-made object.
  T& emplace_back() {
    if (blocks_.empty() || used_ == blockSize_) {
      blockSize_ = blocks_.empty() ? kFirstBlock : std::min(2 * blockSize_, kLargestBlock);
      blocks_.push_back(std::make_unique<T[]>(blockSize_));
      used_ = 0;
    }
    return blocks_.back()[used_++];
  }

 private:
  static constexpr std::size_t kFirstBlock = 16;
  static constexpr std::size_t kLargestBlockBytes = 64 * 1024;
  static constexpr std::size_t kLargestBlock =
      std::max<std::size_t>(kFirstBlock, kLargestBlockBytes / sizeof(T));
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t blockSize_ = 0;
  std::size_t used_ = 0;
};

}  // namespace script
