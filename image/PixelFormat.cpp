#include "Image.h"

namespace {

struct FormatTraits {
    int channels;
    int bytesPerPixel;  // per 4x4 block when compressed
    bool compressed;
};

// Indexed by PixelFormat id.
constexpr FormatTraits kFormats[] = {
    {0, 0, false},   // FORMAT_NONE
    {1, 1, false},   // FORMAT_I8
    {3, 3, false},   // FORMAT_RGB8
    {4, 4, false},   // FORMAT_RGBA8
    {1, 2, false},   // FORMAT_I16
    {2, 4, false},   // FORMAT_IA16
    {3, 6, false},   // FORMAT_RGB16
    {4, 8, false},   // FORMAT_RGBA16
    {1, 2, false},   // FORMAT_I16F
    {2, 4, false},   // FORMAT_IA16F
    {3, 6, false},   // FORMAT_RGB16F
    {4, 8, false},   // FORMAT_RGBA16F
    {1, 4, false},   // FORMAT_I32F
    {2, 8, false},   // FORMAT_IA32F
    {3, 12, false},  // FORMAT_RGB32F
    {4, 16, false},  // FORMAT_RGBA32F
    {3, 2, false},   // FORMAT_RGB565
    {3, 8, true},    // FORMAT_DXT1
    {4, 16, true},   // FORMAT_DXT3
    {4, 16, true},   // FORMAT_DXT5
    {2, 16, true},   // FORMAT_ATI2
    {1, 2, false},   // FORMAT_RESERVED21
    {1, 3, false},   // FORMAT_RESERVED22
};

constexpr int kFormatCount = int(sizeof(kFormats) / sizeof(kFormats[0]));
static_assert(kFormatCount == FORMAT_RESERVED22 + 1, "one row for every format id");

const FormatTraits& traits(PixelFormat format)
{
    static constexpr FormatTraits unknown = {0, 0, false};
    return format >= 0 && format < kFormatCount ? kFormats[format] : unknown;
}

}  // namespace

int getChannels(PixelFormat format) { return traits(format).channels; }

int getBytesPerPixel(PixelFormat format) { return traits(format).bytesPerPixel; }

bool isCompressed(PixelFormat format) { return traits(format).compressed; }

int nearestPowerOfTwo(int n)
{
    if (n <= 1) return 1;
    int e = 30;
    while (!(n & (1 << e))) --e;
    // Half-way and above goes up; 2^30 is the largest power an int can hold.
    const bool upperHalf = e > 0 && e < 30 && (n & (1 << (e - 1)));
    return upperHalf ? 1 << (e + 1) : 1 << e;
}
