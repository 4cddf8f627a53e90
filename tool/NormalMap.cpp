// Greyscale reduction and the Sobel normal-map derivation, in integers but
// for the reciprocal square root.
#include "NormalMap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Image.h"

double fastInvSqrt(float x)
{
    int32_t i;
    std::memcpy(&i, &x, sizeof i);
    const int32_t guessBits = 0x5F3759DF - (i >> 1);
    float y0;
    std::memcpy(&y0, &guessBits, sizeof y0);
    const double h = 0.5 * double(x);
    double t = double(y0) * double(y0);
    t = t * h;
    t = 1.5 - t;
    return t * double(y0);
}

bool Image::toGrayScale(bool useRGB, bool shrink)
{
    // Only whole-byte channels are read; 16-bit and wider layouts are refused.
    const int channels = getChannels(format);
    if (format > FORMAT_RGBA8 || channels < 3 || !pixels) return false;

    const int count = getPixelCount(0, levelCount);
    if (count <= 0) return false;
    const int red = useRGB ? 0 : 2, blue = useRGB ? 2 : 0;
    const unsigned char* source = pixels;
    for (int j = 0; j < count; ++j, source += channels)
        pixels[j] = (unsigned char)((77 * source[red] + 151 * source[1] + 28 * source[blue] + 128) >> 8);
    format = FORMAT_I8;

    if (shrink && ownsPixels) {
        // Shrinking cannot move the data; if realloc declines, the larger block serves.
        if (auto* smaller = static_cast<unsigned char*>(std::realloc(pixels, size_t(count)))) pixels = smaller;
    }
    return true;
}

namespace {

// One level: w x h heights in, w x h normal pixels out.
void deriveLevel(const unsigned char* heights, int w, int h, unsigned char* out, int stride, int xByte,
                 int zByte, bool keepHeight)
{
    for (int y = 0; y < h; ++y) {
        const unsigned char* P = heights + size_t(y == 0 ? h - 1 : y - 1) * w;
        const unsigned char* C = heights + size_t(y) * w;
        const unsigned char* N = heights + size_t(y == h - 1 ? 0 : y + 1) * w;
        for (int x = 0; x < w; ++x) {
            const int l = x == 0 ? w - 1 : x - 1;
            const int r = x == w - 1 ? 0 : x + 1;
            const int dx = (P[l] + 2 * C[l] + N[l]) - (P[r] + 2 * C[r] + N[r]);
            const int dy = (P[l] + 2 * P[x] + P[r]) - (N[l] + 2 * N[x] + N[r]);
            const int s = dx * dx + dy * dy + 65536;
            const int k = int(fastInvSqrt(float(s)) * 1044480.0);
            out[xByte] = (unsigned char)((k * dx + 0xFF000) >> 13);
            out[1] = (unsigned char)((k * dy + 0xFF000) >> 13);
            out[zByte] = (unsigned char)((k + 4080) >> 5);
            if (keepHeight) out[3] = C[x];
            out += stride;
        }
    }
}

}  // namespace

bool Image::toNormalMap(bool useRGB, bool keepHeight)
{
    if (format != FORMAT_I8 || !pixels || width < 1 || height < 1 || levelCount < 1) return false;

    const PixelFormat normalFormat = keepHeight ? FORMAT_RGBA8 : FORMAT_RGB8;
    const int size = getMipMappedSize(0, levelCount, normalFormat);
    if (size <= 0) return false;
    auto* normals = static_cast<unsigned char*>(std::malloc(size_t(size)));
    if (!normals) return false;

    const int stride = getBytesPerPixel(normalFormat);
    const int xByte = useRGB ? 0 : 2, zByte = useRGB ? 2 : 0;
    const unsigned char* heights = pixels;
    unsigned char* out = normals;
    for (int level = 0; level < levelCount; ++level) {
        const int w = getWidth(level), h = getHeight(level);
        deriveLevel(heights, w, h, out, stride, xByte, zByte, keepHeight);
        heights += size_t(w) * h;
        out += size_t(w) * h * stride;
    }

    if (ownsPixels) std::free(pixels);
    pixels = normals;
    ownsPixels = true;
    format = normalFormat;
    return true;
}
