#include "image/Image.h"

#include <cstdlib>

#include "system/HugePages.h"

Image::~Image()
{
    if (ownsPixels) std::free(pixels);
}

void Image::replacePixels(unsigned char* buffer, bool owns)
{
    if (ownsPixels) std::free(pixels);
    pixels = buffer;
    ownsPixels = owns;
}

void Image::clear()
{
    replacePixels(nullptr);
    width = 0;
    height = 0;
    levelCount = 0;
    format = FORMAT_NONE;
}

void Image::adoptPixels(unsigned char* buffer, int newWidth, int newHeight, PixelFormat newFormat,
                        bool owns, bool computeLevelCount)
{
    replacePixels(buffer, owns);
    width = newWidth;
    height = newHeight;
    format = newFormat;
    levelCount = computeLevelCount ? getMipLevelCount() : 1;
}

int Image::getWidth(int level) const { return levelSide(width, level); }

int Image::getHeight(int level) const { return levelSide(height, level); }

int Image::getMipLevelCount() const { return mipLevelCount(width, height); }

int Image::getMipMappedSize(int firstLevel, int count, PixelFormat sizeFormat) const
{
    return mipMappedSize(width, height, sizeFormat == FORMAT_NONE ? format : sizeFormat, firstLevel, count);
}

int Image::getPixelCount(int firstLevel, int count) const
{
    return mipPixelCount(width, height, firstLevel, count);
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
    auto* buffer = static_cast<unsigned char*>(allocateLargeZeroed(size_t(size)));
    if (!buffer) return false;
    replacePixels(buffer);
    return true;
}
