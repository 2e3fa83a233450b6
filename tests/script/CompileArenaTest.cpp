// The compile arena hands out places that keep their bytes and their alignment until it goes:
// small requests share growing blocks, large ones (beyond a quarter of the next block) get
// blocks of their own, and the blocks grow into the large-page sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/CompileArena.h"
#include "script/TextPool.h"

namespace script::testing {
namespace {

struct Taken {
  unsigned char* at;
  std::size_t size;
  unsigned char fill;
};

TEST(CompileArena, PlacesKeepTheirBytesAndAlignment) {
  CompileArena arena;
  std::vector<Taken> taken;
  // Sizes from one byte to a few thousand, in a mix of alignments, until the blocks have grown
  // to the largest; now and then a request past a large block or past the largest one.
  const std::pair<std::size_t, std::size_t> requests[] = {
      {1, 1}, {7, 1}, {176, 8}, {88, 8}, {3, 1}, {1000, 8}, {1025, 1}, {5000, 16}, {24, 8}, {40, 4}};
  const std::pair<std::size_t, std::size_t> large[] = {{CompileArena::kLargeBlock + 3, 8},
                                                       {CompileArena::kLargestBlock * 2, 1}};
  auto take = [&](std::size_t size, std::size_t align) {
    auto* at = static_cast<unsigned char*>(arena.take(size, align));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % align, 0u) << size;
    const auto fill = static_cast<unsigned char>(taken.size() * 31 + 1);
    std::memset(at, fill, size);
    taken.push_back({at, size, fill});
  };
  std::size_t small = 0;
  for (int round = 0; small < 3 * CompileArena::kLargestBlock; ++round) {
    for (const auto& [size, align] : requests) {
      take(size, align);
      small += size;
    }
    if (round % 1000 == 0) {
      for (const auto& [size, align] : large) take(size, align);
    }
  }
  CompileArena moved = std::move(arena);
  for (const Taken& t : taken) {
    for (std::size_t i : {std::size_t{0}, t.size / 2, t.size - 1}) {
      ASSERT_EQ(t.at[i], t.fill) << "a place of " << t.size << " bytes was overwritten";
    }
  }
  // The arena moved from starts again; the one moved to goes on where it was.
  EXPECT_NE(arena.take(8, 8), nullptr);
  EXPECT_NE(moved.take(8, 8), nullptr);
}

TEST(TextPool, KeepsCopiesOfEveryLength) {
  TextPool pool;
  std::vector<std::pair<std::string, std::string_view>> kept;
  for (std::size_t length : {0u, 1u, 5u, 1000u, 70000u, 3u << 20, 2u}) {
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i + length) % 26);
    kept.emplace_back(text, pool.keep(text));
    text.assign(length, 'z');  // the pool holds a copy, not the caller's bytes
  }
  for (const auto& [text, view] : kept) EXPECT_EQ(view, text) << text.size();
}

}  // namespace
}  // namespace script::testing
