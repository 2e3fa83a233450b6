#pragma once
// Elements of sparse arrays: bucket chains by index, each node holding the array's own heap
// copy of the value.
#include <cstdint>

#include "script/ScriptValue.h"

namespace script {

ScriptValue* findArrayElement(ScriptArray& array, std::int64_t index);
// Links a copy of the value under the index (the caller removes an element already there).
void addArrayElement(EngineContext& ctx, ScriptArray& array, std::int64_t index,
                     const ScriptValue& value);
void removeArrayElement(ScriptArray& array, std::int64_t index);
// Removes the index and renumbers the later elements down by one; the length shrinks by one
// when the index was inside it.
void deleteArrayIndex(ScriptArray& array, std::int64_t index);

}  // namespace script
