#pragma once
// The 48-bit linear congruential generator of Math.random (the drand48 recurrence). One state
// serves the whole program.
#include <array>
#include <cstdint>

namespace script {

struct RandomState {
  std::array<std::uint16_t, 3> x{0x330E, 0, 0};  // low, middle, high
  std::array<std::uint16_t, 3> a{0xE66D, 0xDEEC, 0x0005};
  std::uint16_t c = 0xB;
};

void seedRandom(std::uint32_t seed);
void seedRandomState(RandomState& state, std::uint32_t seed);
void advanceRandomState(RandomState& state);
// Advances the state and returns X / 2^48, in [0, 1).
double randomDoubleFrom(RandomState& state);
double randomDouble();
RandomState& programRandomState();

}  // namespace script
