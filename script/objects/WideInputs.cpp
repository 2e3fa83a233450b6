#include "script/objects/WideInputs.h"

#include <algorithm>

#include "script/Heap.h"
#include "script/ScriptStrings.h"

namespace script {

const WideText& WideInputs::widened(const ScriptValue& string, StopRequest stop) {
  ScriptString* s = string.string;
  if (s->length < kWideKeptMinimum) {
    shortText_.assign(stringView(string));
    ++widenings_;
    return shortText_;
  }
  Kept* kept = keptOf(s);
  if (kept == nullptr || !kept->source.same(string) || (s->flags & ScriptString::kChanged) != 0) {
    // Widened before anything kept changes: a stop meanwhile leaves it all as it was.
    WideText wide;
    wide.assign(stringView(string), stop, roomFor(s->length));
    if (kept == nullptr) kept = kept_.emplace_back(std::make_unique<Kept>()).get();
    keptUnits_ -= kept->wide.capacity();
    keepAsRoom(kept->wide);
    kept->wide = std::move(wide);
    keptUnits_ += kept->wide.capacity();
    kept->source.keep(string);
    s->flags &= ~ScriptString::kChanged;
    ++widenings_;
  }
  kept->lastUse = ++uses_;
  dropBeyondBudget(*kept);
  return kept->wide;
}

void WideInputs::forgetUnmarked() {
  std::erase_if(kept_, [this](const std::unique_ptr<Kept>& kept) {
    if (heapIsMarked(kept->source.string.string)) return false;
    keptUnits_ -= kept->wide.capacity();
    keepAsRoom(kept->wide);
    return true;
  });
}

// The memory of one form given up is kept for the next long text that fits it (at most twice
// that text), so that matching one text after another does not take new memory from the system
// for each.
std::wstring WideInputs::roomFor(std::size_t units) {
  if (room_.capacity() < units || room_.capacity() > 2 * units) return {};
  return std::move(room_);
}

void WideInputs::keepAsRoom(WideText& given) {
  if (given.capacity() > room_.capacity()) room_ = given.releaseUnits();
}

WideInputs::Kept* WideInputs::keptOf(const ScriptString* s) {
  for (const auto& kept : kept_) {
    if (kept->source.is(s)) return kept.get();
  }
  return nullptr;
}

void WideInputs::dropBeyondBudget(const Kept& used) {
  while (keptUnits_ - used.wide.capacity() > kWideKeptUnits) {
    auto oldest = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->get() != &used && (oldest == kept_.end() || (*it)->lastUse < (*oldest)->lastUse)) {
        oldest = it;
      }
    }
    keptUnits_ -= (*oldest)->wide.capacity();
    keepAsRoom((*oldest)->wide);
    kept_.erase(oldest);
  }
}

}  // namespace script
