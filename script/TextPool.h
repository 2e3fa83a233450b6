#pragma once
// Texts kept for as long as a compile lasts (names, literals, patterns): copied into the blocks of
// an arena and handed out as views, so that the nodes and instructions that hold them own nothing
// and a compile (ended by a stop or not) lets go of all its texts a block at a time.
#include <cstring>
#include <string_view>

#include "script/CompileArena.h"

namespace script {

class TextPool {
 public:
  // A view of a copy of text that stays valid as long as the pool.
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    auto* at = static_cast<char*>(arena_.take(text.size(), 1));
    std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
  }

 private:
  CompileArena arena_;
};

}  // namespace script
