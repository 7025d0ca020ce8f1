// Seamless lattice noise: every function repeats with the given period in lattice cells.
#pragma once

#include <cstdint>

namespace assetgen {

// Value noise in [0, 1], smooth, periodic in x and y with `period` cells.
double TileNoise(double x, double y, int period, uint32_t seed);

// Sum of `octaves` layers of TileNoise, each at twice the frequency and `gain` times the
// amplitude of the one before; normalised to [0, 1]. The period doubles with the frequency, so
// the result still repeats every `period` cells of the first octave.
double TileFbm(double x, double y, int period, int octaves, double gain, uint32_t seed);

}  // namespace assetgen
