#pragma once
// Objects made one at a time that keep their place until all are freed together (the nodes and
// instructions of a compile): they are placed in the blocks of an arena, so that millions of them
// cost a few allocations to make and to free, and a compile that a stop ends lets go of its work
// at once. The objects own nothing (trivially destructible): freeing them walks none.
#include <new>
#include <type_traits>

#include "script/CompileArena.h"

namespace script {

template <class T>
class BlockStore {
  static_assert(std::is_trivially_destructible_v<T>);

 public:
  // A new default-made object.
  T& emplace_back() { return *new (arena_.take(sizeof(T), alignof(T))) T(); }

 private:
  CompileArena arena_;
};

}  // namespace script
