/*
 * Keeps the record's pixel buffer and answers size questions about its levels. Adopting,
 * allocating and clearing all swap the buffer through replacePixels, which heeds ownsPixels. Sizes
 * come from the mip-chain functions, fed with the record's sides and format, so a reader sets
 * those before calling allocatePixels.
 */
#include "image/Image.h"

#include <cstdlib>

#include "system/HugePages.h"

Image::~Image()
{
    if (ownsPixels) std::free(pixels);
}

void Image::replacePixels(unsigned char* buffer, Ownership ownership)
{
    // An owned buffer must come from the C heap, and `buffer` must not be the owned one already
    // held, as that is freed first.
    if (ownsPixels) std::free(pixels);
    pixels = buffer;
    ownsPixels = ownership == OWNS_PIXELS;
}

void Image::clear()
{
    replacePixels(nullptr);
    width = 0;
    height = 0;
    levelCount = 0;
    format = FORMAT_NONE;
}

void Image::adoptPixels(unsigned char* buffer, int newWidth, int newHeight, PixelFormat newFormat, Ownership ownership,
                        Levels levels)
{
    replacePixels(buffer, ownership);
    width = newWidth;
    height = newHeight;
    format = newFormat;
    // Comes after the sides are set, since the count is taken from them: 8x2 gives 4 levels.
    levelCount = levels == WITH_MIP_LEVELS ? getMipLevelCount() : 1;
}

int Image::getWidth(int level) const { return levelSide(width, level); }

int Image::getHeight(int level) const { return levelSide(height, level); }

int Image::getMipLevelCount() const { return mipLevelCount(width, height); }

int Image::getMipMappedSize(int firstLevel, int count, PixelFormat sizeFormat) const
{
    return mipMappedSize(width, height, sizeFormat == FORMAT_NONE ? format : sizeFormat, firstLevel, count);
}

int Image::getPixelCount(int firstLevel, int count) const { return mipPixelCount(width, height, firstLevel, count); }

unsigned char* Image::getPixels(int level) const
{
    if (level < 0 || level >= levelCount) return nullptr;
    // A level starts where the levels before it end: level 1 of a 4x4 RGBA8 picture is 64 bytes
    // in.
    return pixels + getMipMappedSize(0, level);
}

bool Image::allocatePixels(Levels levels)
{
    // Checked here because levelSide turns a side of 0 into 1, which would give an empty picture a
    // size.
    if (width <= 0 || height <= 0) return false;
    const int size = getMipMappedSize(0, levels == WITH_MIP_LEVELS ? ALL_LEVELS : 1);
    if (size <= 0) return false;
    // Zeroed, so levels that nothing fills are still deterministic.
    auto* buffer = static_cast<unsigned char*>(allocateLargeZeroed(size_t(size)));
    if (!buffer) return false;
    // levelCount is not touched; setting it is left to the caller.
    replacePixels(buffer);
    return true;
}
