/*
 * Hashes the four corners of the lattice cell around a point and blends them, then stacks such
 * layers; no state is kept, so equal arguments give equal results.
 */
#include "noise.h"

#include <cmath>

#include "rng.h"

namespace assetgen {

namespace {

// The slope is zero at t = 0 and t = 1, so neighbouring cells meet without a crease.
double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// In C++ % keeps the sign of v, hence the added period: Wrap(-1, 4) goes from -1 to 3.
int Wrap(int v, int period) { return ((v % period) + period) % period; }

}  // namespace

double TileNoise(double x, double y, int period, uint32_t seed)
{
    double fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    double tx = Fade(x - fx), ty = Fade(y - fy);
    int x0 = Wrap(ix, period), x1 = Wrap(ix + 1, period);
    int y0 = Wrap(iy, period), y1 = Wrap(iy + 1, period);
    double a = HashUnit(x0, y0, seed), b = HashUnit(x1, y0, seed);
    double c = HashUnit(x0, y1, seed), d = HashUnit(x1, y1, seed);
    double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

double TileFbm(double x, double y, int period, int octaves, double gain, uint32_t seed)
{
    double sum = 0, norm = 0, amp = 1;
    for (int o = 0; o < octaves; ++o) {
        // A different seed per octave keeps the layers from sharing lattice values. octaves must
        // be at least 1, or the final division is 0 / 0.
        sum += amp * TileNoise(x, y, period, seed + uint32_t(o) * 7919u);
        norm += amp;
        amp *= gain;
        x *= 2;
        y *= 2;
        period *= 2;
    }
    return sum / norm;
}

}  // namespace assetgen
