#pragma once
// The stable top-down merge sort behind Array.sort: elements the comparison finds equal keep
// their order.
#include <cstddef>
#include <functional>

namespace script {

struct EngineContext;

// Greater than 0 when a must come after b.
using SortCompare = std::function<int(const void* a, const void* b)>;

// Reads the stop request as it sorts: "script stopped" (see endIfStopped) once it is asked.
void mergeSort(EngineContext& ctx, void* elements, std::size_t count, std::size_t elementSize,
               const SortCompare& compare);

}  // namespace script
