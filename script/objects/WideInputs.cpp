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
    WideText wide(stringView(string), stop);
    if (kept == nullptr) kept = kept_.emplace_back(std::make_unique<Kept>()).get();
    keptUnits_ -= kept->wide.size();
    kept->wide = std::move(wide);
    keptUnits_ += kept->wide.size();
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
    keptUnits_ -= kept->wide.size();
    return true;
  });
}

WideInputs::Kept* WideInputs::keptOf(const ScriptString* s) {
  for (const auto& kept : kept_) {
    if (kept->source.is(s)) return kept.get();
  }
  return nullptr;
}

void WideInputs::dropBeyondBudget(const Kept& used) {
  while (keptUnits_ - used.wide.size() > kWideKeptUnits) {
    auto oldest = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->get() != &used && (oldest == kept_.end() || (*it)->lastUse < (*oldest)->lastUse)) {
        oldest = it;
      }
    }
    keptUnits_ -= (*oldest)->wide.size();
    kept_.erase(oldest);
  }
}

}  // namespace script
