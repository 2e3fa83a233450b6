/*
 * Keeps one program-wide generator state and steps it by X = (a·X + c) mod 2^48, with X and a held
 * as three 16-bit parts, low first; seeding resets a and c, and each draw advances once and
 * returns the new X scaled into [0, 1).
 */
#include "script/Random.h"

#include <cmath>

namespace script {

namespace {

std::uint64_t join(const std::array<std::uint16_t, 3>& parts) {
  return std::uint64_t{parts[0]} | (std::uint64_t{parts[1]} << 16) | (std::uint64_t{parts[2]} << 32);
}

}  // namespace

RandomState& programRandomState() {
  static RandomState state;
  return state;
}

void seedRandomState(RandomState& state, std::uint32_t seed) {
  // Resetting a and c as well means a seed gives the same sequence whatever state came before.
  state = RandomState{};
  state.x = {0x330E, static_cast<std::uint16_t>(seed & 0xFFFF),
             static_cast<std::uint16_t>(seed >> 16)};
}

void seedRandom(std::uint32_t seed) { seedRandomState(programRandomState(), seed); }

void advanceRandomState(RandomState& state) {
  constexpr std::uint64_t kMask = (std::uint64_t{1} << 48) - 1;
  // The 64-bit product wraps modulo 2^64, which keeps its low 48 bits exact because 2^48 divides
  // 2^64, so the mask gives the true residue.
  const std::uint64_t next = (join(state.a) * join(state.x) + state.c) & kMask;
  state.x = {static_cast<std::uint16_t>(next), static_cast<std::uint16_t>(next >> 16),
             static_cast<std::uint16_t>(next >> 32)};
}

double randomDoubleFrom(RandomState& state) {
  advanceRandomState(state);
  return std::ldexp(static_cast<double>(state.x[0]), -48) +
         std::ldexp(static_cast<double>(state.x[1]), -32) +
         std::ldexp(static_cast<double>(state.x[2]), -16);
}

double randomDouble() { return randomDoubleFrom(programRandomState()); }

}  // namespace script
