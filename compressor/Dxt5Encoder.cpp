#include "Dxt5Encoder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <squish.h>
#include <thread>
#include <vector>

#include "AlphaBlockEncoder.h"

namespace {

// One row of blocks of one level: the unit of work handed to a thread.
struct BlockRow {
    const unsigned char* level;
    int width, height, blockY;
    unsigned char* out;
};

// The 16 texels of a block, edge pixels repeated where the block overhangs.
// A level holds SIZE bytes a pixel: four (B, G, R, A) or one (alpha).
template <int SIZE>
void gatherBlock(const BlockRow& row, int blockX, unsigned char texels[16 * SIZE])
{
    for (int j = 0; j < 4; ++j) {
        const int y = std::min(row.blockY * 4 + j, row.height - 1);
        for (int i = 0; i < 4; ++i) {
            const int x = std::min(blockX * 4 + i, row.width - 1);
            std::memcpy(texels + (j * 4 + i) * SIZE, row.level + (size_t(y) * row.width + x) * SIZE, SIZE);
        }
    }
}

// Colour blocks come from libsquish. Neighbouring blocks often share their
// colours (the tool's channel files are all white), so the last result is
// kept and reused when the colours repeat.
class ColourEncoder {
public:
    void encode(const unsigned char bgra[64], unsigned char out[8])
    {
        // libsquish takes R, G, B, A; alpha plays no part in the colour half.
        unsigned char rgba[64];
        for (int i = 0; i < 16; ++i) {
            rgba[i * 4 + 0] = bgra[i * 4 + 2];
            rgba[i * 4 + 1] = bgra[i * 4 + 1];
            rgba[i * 4 + 2] = bgra[i * 4 + 0];
            rgba[i * 4 + 3] = 255;
        }
        if (!valid_ || std::memcmp(rgba, lastColours_, 64) != 0) {
            unsigned char block[16];
            squish::Compress(rgba, block, squish::kDxt5 | squish::kColourClusterFit);
            std::memcpy(lastColours_, rgba, 64);
            std::memcpy(lastBlock_, block + 8, 8);
            valid_ = true;
        }
        std::memcpy(out, lastBlock_, 8);
    }

private:
    bool valid_ = false;
    unsigned char lastColours_[64];
    unsigned char lastBlock_[8];
};

void encodeRow(const BlockRow& row, ColourEncoder& colour)
{
    const int blocksAcross = (row.width + 3) / 4;
    unsigned char rgba[64], alpha[16];
    for (int bx = 0; bx < blocksAcross; ++bx) {
        gatherBlock<4>(row, bx, rgba);
        for (int i = 0; i < 16; ++i) alpha[i] = rgba[i * 4 + 3];
        unsigned char* out = row.out + size_t(bx) * 16;
        encodeAlphaBlock(alpha, out);
        colour.encode(rgba, out + 8);
    }
}

// A row of a level whose colour half is the same in every block.
void encodeAlphaRow(const BlockRow& row, const unsigned char colourHalf[8])
{
    const int blocksAcross = (row.width + 3) / 4;
    unsigned char alpha[16];
    for (int bx = 0; bx < blocksAcross; ++bx) {
        gatherBlock<1>(row, bx, alpha);
        unsigned char* out = row.out + size_t(bx) * 16;
        encodeAlphaBlock(alpha, out);
        std::memcpy(out + 8, colourHalf, 8);
    }
}

// Runs encode(row, worker's state) over the level's rows of blocks on
// `threads` workers (0: one per core), each with its own State.
template <typename State, typename Encode>
void encodeRows(const unsigned char* level, int width, int height, unsigned char* blocks, int threads, Encode encode)
{
    const int across = (width + 3) / 4, down = (height + 3) / 4;
    std::vector<BlockRow> rows;
    for (int by = 0; by < down; ++by) rows.push_back({level, width, height, by, blocks + size_t(by) * across * 16});

    if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min<int>(threads, down);
    std::atomic<size_t> next{0};
    auto work = [&] {
        State state;
        for (size_t i; (i = next.fetch_add(1)) < rows.size();) encode(rows[i], state);
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
}

// Stands in for a worker's state where there is none.
struct NoState {};

}  // namespace

size_t dxt5LevelSize(int width, int height) { return size_t((width + 3) / 4) * ((height + 3) / 4) * 16; }

void encodeDxt5Level(const unsigned char* rgba, int width, int height, unsigned char* blocks, int threads)
{
    encodeRows<ColourEncoder>(rgba, width, height, blocks, threads,
                              [](const BlockRow& row, ColourEncoder& colour) { encodeRow(row, colour); });
}

bool findConstantColour(const unsigned char* rgba, int width, int height, unsigned char bgr[3])
{
    // Whole pixels compared as words with the alpha byte masked off.
    const unsigned char maskBytes[4] = {0xFF, 0xFF, 0xFF, 0x00};
    uint32_t mask, first;
    std::memcpy(&mask, maskBytes, 4);
    std::memcpy(&first, rgba, 4);
    first &= mask;
    const size_t count = size_t(width) * height;
    for (size_t i = 1; i < count; ++i) {
        uint32_t pixel;
        std::memcpy(&pixel, rgba + i * 4, 4);
        if ((pixel & mask) != first) return false;
    }
    std::memcpy(bgr, rgba, 3);
    return true;
}

void encodeConstantColourHalf(const unsigned char bgr[3], unsigned char out[8])
{
    // The very call every block of such a level makes on the general path.
    unsigned char bgra[64];
    for (int i = 0; i < 16; ++i) {
        std::memcpy(bgra + i * 4, bgr, 3);
        bgra[i * 4 + 3] = 255;
    }
    ColourEncoder().encode(bgra, out);
}

void encodeDxt5AlphaLevel(const unsigned char* alpha, int width, int height, const unsigned char colourHalf[8],
                          unsigned char* blocks, int threads)
{
    encodeRows<NoState>(alpha, width, height, blocks, threads,
                        [colourHalf](const BlockRow& row, NoState&) { encodeAlphaRow(row, colourHalf); });
}
