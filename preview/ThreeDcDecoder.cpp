#include "preview/ThreeDcDecoder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// The eight levels of an interpolated-alpha block, rounded to bytes.
void decodeHalf(const unsigned char* half, unsigned char values[16])
{
    const int a0 = half[0], a1 = half[1];
    int levels[8] = {a0, a1};
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i) levels[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (int i = 1; i < 5; ++i) levels[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        levels[6] = 0;
        levels[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t(half[2 + i]) << (8 * i);
    for (int t = 0; t < 16; ++t) values[t] = (unsigned char)levels[(bits >> (3 * t)) & 7];
}

unsigned char upwardComponent(unsigned char xByte, unsigned char yByte)
{
    const double x = (xByte - 127.5) / 127.5, y = (yByte - 127.5) / 127.5;
    const double zz = 1.0 - x * x - y * y;
    const double z = zz > 0 ? std::sqrt(zz) : 0.0;
    return (unsigned char)std::lround(127.5 + 127.5 * z);
}

}  // namespace

bool decodeThreeDc(const Image& blocks, Image& normals)
{
    if (blocks.format != FORMAT_ATI2 || !blocks.pixels || blocks.width < 1 || blocks.height < 1) return false;
    const int w = blocks.width, h = blocks.height;
    if (int64_t(w) * h * 3 > 0x7fffffff) return false;
    auto* rgb = static_cast<unsigned char*>(std::malloc(size_t(w) * h * 3));
    if (!rgb) return false;

    const int across = blocksAcross(w);
    for (int by = 0; by < blocksAcross(h); ++by)
        for (int bx = 0; bx < across; ++bx) {
            const unsigned char* block = blocks.pixels + (size_t(by) * across + bx) * 16;
            unsigned char y[16], x[16];
            decodeHalf(block, y);
            decodeHalf(block + 8, x);
            for (int t = 0; t < 16; ++t) {
                const int px = bx * 4 + t % 4, py = by * 4 + t / 4;
                if (px >= w || py >= h) continue;
                unsigned char* out = rgb + (size_t(py) * w + px) * 3;
                out[0] = x[t];
                out[1] = y[t];
                out[2] = upwardComponent(x[t], y[t]);
            }
        }
    normals.adoptPixels(rgb, w, h, FORMAT_RGB8, OWNS_PIXELS, LEVEL_ZERO_ONLY);
    return true;
}
