// Greyscale reduction of every format a reader makes (blocks are decoded
// first) and the Sobel normal-map derivation, in integers but for the
// reciprocal square root.
#include "NormalMap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Image.h"
#include "formats/BlockDecoding.h"

// The guess is below or above the root by a few percent; the Newton step then leaves a result at
// most about 0.2% low and not high, which deriveLevel relies on. For x = 65536 it gives about
// 0.0038996, where the exact value is 0.00390625.
double fastInvSqrt(float x)
{
    int32_t i;
    std::memcpy(&i, &x, sizeof i);
    // Shifting the float's bits right halves its exponent and the subtraction negates it, which is
    // roughly what an inverse square root does.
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

// The greyscale rule: weights that add up to 256, so white stays 255.
inline unsigned char greyOf(int red, int green, int blue)
{
    // Adding 128 rounds to nearest: pure red gives 19763 >> 8 = 77, where truncation would give
    // 76.
    return (unsigned char)((77 * red + 151 * green + 28 * blue + 128) >> 8);
}

// 16-bit grey to 8 bits, rounded: v * 255 / 65535.
inline unsigned char eightBitsOf(unsigned sample) { return (unsigned char)((sample * 255 + 32767) / 65535); }

// 5-6-5 channels to 8 bits by repeating their top bits.
inline int expand5(int v) { return v << 3 | v >> 2; }
inline int expand6(int v) { return v << 2 | v >> 4; }

// On false `kind` is left unset, so it may be read only after true.
bool blockKindOf(PixelFormat format, BlockKind& kind)
{
    switch (format) {
    case FORMAT_DXT1: kind = BlockKind::BC1; return true;
    case FORMAT_DXT3: kind = BlockKind::BC2; return true;
    case FORMAT_DXT5: kind = BlockKind::BC3; return true;
    case FORMAT_ATI2: kind = BlockKind::BC5Unsigned; return true;
    default: return false;
    }
}

// Blocks decoded level by level, then greyed into a buffer of their own.
unsigned char* greyFromBlocks(const Image& image, BlockKind kind, int pixelCount)
{
    // Allocated with malloc because the image later releases its pixels with std::free.
    auto* grey = static_cast<unsigned char*>(std::malloc(size_t(pixelCount)));
    std::vector<unsigned char> rgba;
    unsigned char* out = grey;
    for (int level = 0; grey && level < image.levelCount; ++level) {
        const int w = image.getWidth(level), h = image.getHeight(level);
        const size_t pixels = size_t(w) * size_t(h);
        // The exception is stopped here because `grey` is a raw pointer that would leak; the
        // caller gets null, as for a failed malloc.
        try {
            rgba.resize(pixels * 4);
        } catch (const std::bad_alloc&) {
            std::free(grey);
            return nullptr;
        }
        decodeBlockLevel(kind, image.getPixels(level), size_t(image.getMipMappedSize(level, 1)), w, h, rgba.data(),
                         rgba.size());
        for (size_t i = 0; i < pixels; ++i) out[i] = greyOf(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]);
        out += pixels;
    }
    return grey;
}

}  // namespace

// Reduces every level to one byte a pixel. False also covers an image that is I8 already, which
// stays as it is.
bool Image::toGrayScale(bool useRGB, bool shrink)
{
    if (!pixels || format == FORMAT_I8) return false;
    const int count = getPixelCount(0, levelCount);
    if (count <= 0) return false;

    BlockKind blocks;
    if (blockKindOf(format, blocks)) {
        unsigned char* grey = greyFromBlocks(*this, blocks, count);
        if (!grey) return false;
        // The old blocks go only once the grey copy is complete, so a failed allocation leaves the
        // image as it was.
        if (ownsPixels) std::free(pixels);
        pixels = grey;
        ownsPixels = true;
        format = FORMAT_I8;
        return true;
    }

    // The rest convert in place: the write position j never passes the read position.
    const unsigned char* source = pixels;
    switch (format) {
    case FORMAT_RGB8:
    case FORMAT_RGBA8: {
        const int channels = getChannels(format);
        // useRGB says whether red is byte 0 or byte 2; green is byte 1 either way.
        const int red = useRGB ? 0 : 2, blue = useRGB ? 2 : 0;
        for (int j = 0; j < count; ++j, source += channels) pixels[j] = greyOf(source[red], source[1], source[blue]);
        break;
    }
    case FORMAT_I16:
        for (int j = 0; j < count; ++j, source += 2) pixels[j] = eightBitsOf(unsigned(source[0] | source[1] << 8));
        break;
    case FORMAT_RGB565:
        for (int j = 0; j < count; ++j, source += 2) {
            // The low byte comes first whatever the host's byte order: bytes 00 F8 make 0xF800,
            // full red, which greys to 77.
            const int word = source[0] | source[1] << 8;
            pixels[j] = greyOf(expand5(word >> 11), expand6((word >> 5) & 0x3f), expand5(word & 0x1f));
        }
        break;
    default: return false;  // floating-point and 16-bit colour layouts
    }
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
        // Rows and columns wrap round, so a tiling height map gives a tiling normal map. In a
        // level one pixel wide or high both neighbours are the pixel itself, and that slope is 0.
        const unsigned char* P = heights + size_t(y == 0 ? h - 1 : y - 1) * w;
        const unsigned char* C = heights + size_t(y) * w;
        const unsigned char* N = heights + size_t(y == h - 1 ? 0 : y + 1) * w;
        for (int x = 0; x < w; ++x) {
            const int l = x == 0 ? w - 1 : x - 1;
            const int r = x == w - 1 ? 0 : x + 1;
            // Sobel differences, left minus right and previous row minus next, each within ±1020.
            // Heights rising to the right make dx negative, so the normal leans left.
            const int dx = (P[l] + 2 * C[l] + N[l]) - (P[r] + 2 * C[r] + N[r]);
            const int dy = (P[l] + 2 * P[x] + P[r]) - (N[l] + 2 * N[x] + N[r]);
            // The normal is (dx, dy, 256) before scaling, and 65536 is 256 squared. The sum stays
            // below 2^24, so the float holds it exactly and it is never 0.
            const int s = dx * dx + dy * dy + 65536;
            // k is 255 * 4096 over the length, so the shifts below map -1..1 to 0..255. Flat
            // ground has s = 65536 and k = 4073, giving 127, 127 and 254. As the root is never too
            // high, k * dx cannot pass ±0xFF000 and the sums stay in byte range.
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

// Needs I8 heights, so toGrayScale has to come first for other formats. Every false return leaves
// the image unchanged.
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
        // Each level is derived from its own heights, not from the larger level's normals, so its
        // edges wrap within that level.
        deriveLevel(heights, w, h, out, stride, xByte, zByte, keepHeight);
        heights += size_t(w) * h;
        out += size_t(w) * h * stride;
    }

    // `heights` pointed into the old pixels, so they can be freed only after the last level.
    if (ownsPixels) std::free(pixels);
    pixels = normals;
    ownsPixels = true;
    format = normalFormat;
    return true;
}
