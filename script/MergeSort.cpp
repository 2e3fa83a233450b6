#include "script/MergeSort.h"

#include <cstring>
#include <memory>

#include "script/EngineContext.h"
#include "script/SystemHeap.h"

namespace script {

namespace {

// The comparisons of a sort between two looks at the stop request: a comparison function that a
// stop ended fails at once, so that a few more cost little.
constexpr unsigned kComparisonsBetweenStopChecks = 64;

// The comparison of mergeSort: the caller's, with a look at the stop request now and then.
class StoppableCompare {
 public:
  StoppableCompare(EngineContext& ctx, const SortCompare& compare) : ctx_(ctx), compare_(compare) {}
  int operator()(const void* a, const void* b) {
    if (--untilCheck_ == 0) {
      untilCheck_ = kComparisonsBetweenStopChecks;
      endIfStopped(ctx_);
    }
    return compare_(a, b);
  }

 private:
  EngineContext& ctx_;
  const SortCompare& compare_;
  unsigned untilCheck_ = 1;
};

// Sorts elements first to last inclusive, using temporary (as large as the elements).
void sortRange(void* elements, std::size_t elementSize, void* temporary, std::size_t first,
               std::size_t last, StoppableCompare& compare) {
  if (first >= last) return;
  const std::size_t middle = first + (last - first) / 2;
  sortRange(elements, elementSize, temporary, first, middle, compare);
  sortRange(elements, elementSize, temporary, middle + 1, last, compare);
  auto* out = static_cast<std::byte*>(elements);
  auto* tmp = static_cast<std::byte*>(temporary);
  std::memcpy(tmp + first * elementSize, out + first * elementSize,
              (last - first + 1) * elementSize);
  std::size_t left = first;
  std::size_t right = middle + 1;
  std::size_t to = first;
  while (left <= middle && right <= last) {
    const bool takeRight = compare(tmp + left * elementSize, tmp + right * elementSize) > 0;
    const std::size_t from = takeRight ? right++ : left++;
    std::memcpy(out + to++ * elementSize, tmp + from * elementSize, elementSize);
  }
  for (; left <= middle; ++left) std::memcpy(out + to++ * elementSize, tmp + left * elementSize, elementSize);
  for (; right <= last; ++right) std::memcpy(out + to++ * elementSize, tmp + right * elementSize, elementSize);
}

}  // namespace

void mergeSort(EngineContext& ctx, void* elements, std::size_t count, std::size_t elementSize,
               const SortCompare& compare) {
  if (count == 0) return;
  if (elementSize != 0 && count > kMaxAllocation / elementSize) raiseOutOfMemory(ctx);
  std::unique_ptr<void, void (*)(void*)> temporary(engineMalloc(&ctx, count * elementSize),
                                                   engineFree);
  StoppableCompare stoppable(ctx, compare);
  sortRange(elements, elementSize, temporary.get(), 0, count - 1, stoppable);
  // A sort stopped at one of its last comparisons does not end as if it had sorted.
  endIfStopped(ctx);
}

}  // namespace script
