/*
 * Steps one shared 32-bit state and returns its bits 16 to 30; the first call gives 41.
 */
#include "runtime_rand.h"

#include <cstdint>

namespace {
std::uint32_t& Seed() {
  static std::uint32_t seed = 1;
  return seed;
}
}  // namespace

int RuntimeRand() {
  std::uint32_t& seed = Seed();
  seed = seed * 214013u + 2531011u;
  return static_cast<int>((seed >> 16) & 0x7fff);
}
