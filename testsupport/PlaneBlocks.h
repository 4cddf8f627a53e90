// Test and benchmark support: a picture's channel cut into 4x4 blocks, as the
// compressor cuts it.
#pragma once

#include <cstdint>
#include <vector>

// One channel of a picture: width x height samples, rows packed, each
// sample `step` bytes after the one before.
struct ChannelView {
    const uint8_t* samples;
    int width, height;
    int step = 1;
};

// The 16 values of block (blockX, blockY), row by row; where the block
// overhangs the picture, the last column and row repeat.
void gatherBlock(const ChannelView& channel, int blockX, int blockY, uint8_t values[16]);

// Every block of a plane of one byte a sample, 16 values each, rows of
// blocks top first.
std::vector<uint8_t> planeBlocks(const std::vector<uint8_t>& plane, int width, int height);
