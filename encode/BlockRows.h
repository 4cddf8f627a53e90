// Levels encoded as rows of 4 x 4 blocks of 16 bytes (DXT5, 3Dc), shared
// out among threads a block row at a time: the unit of work every block
// encoder hands its workers, and the edge texels repeated where a block
// overhangs the level.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <thread>

#include "system/WorkInParts.h"

// Bytes of 16-byte blocks for a w x h level.
inline size_t sixteenByteBlocksSize(int width, int height) { return size_t((width + 3) / 4) * ((height + 3) / 4) * 16; }

// Rows of 4 x 4 blocks in a level `height` pixels high.
inline int blockRowsOf(int height) { return (height + 3) / 4; }

// Block rows [first, end) of a level.
struct BlockRows {
    int first, end;
};

// Workers for `threads` (0: one per core).
inline int workerCount(int threads)
{
    return threads > 0 ? threads : int(std::max(1u, std::thread::hardware_concurrency()));
}

// Below this many pixels a pass over a level runs on one thread: starting
// a worker, and waking a core for it, would cost more than it saves.
constexpr size_t PIXELS_WORTH_THREADS = size_t(1) << 18;

// One row of blocks of one level: the unit of work handed to a thread. The
// level's pixels are `stride` bytes apart.
struct BlockRow {
    const unsigned char* level;
    int stride, width, height, blockY;
    unsigned char* out;
};

// The 16 texels of a block, edge pixels repeated where the block overhangs:
// SIZE bytes from each pixel, four (B, G, R, A) or one (alpha).
template <int SIZE>
void gatherBlock(const BlockRow& row, int blockX, unsigned char texels[16 * SIZE])
{
    for (int j = 0; j < 4; ++j) {
        const int y = std::min(row.blockY * 4 + j, row.height - 1);
        for (int i = 0; i < 4; ++i) {
            const int x = std::min(blockX * 4 + i, row.width - 1);
            std::memcpy(texels + (j * 4 + i) * SIZE, row.level + (size_t(y) * row.width + x) * row.stride, SIZE);
        }
    }
}

// Runs encode(row, worker's state) over the block rows `rows` of a level on
// `threads` workers (0: one per core), each with its own State. The rows'
// blocks go to `blocks` in order.
template <typename State, typename Encode>
void encodeBlockRows(const unsigned char* level, int stride, int width, int height, BlockRows rows,
                     unsigned char* blocks, int threads, Encode encode)
{
    const size_t rowBytes = sixteenByteBlocksSize(width, 4);
    // A small level is over before a worker would have started.
    const size_t pixels = size_t(width) * 4 * size_t(rows.end - rows.first);
    threads = pixels < PIXELS_WORTH_THREADS ? 1 : std::min(workerCount(threads), rows.end - rows.first);
    // Rows are handed out by number, so nothing is allocated for them.
    std::atomic<int> next{rows.first};
    auto run = [&] {
        State state;
        for (int by; (by = next.fetch_add(1)) < rows.end;)
            encode(BlockRow{level, stride, width, height, by, blocks + size_t(by - rows.first) * rowBytes}, state);
    };
    // Workers share one queue: should some not start, the rest take their rows.
    runInParts(threads, [&](int) { run(); });
}
