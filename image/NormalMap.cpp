// The Sobel normal-map derivation from 8- or 16-bit heights, in integers
// but for the reciprocal square root.
#include "NormalMap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "Image.h"
#include "SampleDepth.h"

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

namespace {

// The normal of a pixel is (dx, dy, FLAT_Z) normalised. Sobel weights of 1,
// 2, 1 over two pixels' distance make dx eight times the height slope, so
// a slope of 32 steps a pixel leans the normal by 45 degrees.
constexpr int FLAT_Z = 256;

// A component c in -1..1 goes out as the byte (c + 1) * 127.5, rounded
// down. k = HALF_RANGE / |normal| carries 13 fractional bits, so the byte of
// a component d (dx, dy or FLAT_Z) is (k * d + HALF_RANGE) >> 13. Flat
// ground gives X and Y 127.
constexpr int FRACTION_BITS = 13;
constexpr int HALF_RANGE = 0xFF000;
static_assert(HALF_RANGE == 255 << (FRACTION_BITS - 1), "127.5 with 13 fractional bits");

// 16-bit heights follow the same rule on v / 257, the scale that maps
// 65535 to 255: a sample 257 * b gives the bytes of the 8-bit height b, and
// a gentle slope keeps the fractions that 8 bits would round away.
constexpr int64_t WIDE_SCALE = 257;

// The normal bytes of one pixel from its Sobel sums. Eight-bit heights keep
// the rule in integers; wide ones divide the sums by WIDE_SCALE exactly:
// the squares in real numbers (exact for every sum a 16-bit map can give),
// the bytes as (k * d + 257 * HALF_RANGE) / (257 << 13), never negative.
struct EightBitRule {
    static void write(int dx, int dy, unsigned char* out, int xByte, int zByte)
    {
        const int s = dx * dx + dy * dy + FLAT_Z * FLAT_Z;
        // The approximate root is part of the output: flat ground gets
        // k = 4073 rather than 4080, so Z is 254.
        const int k = int(fastInvSqrt(float(s)) * HALF_RANGE);
        out[xByte] = (unsigned char)((k * dx + HALF_RANGE) >> FRACTION_BITS);
        out[1] = (unsigned char)((k * dy + HALF_RANGE) >> FRACTION_BITS);
        out[zByte] = (unsigned char)((k * FLAT_Z + HALF_RANGE) >> FRACTION_BITS);
    }
    static unsigned char heightByte(unsigned sample) { return (unsigned char)sample; }
};

struct SixteenBitRule {
    static void write(int dx, int dy, unsigned char* out, int xByte, int zByte)
    {
        const double squares = (double(dx) * dx + double(dy) * dy) / double(WIDE_SCALE * WIDE_SCALE);
        const int k = int(fastInvSqrt(float(squares + FLAT_Z * FLAT_Z)) * HALF_RANGE);
        out[xByte] = component(k, dx);
        out[1] = component(k, dy);
        out[zByte] = (unsigned char)((k * FLAT_Z + HALF_RANGE) >> FRACTION_BITS);
    }
    static unsigned char component(int k, int d)
    {
        return (unsigned char)((int64_t(k) * d + WIDE_SCALE * HALF_RANGE) / (WIDE_SCALE << FRACTION_BITS));
    }
    // The kept height channel is 8 bits, as toGrayScale makes them.
    static unsigned char heightByte(unsigned sample) { return eightBitsOfSixteen(sample); }
};

// One level: w x h heights in, w x h normal pixels out. Neighbours wrap
// around the edges, so a tiling height map gives a tiling normal map.
template <typename Rule, typename Sample>
void deriveLevel(const Sample* heights, int w, int h, unsigned char* out, int stride, int xByte, int zByte,
                 bool keepHeight)
{
    for (int y = 0; y < h; ++y) {
        const Sample* P = heights + size_t(y == 0 ? h - 1 : y - 1) * w;
        const Sample* C = heights + size_t(y) * w;
        const Sample* N = heights + size_t(y == h - 1 ? 0 : y + 1) * w;
        for (int x = 0; x < w; ++x) {
            const int l = x == 0 ? w - 1 : x - 1;
            const int r = x == w - 1 ? 0 : x + 1;
            // Left minus right, previous row minus next: the normal leans away
            // from higher ground; X grows toward the last column, Y toward the last row.
            const int dx = (P[l] + 2 * C[l] + N[l]) - (P[r] + 2 * C[r] + N[r]);
            const int dy = (P[l] + 2 * P[x] + P[r]) - (N[l] + 2 * N[x] + N[r]);
            Rule::write(dx, dy, out, xByte, zByte);
            if (keepHeight) out[3] = Rule::heightByte(C[x]);
            out += stride;
        }
    }
}

}  // namespace

bool Image::toNormalMap(bool useRGB, bool keepHeight)
{
    const bool wide = format == FORMAT_I16;
    if ((format != FORMAT_I8 && !wide) || !pixels || width < 1 || height < 1 || levelCount < 1) return false;

    const PixelFormat normalFormat = keepHeight ? FORMAT_RGBA8 : FORMAT_RGB8;
    const int size = getMipMappedSize(0, levelCount, normalFormat);
    if (size <= 0) return false;
    auto* normals = static_cast<unsigned char*>(std::malloc(size_t(size)));
    if (!normals) return false;

    const int stride = getBytesPerPixel(normalFormat);
    const int xByte = useRGB ? 0 : 2, zByte = useRGB ? 2 : 0;
    const unsigned char* heights = pixels;
    unsigned char* out = normals;
    std::vector<uint16_t> samples;  // a wide level's little-endian bytes as numbers
    for (int level = 0; level < levelCount; ++level) {
        const int w = getWidth(level), h = getHeight(level);
        const size_t count = size_t(w) * h;
        if (wide) {
            samples.resize(count);
            for (size_t i = 0; i < count; ++i) samples[i] = u16le(heights + 2 * i);
            deriveLevel<SixteenBitRule>(samples.data(), w, h, out, stride, xByte, zByte, keepHeight);
            heights += 2 * count;
        } else {
            deriveLevel<EightBitRule>(heights, w, h, out, stride, xByte, zByte, keepHeight);
            heights += count;
        }
        out += count * stride;
    }

    replacePixels(normals);
    format = normalFormat;
    return true;
}
