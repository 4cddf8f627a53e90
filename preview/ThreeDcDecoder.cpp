#include "preview/ThreeDcDecoder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/BlockDecoding.h"

namespace {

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

    // A row of blocks at a time through the shared BC5 decoder: its red is
    // the block's first half (Y), its green the second (X).
    const size_t blockRowBytes = size_t(blocksAcross(w)) * size_t(blockBytes(BlockKind::BC5_UNSIGNED));
    std::vector<unsigned char> rgba(size_t(w) * 4 * 4);
    const unsigned char* blockRow = blocks.pixels;
    unsigned char* out = rgb;
    for (int top = 0; top < h; top += 4, blockRow += blockRowBytes) {
        const int rows = h - top < 4 ? h - top : 4;
        decodeBlockLevel(BlockKind::BC5_UNSIGNED, blockRow, blockRowBytes, w, rows, rgba.data(), rgba.size());
        for (size_t i = 0; i < size_t(w) * size_t(rows); ++i, out += 3) {
            const unsigned char y = rgba[i * 4], x = rgba[i * 4 + 1];
            out[0] = x;
            out[1] = y;
            out[2] = upwardComponent(x, y);
        }
    }
    normals.adoptPixels(rgb, w, h, FORMAT_RGB8, OWNS_PIXELS, LEVEL_ZERO_ONLY);
    return true;
}
