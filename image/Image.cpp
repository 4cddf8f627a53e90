#include "Image.h"

#include <climits>
#include <cstdlib>

namespace {

// The level walk: levels firstLevel, firstLevel + 1, ... up to `count` of
// them, ending after the first 1x1 level. Counts pixels, or 4x4 blocks when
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
        total += blocks ? ((w + 3) / 4) * ((h + 3) / 4) : w * h;
    }
    return total;
}

int clampLevel(int level) { return level < 0 ? 0 : (level > 31 ? 31 : level); }

}  // namespace

Image::~Image()
{
    if (ownsPixels) std::free(pixels);
}

void Image::clear()
{
    if (ownsPixels) std::free(pixels);
    pixels = nullptr;
    ownsPixels = true;
    width = 0;
    height = 0;
    levelCount = 0;
    format = FORMAT_NONE;
}

void Image::adoptPixels(unsigned char* buffer, int newWidth, int newHeight, PixelFormat newFormat,
                        bool owns, bool computeLevelCount)
{
    clear();
    pixels = buffer;
    width = newWidth;
    height = newHeight;
    format = newFormat;
    ownsPixels = owns;
    levelCount = computeLevelCount ? getMipLevelCount() : 1;
}

int Image::getWidth(int level) const
{
    const int w = width >> clampLevel(level);
    return w == 0 ? 1 : w;
}

int Image::getHeight(int level) const
{
    const int h = height >> clampLevel(level);
    return h == 0 ? 1 : h;
}

int Image::getMipLevelCount() const
{
    int larger = width > height ? width : height;
    int count = 0;
    while (larger > 0) {
        larger >>= 1;
        ++count;
    }
    return count;
}

int Image::getMipMappedSize(int firstLevel, int count, PixelFormat sizeFormat) const
{
    if (sizeFormat == FORMAT_NONE) sizeFormat = format;
    const int64_t units =
        walkLevels(getWidth(firstLevel), getHeight(firstLevel), count, isCompressed(sizeFormat));
    if (units > INT_MAX) return -1;
    const int64_t bytes = units * getBytesPerPixel(sizeFormat);
    return bytes > INT_MAX ? -1 : int(bytes);
}

int Image::getPixelCount(int firstLevel, int count) const
{
    const int64_t total = walkLevels(getWidth(firstLevel), getHeight(firstLevel), count, false);
    return total > INT_MAX ? -1 : int(total);
}

unsigned char* Image::getPixels(int level) const
{
    if (level < 0 || level >= levelCount) return nullptr;
    return pixels + getMipMappedSize(0, level);
}

bool Image::allocatePixels(bool wantLevels)
{
    if (width <= 0 || height <= 0) return false;
    const int size = getMipMappedSize(0, wantLevels ? ALL_LEVELS : 1);
    if (size <= 0) return false;
    // Zeroed, so levels that nothing fills are still deterministic.
    auto* buffer = static_cast<unsigned char*>(std::calloc(size_t(size), 1));
    if (!buffer) return false;
    if (ownsPixels) std::free(pixels);
    pixels = buffer;
    ownsPixels = true;
    return true;
}
