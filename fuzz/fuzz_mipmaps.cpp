// Resampling and mip chains on small images of every layout: the first bytes
// pick the format, the sides, the new sides and the filter; the rest are the
// pixels. Each operation takes exactly the formats it serves, stays within
// the buffer, and a box-filtered level of 8- or 16-bit samples never leaves
// the range of level 0.
#include <algorithm>
#include <cstdint>

#include "image/Image.h"
#include "testsupport/ImageFromBytes.h"

namespace {

const PixelFormat FUZZED_FORMATS[] = {FORMAT_NONE,   FORMAT_I8,     FORMAT_RGB8,   FORMAT_RGBA8,
                                      FORMAT_I16,    FORMAT_RGBA16, FORMAT_I16F,   FORMAT_RGBA16F,
                                      FORMAT_I32F,   FORMAT_IA32F,  FORMAT_RGB32F, FORMAT_RGBA32F,
                                      FORMAT_RGB565, FORMAT_DXT1,   FORMAT_DXT5,   FORMAT_RESERVED22};

bool eightBit(PixelFormat f) { return f == FORMAT_I8 || f == FORMAT_RGB8 || f == FORMAT_RGBA8; }

bool hasMipPath(PixelFormat f)
{
    return eightBit(f) || f == FORMAT_I16 || f == FORMAT_RGB565 || (f >= FORMAT_I32F && f <= FORMAT_RGBA32F);
}

// The smallest and largest 16-bit sample of `count` samples.
void range16(const unsigned char* pixels, int count, unsigned& low, unsigned& high)
{
    low = 65535, high = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned v = unsigned(pixels[2 * i] | pixels[2 * i + 1] << 8);
        low = std::min(low, v), high = std::max(high, v);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6) return 0;
    const PixelFormat format = FUZZED_FORMATS[data[0] % (sizeof FUZZED_FORMATS / sizeof FUZZED_FORMATS[0])];
    const int width = 1 + data[1] % 40, height = 1 + data[2] % 40;
    const int newWidth = 1 + data[3] % 70, newHeight = 1 + data[4] % 70;
    const int filter = data[5] % 4;  // 3 is no filter at all
    data += 6, size -= 6;

    // Level 0 alone, so that growing the buffer for the chain is exercised.
    Image image;
    if (!imageFromBytes(image, width, height, format, data, size, LEVEL_ZERO_ONLY)) return 0;

    if (image.resize(newWidth, newHeight, filter) != (eightBit(format) && filter < 3)) __builtin_trap();
    if (image.levelCount != 1) __builtin_trap();

    const int levelZero = image.getMipMappedSize(0, 1);
    unsigned char low = 255, high = 0;
    for (int i = 0; i < levelZero; ++i) low = std::min(low, image.pixels[i]), high = std::max(high, image.pixels[i]);
    unsigned low16 = 0, high16 = 0;
    if (format == FORMAT_I16) range16(image.pixels, levelZero / 2, low16, high16);

    if (image.createMipMaps() != hasMipPath(format)) __builtin_trap();
    if (!hasMipPath(format)) return 0;
    if (image.levelCount != image.getMipLevelCount()) __builtin_trap();
    const int chain = image.getMipMappedSize(0, image.levelCount);
    for (int i = levelZero; i < chain; ++i)
        if (eightBit(format) && (image.pixels[i] < low || image.pixels[i] > high)) __builtin_trap();
    if (format == FORMAT_I16) {
        unsigned levelsLow, levelsHigh;
        range16(image.pixels + levelZero, (chain - levelZero) / 2, levelsLow, levelsHigh);
        if (chain > levelZero && (levelsLow < low16 || levelsHigh > high16)) __builtin_trap();
    }

    // A chain that is already there is rebuilt in place.
    if (!image.createMipMaps() || image.getMipMappedSize(0, image.levelCount) != chain) __builtin_trap();
    return 0;
}
