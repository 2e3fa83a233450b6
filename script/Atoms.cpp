#include "script/Atoms.h"

#include <algorithm>
#include <memory>

#include "script/EngineContext.h"

namespace script {

namespace {

constexpr std::size_t kFirstAtomIndexSize = 1024;

// The place of a name in an atom index: its own place, or the free place where it belongs.
std::size_t placeOf(const EngineContext& ctx, const std::vector<Atom>& index,
                    std::string_view name, std::uint32_t hash) {
  const std::size_t mask = index.size() - 1;
  for (std::size_t at = spreadHash(hash) & mask;; at = (at + 1) & mask) {
    const Atom atom = index[at];
    if (atom < 0 || ctx.atomEntries[static_cast<std::size_t>(atom)]->name == name) return at;
  }
}

// Doubles the index (or makes the first one) and places every atom anew.
void growAtomIndex(EngineContext& ctx) {
  std::vector<Atom> index(std::max(kFirstAtomIndexSize, ctx.atomIndex.size() * 2), -1);
  for (const auto& entry : ctx.atomEntries) {
    index[placeOf(ctx, index, entry->name, hashString(entry->name))] = entry->atom;
  }
  ctx.atomIndex.swap(index);
}

}  // namespace

std::uint32_t hashString(std::string_view bytes) {
  std::uint32_t h = 0;
  for (unsigned char b : bytes) h = (h >> 7) ^ (h >> 16) ^ b ^ (h << 5);
  return h;
}

std::uint32_t spreadHash(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

Atom internAtom(EngineContext& ctx, std::string_view name) {
  if (const auto nul = name.find('\0'); nul != std::string_view::npos) name = name.substr(0, nul);
  const std::uint32_t hash = hashString(name);
  try {
    if (ctx.atomIndex.empty()) growAtomIndex(ctx);
    std::size_t at = placeOf(ctx, ctx.atomIndex, name, hash);
    if (ctx.atomIndex[at] >= 0) return ctx.atomIndex[at];
    if ((ctx.atomEntries.size() + 1) * 2 > ctx.atomIndex.size()) {
      growAtomIndex(ctx);
      at = placeOf(ctx, ctx.atomIndex, name, hash);
    }
    if (ctx.globals.size() == ctx.globals.capacity()) {
      // Grows by half again (at least kTableGrowth slots), so that a script that makes many
      // names does not copy the table once per kTableGrowth of them.
      const std::size_t grown = ctx.globals.capacity() + std::max(kTableGrowth, ctx.globals.capacity() / 2);
      ctx.globals.reserve(grown);
      ctx.atomEntries.reserve(grown);
    }
    auto entry = std::make_unique<AtomEntry>();
    entry->name = std::string(name);
    entry->atom = static_cast<Atom>(ctx.atomEntries.size());
    ctx.atomEntries.push_back(std::move(entry));
    ctx.globals.push_back(ScriptValue::undefined());  // capacity reserved above
    ctx.atomIndex[at] = ctx.atomEntries.back()->atom;
  } catch (const std::bad_alloc&) {
    raiseOutOfMemory(ctx);
  }
  return ctx.atomEntries.back()->atom;
}

Atom findAtom(const EngineContext& ctx, std::string_view name) {
  if (ctx.atomIndex.empty()) return -1;
  return ctx.atomIndex[placeOf(ctx, ctx.atomIndex, name, hashString(name))];
}

Atom internName(EngineContext& ctx, const char* name) {
  return internAtom(ctx, std::string_view(name));
}

const char* atomName(const EngineContext& ctx, Atom atom) {
  if (atom < 0 || static_cast<std::size_t>(atom) >= ctx.atomEntries.size()) return "???";
  return ctx.atomEntries[static_cast<std::size_t>(atom)]->name.c_str();
}

}  // namespace script
