#include "testsupport/ExhaustiveAlphaSearch.h"

#include <cstddef>
#include <vector>

namespace exhaustive {
namespace {

constexpr int EIGHT_LEVEL_STEPS = 7, SIX_LEVEL_STEPS = 5;

// For each range r = hi - lo and offset x = v - lo, the least scaled error of
// one texel over the interpolated levels lo + j * r / steps, j = 0..steps.
class LevelErrorTable {
public:
    explicit LevelErrorTable(int steps) : table_(size_t(256) * OFFSETS)
    {
        const int64_t weight = int64_t(ERROR_SCALE) / (steps * steps);
        for (int r = 0; r < 256; ++r) {
            for (int x = -255; x <= 255; ++x) {
                int64_t best = INT64_MAX;
                for (int j = 0; j <= steps; ++j) {
                    const int64_t e = int64_t(steps) * x - int64_t(j) * r;
                    if (e * e < best) best = e * e;
                }
                table_[size_t(r) * OFFSETS + size_t(x + 255)] = uint32_t(best * weight);
            }
        }
    }
    // Entries for offsets -255..255 of range r, indexed by the offset.
    const uint32_t* row(int r) const { return &table_[size_t(r) * OFFSETS + 255]; }

private:
    static constexpr size_t OFFSETS = 511;
    std::vector<uint32_t> table_;
};

const LevelErrorTable& eightLevelTable()
{
    static const LevelErrorTable table(EIGHT_LEVEL_STEPS);
    return table;
}

const LevelErrorTable& sixLevelTable()
{
    static const LevelErrorTable table(SIX_LEVEL_STEPS);
    return table;
}

}  // namespace

Optimum search(const uint8_t values[16])
{
    // Distinct values with their counts keep flat and two-valued blocks cheap.
    int distinct[16], counts[16], n = 0;
    for (int i = 0; i < 16; ++i) {
        int k = 0;
        while (k < n && distinct[k] != values[i]) ++k;
        if (k == n) distinct[n] = values[i], counts[n++] = 0;
        ++counts[k];
    }
    uint32_t extreme[16];  // error to the nearer of the 0 and 255 levels
    for (int k = 0; k < n; ++k) {
        const uint32_t d = uint32_t(distinct[k] < 255 - distinct[k] ? distinct[k] : 255 - distinct[k]);
        extreme[k] = d * d * uint32_t(ERROR_SCALE);
    }

    Optimum best;
    best.scaledError = UINT64_MAX;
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
            if (r > 0 && e8 < best.scaledError) best = {e8, true, lo, lo + r};
            if (e6 < best.scaledError) best = {e6, false, lo, lo + r};
        }
    }
    return best;
}

}  // namespace exhaustive
