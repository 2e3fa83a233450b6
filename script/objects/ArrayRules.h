#pragma once
// Array's index arithmetic for slice and splice; positions are the 32-bit integer arguments a
// script gave (absent when the argument was missing or not an integer).
#include <cstdint>
#include <optional>

namespace script {

// slice: [start, end) after counting negatives from the length and swapping a reversed pair;
// end is not limited to the length (missing elements stay missing in the copy).
struct ArraySliceRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
};
ArraySliceRange arraySliceRange(std::int64_t length, std::optional<std::int32_t> start,
                                std::optional<std::int32_t> end);

// splice: where removal starts, how many elements go, the length afterwards, and how far the
// elements after the removed run move (items - removed).
struct ArraySplicePlan {
  std::int64_t start = 0;
  std::int64_t removed = 0;
  std::int64_t newLength = 0;
  std::int64_t shift = 0;
};
ArraySplicePlan arraySplicePlan(std::int64_t length, std::optional<std::int32_t> start,
                                std::optional<std::int32_t> count, std::int64_t itemCount);

}  // namespace script
