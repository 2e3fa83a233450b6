#include "script/Atoms.h"

#include <memory>

#include "script/EngineContext.h"

namespace script {

std::uint32_t hashString(std::string_view bytes) {
  std::uint32_t h = 0;
  for (unsigned char b : bytes) h = (h >> 7) ^ (h >> 16) ^ b ^ (h << 5);
  return h;
}

Atom internAtom(EngineContext& ctx, std::string_view name) {
  if (const auto nul = name.find('\0'); nul != std::string_view::npos) name = name.substr(0, nul);
  AtomEntry*& bucket = ctx.atomBuckets[hashString(name) & (kAtomBuckets - 1)];
  for (AtomEntry* entry = bucket; entry != nullptr; entry = entry->next) {
    if (entry->name == name) return entry->atom;
  }
  try {
    if (ctx.globals.size() == ctx.globals.capacity()) {
      ctx.globals.reserve(ctx.globals.capacity() + kTableGrowth);
      ctx.atomEntries.reserve(ctx.globals.capacity());
    }
    auto entry = std::make_unique<AtomEntry>();
    entry->name = std::string(name);
    entry->atom = static_cast<Atom>(ctx.atomEntries.size());
    entry->next = bucket;
    ctx.atomEntries.push_back(std::move(entry));
    bucket = ctx.atomEntries.back().get();
    ctx.globals.push_back(ScriptValue::undefined());  // capacity reserved above
  } catch (const std::bad_alloc&) {
    raiseOutOfMemory(ctx);
  }
  return ctx.atomEntries.back()->atom;
}

Atom internName(EngineContext& ctx, const char* name) {
  return internAtom(ctx, std::string_view(name));
}

const char* atomName(const EngineContext& ctx, Atom atom) {
  if (atom < 0 || static_cast<std::size_t>(atom) >= ctx.atomEntries.size()) return "???";
  return ctx.atomEntries[static_cast<std::size_t>(atom)]->name.c_str();
}

}  // namespace script
