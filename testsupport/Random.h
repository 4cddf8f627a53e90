// Test and benchmark support: splitmix64, a small, fast generator that gives
// the same numbers on every platform, so fixtures are the same everywhere.
#pragma once

#include <cstdint>

namespace fixtures {

class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0..n-1.
    int below(int n) { return int(next() % uint64_t(n)); }
    // [0, 1), from the top 53 bits.
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    uint64_t state_;
};

}  // namespace fixtures
