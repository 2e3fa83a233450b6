#pragma once
// Atoms: names interned once per engine, numbered densely in interning order; an atom's number
// is also the index of the global variable of that name.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/ScriptValue.h"

namespace script {

std::uint32_t hashString(std::string_view bytes);
// Mixes a hash (or any number) so that every bit of it reaches the low bits, which the
// open-addressing indexes take as the place.
std::uint32_t spreadHash(std::uint32_t h);

// The atom of a name (8-bit text, cut at its first NUL), added with its global slot when new.
Atom internAtom(EngineContext& ctx, std::string_view name);
Atom internName(EngineContext& ctx, const char* name);
// The atom of a name (8-bit text without NUL) when it is one, else -1; adds nothing.
Atom findAtom(const EngineContext& ctx, std::string_view name);
// The atom's name, or "???" for a number that is no atom.
const char* atomName(const EngineContext& ctx, Atom atom);

}  // namespace script
