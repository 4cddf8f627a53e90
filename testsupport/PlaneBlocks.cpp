/*
 * Counts the blocks that cover a plane, rounding up, then has the single-block routine fill each
 * one's 16 bytes in place.
 */
#include "testsupport/PlaneBlocks.h"

#include <algorithm>
#include <cstddef>

void gatherBlock(const ChannelView& channel, int blockX, int blockY, uint8_t values[16])
{
    for (int t = 0; t < 16; ++t) {
        // At width 5, block 1 starts at x = 4, so its columns 5 to 7 clamp back to 4.
        const int x = std::min(blockX * 4 + t % 4, channel.width - 1);
        const int y = std::min(blockY * 4 + t / 4, channel.height - 1);
        values[t] = channel.samples[(size_t(y) * channel.width + x) * channel.step];
    }
}

std::vector<uint8_t> planeBlocks(const std::vector<uint8_t>& plane, int width, int height)
{
    const ChannelView channel{plane.data(), width, height};
    const int across = (width + 3) / 4, down = (height + 3) / 4;
    std::vector<uint8_t> blocks(size_t(across) * down * 16);
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) gatherBlock(channel, bx, by, &blocks[(size_t(by) * across + bx) * 16]);
    return blocks;
}
