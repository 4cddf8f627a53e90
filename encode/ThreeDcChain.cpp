/*
 * Encodes a two-channel picture and its mip chain into 16-byte blocks, handing them to a callback
 * band by band. For each level, both channels are encoded into one shared band buffer, padding is
 * adjusted if asked, and the band is passed on before the next overwrites it. The next level's
 * planes are then made from the current ones, or by the caller's function, and become the source
 * of the next round.
 */
#include "encode/ThreeDcChain.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "encode/AlphaHalves.h"
#include "encode/LevelBuffers.h"
#include "encode/PartialBlocks.h"
#include "image/BoxFilter.h"
#include "image/Geometry.h"
#include "system/HugePages.h"

namespace {

constexpr int X_CHANNEL = 0, Y_CHANNEL = 1;
constexpr int CHANNELS = 2;

// Blocks made and written at a time, as the DXT5 file writer does: one
// buffer serves every band of every level.
constexpr size_t BAND_BYTES = size_t(2) << 20;

int nextSide(int side) { return side > 1 ? side / 2 : 1; }

}  // namespace

ChainOutcome makeThreeDcChain(NormalLevelZero levelZero, BlockOrder order, BlockPadding padding, int threads,
                              const ChainBlocks& take, const LowerLevelPlanes& lowerLevels)
{
    // Taken over before the first check, so every return, early failures included, gives the
    // caller's buffer back.
    ReleaseOnExit release{std::move(levelZero.release)};
    int w = levelZero.width, h = levelZero.height;
    const int levelCount = w > 0 && h > 0 ? mipLevelCount(w, h) : 0;
    if (!levelZero.pixels || levelCount == 0) return ChainOutcome::OUT_OF_MEMORY;

    // Where each channel's half goes in a 16-byte block.
    const size_t offsets[CHANNELS] = {order == BlockOrder::X_FIRST ? 0u : 8u, order == BlockOrder::X_FIRST ? 8u : 0u};
    const size_t rowBytes = sixteenByteBlocksSize(w, 4);
    // Level 0 has the longest block rows, so a buffer that holds one of them holds at least one
    // row of any level. That keeps rowsPerBand at 1 or more, without which the band loop would not
    // advance.
    const size_t bandBytes = std::min(sixteenByteBlocksSize(w, h), std::max(BAND_BYTES, rowBytes));
    FreeOnExit band{static_cast<unsigned char*>(allocateLarge(bandBytes))};
    if (!band.buffer) return ChainOutcome::OUT_OF_MEMORY;
    // The levels below 0, one plane a channel, two buffers taking turns.
    FreeOnExit below[CHANNELS][2];

    AlphaPlane planes[CHANNELS] = {{levelZero.pixels + X_CHANNEL, levelZero.channels},
                                   {levelZero.pixels + Y_CHANNEL, levelZero.channels}};
    for (int i = 0; i < levelCount; ++i) {
        const size_t levelRowBytes = sixteenByteBlocksSize(w, 4);
        const int blockRows = blockRowsOf(h);
        // At a width of 4096 a block row takes 1024 * 16 = 16384 bytes, so a band of 2 MiB holds
        // 128 rows.
        const int rowsPerBand = int(std::min<size_t>(bandBytes / levelRowBytes, size_t(blockRows)));
        for (int first = 0; first < blockRows; first += rowsPerBand) {
            const BlockRows rows{first, std::min(first + rowsPerBand, blockRows)};
            for (int channel = 0; channel < CHANNELS; ++channel)
                encodeAlphaHalves(planes[channel], w, h, rows, band.buffer + offsets[channel], threads);
            if (padding == BlockPadding::REPEATED_TEXELS) repeatRealTexelsInPartialBlocks(band.buffer, w, h, rows);
            if (!take(i, band.buffer, levelRowBytes * size_t(rows.end - rows.first))) return ChainOutcome::WRITE_FAILED;
        }
        if (i + 1 == levelCount) break;

        const int nextW = nextSide(w), nextH = nextSide(h);
        for (int channel = 0; channel < CHANNELS; ++channel) {
            // Level i + 1 goes into buffer i % 2 while `planes` still points at the other buffer
            // or at level 0, so the filter does not overwrite its own source. Each buffer is
            // allocated at its first use, for level 1 or 2, and fits the later levels because
            // sides never grow.
            FreeOnExit& next = below[channel][i % 2];
            if (!next.buffer) next.buffer = static_cast<unsigned char*>(allocateLarge(size_t(nextW) * nextH));
            if (!next.buffer) return ChainOutcome::OUT_OF_MEMORY;
            // The caller's function fills both planes in one call after this loop, so here they
            // only need their memory.
            if (lowerLevels) continue;
            // Level 0 is interleaved and the channel has to be picked out of it; lower levels are
            // already planes of one byte a texel.
            if (i == 0) boxFilter8Channel(next.buffer, levelZero.pixels, w, h, levelZero.channels, channel);
            else boxFilter8(next.buffer, planes[channel].first, w, h, 1);
        }
        unsigned char* const nextX = below[X_CHANNEL][i % 2].buffer;
        unsigned char* const nextY = below[Y_CHANNEL][i % 2].buffer;
        if (lowerLevels && !lowerLevels(i + 1, nextW, nextH, nextX, nextY)) return ChainOutcome::OUT_OF_MEMORY;
        planes[X_CHANNEL] = {nextX, 1};
        planes[Y_CHANNEL] = {nextY, 1};
        // Both planes have just been moved to the chain's own buffers, so nothing reads level 0
        // any more. A chain of one level leaves the loop earlier and releases on return.
        if (i == 0) release();
        w = nextW;
        h = nextH;
    }
    return ChainOutcome::WRITTEN;
}

ChainOutcome makeThreeDcChain(NormalLevelZero level, BlockOrder order, int threads, const ChainBlocks& take)
{
    return makeThreeDcChain(std::move(level), order, BlockPadding::AS_ENCODED, threads, take);
}
