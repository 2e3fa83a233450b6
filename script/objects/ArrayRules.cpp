/*
 * Turns a script's slice and splice position arguments into 64-bit index ranges, which sliceArray
 * and spliceArray then apply to sparse element tables. Both functions share fromLength's rule for
 * a negative start.
 */
#include "script/objects/ArrayRules.h"

#include <algorithm>
#include <utility>

namespace script {

namespace {

// A negative position counts from the length and is raised to 0 when still negative.
std::int64_t fromLength(std::int64_t length, std::int32_t position) {
  // For example, with length 5 a position of -2 gives 3, and -7 gives -2, which is raised to 0.
  const std::int64_t p = position < 0 ? position + length : position;
  return std::max<std::int64_t>(0, p);
}

}  // namespace

ArraySliceRange arraySliceRange(std::int64_t length, std::optional<std::int32_t> start,
                                std::optional<std::int32_t> end) {
  ArraySliceRange range;
  range.start = start ? fromLength(length, *start) : 0;
  range.end = length;
  if (end) {
    range.end = *end < 0 ? *end + length : *end;
    // An end that is still negative after adding the length collapses to start, giving an empty
    // range.
    if (range.end < 0) range.end = range.start;
  }
  // For example, slice(3, 1) gives start 3 and end 1, which swap into [1, 3).
  if (range.end < range.start) std::swap(range.start, range.end);
  return range;
}

ArraySplicePlan arraySplicePlan(std::int64_t length, std::optional<std::int32_t> start,
                                std::optional<std::int32_t> count, std::int64_t itemCount) {
  ArraySplicePlan plan;
  plan.start = start ? fromLength(length, *start) : 0;
  // A start at or past the length removes nothing, and the items are placed from start onward.
  if (plan.start < length) {
    // A negative count removes nothing, and a missing count removes everything from start to the
    // end.
    const std::int64_t wanted = count ? std::max<std::int32_t>(0, *count) : length - plan.start;
    plan.removed = std::min(wanted, length - plan.start);
    plan.newLength = length - plan.removed + itemCount;
  } else {
    plan.newLength = plan.start + itemCount;
  }
  // For example, inserting 1 item while removing 2 gives shift -1, so the later elements move down
  // by one.
  plan.shift = itemCount - plan.removed;
  return plan;
}

}  // namespace script
