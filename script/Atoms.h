#pragma once
// Atoms: names interned once per engine, numbered densely in interning order; an atom's number
// is also the index of the global variable of that name.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/ScriptValue.h"

namespace script {

std::uint32_t hashString(std::string_view bytes);

// The atom of a name (8-bit text, cut at its first NUL), added with its global slot when new.
Atom internAtom(EngineContext& ctx, std::string_view name);
Atom internName(EngineContext& ctx, const char* name);
// The atom's name, or "???" for a number that is no atom.
const char* atomName(const EngineContext& ctx, Atom atom);

}  // namespace script
