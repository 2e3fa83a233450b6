#include "script/MergeSort.h"

#include <cstring>
#include <memory>

#include "script/EngineContext.h"
#include "script/SystemHeap.h"

namespace script {

void mergeSort(EngineContext& ctx, void* elements, std::size_t count, std::size_t elementSize,
               const SortCompare& compare) {
  if (count == 0) return;
  if (elementSize != 0 && count > kMaxAllocation / elementSize) raiseOutOfMemory(ctx);
  std::unique_ptr<void, void (*)(void*)> temporary(engineMalloc(&ctx, count * elementSize),
                                                   engineFree);
  // Each comparison first reads the stop request, and a sort stopped at its last comparison
  // does not end as if it had sorted.
  const SortCompare untilStopped = [&ctx, &compare](const void* a, const void* b) {
    endIfStopped(ctx);
    return compare(a, b);
  };
  mergeSortRange(elements, elementSize, temporary.get(), 0, count - 1, untilStopped);
  endIfStopped(ctx);
}

void mergeSortRange(void* elements, std::size_t elementSize, void* temporary, std::size_t first,
                    std::size_t last, const SortCompare& compare) {
  if (first >= last) return;
  const std::size_t middle = first + (last - first) / 2;
  mergeSortRange(elements, elementSize, temporary, first, middle, compare);
  mergeSortRange(elements, elementSize, temporary, middle + 1, last, compare);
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

}  // namespace script
