// Test and benchmark support: the exhaustive search over every endpoint pair
// of both modes of an interpolated-alpha block, each texel taking its nearest
// level. Errors are sums of squared differences to the exact real-valued
// levels, scaled by 1225 (= 49 * 25) so that both modes count in integers.
#pragma once

#include <cstdint>
#include <vector>

namespace exhaustive {

struct Optimum {
    uint64_t error1225 = 0; // squared error * 1225
    bool eightLevels = true;
    int lo = 0, hi = 0;     // the lower and upper interpolated end values
    double mse() const { return double(error1225) / 1225.0 / 16.0; }
};

// For each range r = hi - lo and offset x = v - lo, the least scaled error of
// one texel over the interpolated levels lo + j * r / steps, j = 0..steps.
class LevelErrorTable {
public:
    LevelErrorTable(int steps, int weight) : table(size_t(256) * 511)
    {
        for (int r = 0; r < 256; ++r) {
            for (int x = -255; x <= 255; ++x) {
                int64_t best = INT64_MAX;
                for (int j = 0; j <= steps; ++j) {
                    const int64_t e = int64_t(steps) * x - int64_t(j) * r;
                    if (e * e < best) best = e * e;
                }
                table[size_t(r) * 511 + size_t(x + 255)] = uint32_t(best * weight);
            }
        }
    }
    const uint32_t* row(int r) const { return &table[size_t(r) * 511 + 255]; }

private:
    std::vector<uint32_t> table;
};

inline const LevelErrorTable& eightLevelTable()
{
    static const LevelErrorTable table(7, 25);
    return table;
}

inline const LevelErrorTable& sixLevelTable()
{
    static const LevelErrorTable table(5, 49);
    return table;
}

inline Optimum search(const uint8_t values[16])
{
    // Distinct values with their counts keep flat and two-valued blocks cheap.
    int distinct[16], counts[16], n = 0;
    for (int i = 0; i < 16; ++i) {
        int k = 0;
        while (k < n && distinct[k] != values[i]) ++k;
        if (k == n) distinct[n] = values[i], counts[n++] = 0;
        ++counts[k];
    }
    uint32_t extreme[16]; // error to the nearer of the 0 and 255 levels
    for (int k = 0; k < n; ++k) {
        const uint32_t d = uint32_t(distinct[k] < 255 - distinct[k] ? distinct[k] : 255 - distinct[k]);
        extreme[k] = d * d * 1225;
    }

    Optimum best;
    best.error1225 = UINT64_MAX;
    for (int r = 0; r < 256; ++r) {
        const uint32_t* eight = eightLevelTable().row(r);
        const uint32_t* six = sixLevelTable().row(r);
        for (int lo = 0; lo + r < 256; ++lo) {
            uint64_t e8 = 0, e6 = 0;
            for (int k = 0; k < n; ++k) {
                const int x = distinct[k] - lo;
                e8 += uint64_t(eight[x]) * counts[k];
                const uint32_t inner = six[x];
                e6 += uint64_t(inner < extreme[k] ? inner : extreme[k]) * counts[k];
            }
            if (r > 0 && e8 < best.error1225) best = {e8, true, lo, lo + r};
            if (e6 < best.error1225) best = {e6, false, lo, lo + r};
        }
    }
    return best;
}

} // namespace exhaustive
