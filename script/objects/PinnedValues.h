#pragma once
// Values that core methods hold in C++ while scripts run (a sort's comparison, a toString
// called by join): kept reachable for the collector until the scope ends. The list lives in the
// Array class's data, which the collector marks with the class record.
#include <cstddef>
#include <vector>

#include "script/ScriptValue.h"

namespace script {

// The engine's list of pinned values; null when the Array class is not registered.
std::vector<ScriptValue>* pinnedValueList(EngineContext& ctx);

class PinnedValues {
 public:
  explicit PinnedValues(EngineContext& ctx)
      : list_(pinnedValueList(ctx)), mark_(list_ != nullptr ? list_->size() : 0) {}
  ~PinnedValues() {
    if (list_ != nullptr && list_->size() > mark_) list_->resize(mark_);
  }
  PinnedValues(const PinnedValues&) = delete;
  PinnedValues& operator=(const PinnedValues&) = delete;
  void add(const ScriptValue& value) {
    if (list_ != nullptr) list_->push_back(value);
  }

 private:
  std::vector<ScriptValue>* list_;
  std::size_t mark_;
};

}  // namespace script
