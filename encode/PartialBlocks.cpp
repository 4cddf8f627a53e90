/*
 * Makes the texels outside the picture copy real ones by rewriting 3-bit indices in finished
 * blocks. The level-wide function finds the partial blocks of a band and sends both 8-byte halves
 * of each through the same index rewrite. It edits in place, so both halves must be encoded before
 * it runs.
 */
#include "encode/PartialBlocks.h"

namespace {

constexpr int BLOCK_SIDE = 4;
constexpr int INDEX_BITS = 3;
constexpr uint64_t INDEX_MASK = 7;
constexpr int ENDPOINT_BYTES = 2, INDEX_BYTES = 6;
constexpr int HALF_BYTES = 8, THREE_DC_BLOCK_BYTES = 16;

// The real part of the last block along a side: 1 to 4 texels.
int lastBlockPart(int side) { return side - BLOCK_SIDE * ((side - 1) / BLOCK_SIDE); }

void repeatInBothHalves(unsigned char* block, int realWidth, int realHeight)
{
    repeatRealTexelIndices(block, realWidth, realHeight);
    repeatRealTexelIndices(block + HALF_BYTES, realWidth, realHeight);
}

}  // namespace

void repeatRealTexelIndices(uint8_t block[8], int realWidth, int realHeight)
{
    uint64_t indices = 0;
    // Sixteen indices of 3 bits fill 48 bits, lowest byte first, so texel n starts at bit 3 * n on
    // any machine.
    for (int i = 0; i < INDEX_BYTES; ++i) indices |= uint64_t(block[ENDPOINT_BYTES + i]) << (8 * i);
    uint64_t repeated = 0;
    for (int y = 0; y < BLOCK_SIDE; ++y) {
        for (int x = 0; x < BLOCK_SIDE; ++x) {
            // The real part tiles the block: with realWidth 3 and realHeight 4, texel (3, 1) takes
            // source 1 * 4 + 3 % 3 = 4, the first of its row. Real texels map to themselves.
            const int source = (y % realHeight) * BLOCK_SIDE + x % realWidth;
            const uint64_t index = (indices >> (INDEX_BITS * source)) & INDEX_MASK;
            repeated |= index << (INDEX_BITS * (y * BLOCK_SIDE + x));
        }
    }
    for (int i = 0; i < INDEX_BYTES; ++i) block[ENDPOINT_BYTES + i] = uint8_t(repeated >> (8 * i));
}

void repeatRealTexelsInPartialBlocks(unsigned char* blocks, int width, int height, BlockRows rows)
{
    const int across = (width + BLOCK_SIDE - 1) / BLOCK_SIDE, down = (height + BLOCK_SIDE - 1) / BLOCK_SIDE;
    const int lastWidth = lastBlockPart(width), lastHeight = lastBlockPart(height);
    const size_t rowBytes = size_t(across) * THREE_DC_BLOCK_BYTES;
    for (int by = rows.first; by < rows.end; ++by) {
        unsigned char* row = blocks + size_t(by - rows.first) * rowBytes;
        // Rows are numbered from the top of the level, though `blocks` starts at rows.first, so
        // only the band holding the level's last row can meet a short height.
        const int realHeight = by == down - 1 ? lastHeight : BLOCK_SIDE;
        // A row of whole height has a partial block at its end at most.
        const int firstPartial = realHeight < BLOCK_SIDE ? 0 : lastWidth < BLOCK_SIDE ? across - 1 : across;
        for (int bx = firstPartial; bx < across; ++bx)
            repeatInBothHalves(row + size_t(bx) * THREE_DC_BLOCK_BYTES, bx == across - 1 ? lastWidth : BLOCK_SIDE,
                               realHeight);
    }
}
