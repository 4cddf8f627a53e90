#include "image/Geometry.h"

#include <climits>

namespace {

// An int side is 1 after 31 halvings, and shifting by more is undefined.
constexpr int DEEPEST_SHIFT = 31;

int clampLevel(int level) { return level < 0 ? 0 : (level > DEEPEST_SHIFT ? DEEPEST_SHIFT : level); }

// The level walk: `count` levels from one of levelWidth x levelHeight,
// ending after the first 1x1 level. Counts pixels, or 4x4 blocks when
// `blocks` is set. 64-bit so that no real side can overflow it.
int64_t walkLevels(int levelWidth, int levelHeight, int count, bool blocks)
{
    if (levelWidth <= 0 || levelHeight <= 0) return 0;
    int64_t w = int64_t(levelWidth) * 2;
    int64_t h = int64_t(levelHeight) * 2;
    int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        if (w == 1 && h == 1) break;
        if (w > 1) w /= 2;
        if (h > 1) h /= 2;
        total += blocks ? int64_t(blocksAcross(int(w))) * blocksAcross(int(h)) : w * h;
    }
    return total;
}

}  // namespace

int levelSide(int side, int level)
{
    const int shifted = side >> clampLevel(level);
    return shifted == 0 ? 1 : shifted;
}

int mipLevelCount(int width, int height)
{
    int larger = width > height ? width : height;
    int count = 0;
    while (larger > 0) {
        larger >>= 1;
        ++count;
    }
    return count;
}

int blocksAcross(int side) { return int((int64_t(side) + BLOCK_SIDE - 1) / BLOCK_SIDE); }

int mipMappedSize(int width, int height, PixelFormat format, int firstLevel, int count)
{
    const int64_t units =
        walkLevels(levelSide(width, firstLevel), levelSide(height, firstLevel), count, isCompressed(format));
    if (units > INT_MAX) return -1;
    const int64_t bytes = units * getBytesPerPixel(format);
    return bytes > INT_MAX ? -1 : int(bytes);
}

int mipPixelCount(int width, int height, int firstLevel, int count)
{
    const int64_t total = walkLevels(levelSide(width, firstLevel), levelSide(height, firstLevel), count, false);
    return total > INT_MAX ? -1 : int(total);
}

int nearestPowerOfTwo(int n)
{
    if (n <= 1) return 1;
    int e = 30;
    while (!(n & (1 << e))) --e;
    // Half-way and above goes up; 2^30 is the largest power an int can hold.
    const bool upperHalf = e > 0 && e < 30 && (n & (1 << (e - 1)));
    return upperHalf ? 1 << (e + 1) : 1 << e;
}
