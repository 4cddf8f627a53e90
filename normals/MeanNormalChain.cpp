#include "normals/MeanNormalChain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "image/BoxFilter.h"
#include "normals/NormalMap.h"
#include "system/HugePages.h"
#include "system/WorkInParts.h"

namespace {

constexpr int COMPONENTS = 3;  // X, Y, Z

// Level-1 rows made at a time from the level-0 rows they cover.
constexpr int BAND_ROWS = 16;

int nextSide(int side) { return side > 1 ? side / 2 : 1; }

// The level-0 rows behind level-1 rows [first, end) of a level 0 of h rows:
// pairs, the last of an odd side also the row after, and a side of 1 its one row.
int firstSourceRow(int first) { return 2 * first; }
int endSourceRow(int end, int h) { return end == nextSide(h) ? h : 2 * end; }

// Level 0's byte rule: c in -1..1 to floor((c + 1) * 127.5), within 0..255.
unsigned char componentByte(double c)
{
    const double byte = std::floor((c + 1.0) * 127.5);
    return (unsigned char)std::min(std::max(byte, 0.0), 255.0);
}

float* allocateMeans(int w, int h)
{
    return static_cast<float*>(allocateLarge(size_t(w) * size_t(h) * COMPONENTS * sizeof(float)));
}

}  // namespace

void MeanNormalChain::Free::operator()(float* means) const { std::free(means); }

bool MeanNormalChain::start(const Image& heights, const NormalMapSettings& settings)
{
    const int w = heights.width, h = heights.height;
    if (w < 1 || h < 1) return false;
    if (w == 1 && h == 1) return true;  // no level below
    const int levelW = nextSide(w), levelH = nextSide(h);
    std::unique_ptr<float[], Free> means(allocateMeans(levelW, levelH));
    if (!means) return false;

    // Bands of level-1 rows side by side on the cores; each band's level-0
    // normals live only as long as the band, so level 0 is never held in
    // full precision whole.
    const int bands = (levelH + BAND_ROWS - 1) / BAND_ROWS;
    const int cores = settings.threads > 0 ? settings.threads : int(std::thread::hardware_concurrency());
    const int workers = std::max(1, std::min(cores, bands));
    bool failed[256] = {};
    const int parts = std::min(workers, 256);
    runInParts(parts, [&](int part) {
        // Three source rows a level-1 row at most (an odd last row), two otherwise.
        const size_t rowFloats = size_t(w) * COMPONENTS;
        std::unique_ptr<float[], Free> unit(
            static_cast<float*>(allocateLarge(rowFloats * sizeof(float) * (2 * BAND_ROWS + 1))));
        if (!unit) {
            failed[part] = true;
            return;
        }
        for (int band = part; band < bands; band += parts) {
            const int first = band * BAND_ROWS, end = std::min(first + BAND_ROWS, levelH);
            const int sourceFirst = firstSourceRow(first), sourceEnd = endSourceRow(end, h);
            if (!deriveUnitNormalRows(heights, settings, sourceFirst, sourceEnd, unit.get())) {
                failed[part] = true;
                return;
            }
            boxFilterFloat(means.get() + size_t(first) * levelW * COMPONENTS, unit.get(), w, sourceEnd - sourceFirst,
                           COMPONENTS);
        }
    });
    if (std::any_of(failed, failed + parts, [](bool f) { return f; })) return false;
    means_ = std::move(means);
    width_ = levelW;
    height_ = levelH;
    given_ = false;
    return true;
}

bool MeanNormalChain::nextLevel(int width, int height, unsigned char* x, unsigned char* y)
{
    if (!means_) return false;
    if (given_) {
        if (width_ == 1 && height_ == 1) return false;
        const int nextW = nextSide(width_), nextH = nextSide(height_);
        if (width != nextW || height != nextH) return false;
        // The mean of means is the mean over the whole footprint: the box
        // weights add up to one at every level, so nothing is renormalised
        // before the last step.
        std::unique_ptr<float[], Free> next(allocateMeans(nextW, nextH));
        if (!next) return false;
        boxFilterFloat(next.get(), means_.get(), width_, height_, COMPONENTS);
        means_ = std::move(next);
        width_ = nextW;
        height_ = nextH;
    } else if (width != width_ || height != height_) {
        return false;
    }
    const size_t count = size_t(width_) * height_;
    const float* mean = means_.get();
    for (size_t i = 0; i < count; ++i, mean += COMPONENTS) {
        const double length =
            std::sqrt(double(mean[0]) * mean[0] + double(mean[1]) * mean[1] + double(mean[2]) * mean[2]);
        // Every level-0 normal leans less than 90 degrees, so the mean is never zero.
        x[i] = componentByte(length > 0 ? mean[0] / length : 0.0);
        y[i] = componentByte(length > 0 ? mean[1] / length : 0.0);
    }
    given_ = true;
    return true;
}
