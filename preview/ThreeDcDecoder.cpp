/*
 * Decodes one level of two-channel blocks into a picture of three bytes a pixel. The format, level
 * and size are checked first; then each row of blocks is expanded into a small RGBA buffer, from
 * which X and Y are picked and Z is computed. The finished pixels are handed to the output image
 * at the end, so a refusal leaves that image untouched.
 */
#include "preview/ThreeDcDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bytes/CheckedSize.h"
#include "image/BlockDecoding.h"
#include "preview/NormalBytes.h"

Status decodeThreeDc(const Image& blocks, Image& normals, BlockOrder halves, int level)
{
    if (blocks.format != FORMAT_ATI2) return Status::refused("not 3Dc blocks");
    if (level < 0 || level >= blocks.levelCount || !blocks.getPixels(level))
        return Status::refused("no level " + std::to_string(level));
    const unsigned char* levelBlocks = blocks.getPixels(level);
    const int w = blocks.getWidth(level), h = blocks.getHeight(level);
    // Records size their pixels in an int.
    int64_t bytes = 0;
    if (!checkedMul(w, h, 3, bytes))
        return Status::refused(std::to_string(w) + " x " + std::to_string(h) +
                               " is too large for a picture of 3 bytes a pixel");
    // A row of blocks at a time through the shared BC5 decoder: its red is
    // the block's first half, its green the second.
    std::vector<unsigned char> rgba(size_t(w) * 4 * 4);
    auto* rgb = static_cast<unsigned char*>(std::malloc(size_t(bytes)));
    if (!rgb) return Status::outOfMemory();
    // For Y_FIRST, X is read from channel 1 (green) and Y from channel 0 (red).
    const int xChannel = halves == BlockOrder::X_FIRST ? 0 : 1, yChannel = 1 - xChannel;
    const size_t blockRowBytes = size_t(blocksAcross(w)) * size_t(blockBytes(BlockKind::BC5_UNSIGNED));
    const unsigned char* blockRow = levelBlocks;
    unsigned char* out = rgb;
    for (int top = 0; top < h; top += 4, blockRow += blockRowBytes) {
        // The last row of blocks may cover fewer than 4 pixel rows: a height of 10 gives 4, 4 and
        // 2.
        const int rows = h - top < 4 ? h - top : 4;
        decodeBlockLevel(BlockKind::BC5_UNSIGNED, blockRow, blockRowBytes, w, rows, rgba.data(), rgba.size());
        for (size_t i = 0; i < size_t(w) * size_t(rows); ++i, out += 3) {
            const unsigned char x = rgba[i * 4 + xChannel], y = rgba[i * 4 + yChannel];
            out[0] = x;
            out[1] = y;
            out[2] = zByteOf(x, y);
        }
    }
    // The image takes over the malloc'd buffer here, so it is not freed in this function. The
    // result has a single level, whichever level was decoded.
    normals.adoptPixels(rgb, w, h, FORMAT_RGB8, OWNS_PIXELS, LEVEL_ZERO_ONLY);
    return Status();
}
