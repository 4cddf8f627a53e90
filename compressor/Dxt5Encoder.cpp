#include "Dxt5Encoder.h"

#include <algorithm>
#include <atomic>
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
void gatherBlock(const BlockRow& row, int blockX, unsigned char rgba[64])
{
    for (int j = 0; j < 4; ++j) {
        const int y = std::min(row.blockY * 4 + j, row.height - 1);
        for (int i = 0; i < 4; ++i) {
            const int x = std::min(blockX * 4 + i, row.width - 1);
            std::memcpy(rgba + (j * 4 + i) * 4, row.level + (size_t(y) * row.width + x) * 4, 4);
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
        gatherBlock(row, bx, rgba);
        for (int i = 0; i < 16; ++i) alpha[i] = rgba[i * 4 + 3];
        unsigned char* out = row.out + size_t(bx) * 16;
        encodeAlphaBlock(alpha, out);
        colour.encode(rgba, out + 8);
    }
}

}  // namespace

size_t dxt5LevelSize(int width, int height) { return size_t((width + 3) / 4) * ((height + 3) / 4) * 16; }

void encodeDxt5Level(const unsigned char* rgba, int width, int height, unsigned char* blocks, int threads)
{
    const int across = (width + 3) / 4, down = (height + 3) / 4;
    std::vector<BlockRow> rows;
    for (int by = 0; by < down; ++by) rows.push_back({rgba, width, height, by, blocks + size_t(by) * across * 16});

    if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min<int>(threads, down);
    std::atomic<size_t> next{0};
    auto work = [&] {
        ColourEncoder colour;
        for (size_t i; (i = next.fetch_add(1)) < rows.size();) encodeRow(rows[i], colour);
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
}
