// Small deterministic random generator (SplitMix64) for the asset generators.
#pragma once

#include <cstdint>

namespace assetgen {

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}

    uint64_t Next()
    {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    double Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    int Below(int n) { return int(Next() % uint64_t(n)); }

private:
    uint64_t state_;
};

// Stateless hash of integer coordinates to [0, 1), for lattice noise.
inline double HashUnit(int x, int y, uint32_t seed)
{
    uint64_t h = uint64_t(uint32_t(x)) * 0x8da6b343ull ^ uint64_t(uint32_t(y)) * 0xd8163841ull ^
                 uint64_t(seed) * 0xcb1ab31full;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return double(h >> 11) * (1.0 / 9007199254740992.0);
}

}  // namespace assetgen
