#include "texconv/Dxt5Encoder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <squish.h>
#include <thread>

#include "encode/AlphaBlockEncoder.h"
#include "system/WorkInParts.h"

namespace {

// Workers for `threads` (0: one per core).
int workerCount(int threads) { return threads > 0 ? threads : int(std::max(1u, std::thread::hardware_concurrency())); }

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

// The alpha halves of a row of blocks; the other halves are left as they are.
void encodeAlphaRow(const BlockRow& row)
{
    const int blocksAcross = (row.width + 3) / 4;
    unsigned char alpha[16];
    for (int bx = 0; bx < blocksAcross; ++bx) {
        gatherBlock<1>(row, bx, alpha);
        encodeAlphaBlock(alpha, row.out + size_t(bx) * 16);
    }
}

// Runs encode(row, worker's state) over the block rows `rows` of a level on
// `threads` workers (0: one per core), each with its own State. The rows'
// blocks go to `blocks` in order.
template <typename State, typename Encode>
void encodeRows(const unsigned char* level, int stride, int width, int height, BlockRows rows, unsigned char* blocks,
                int threads, Encode encode)
{
    const size_t rowBytes = dxt5LevelSize(width, 4);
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

// Stands in for a worker's state where there is none.
struct NoState {};

}  // namespace

size_t dxt5LevelSize(int width, int height) { return size_t((width + 3) / 4) * ((height + 3) / 4) * 16; }

int blockRowsOf(int height) { return (height + 3) / 4; }

void encodeDxt5Rows(const unsigned char* bgra, int width, int height, BlockRows rows, unsigned char* blocks,
                    int threads)
{
    encodeRows<ColourEncoder>(bgra, 4, width, height, rows, blocks, threads,
                              [](const BlockRow& row, ColourEncoder& colour) { encodeRow(row, colour); });
}

void encodeDxt5Level(const unsigned char* bgra, int width, int height, unsigned char* blocks, int threads)
{
    encodeDxt5Rows(bgra, width, height, {0, blockRowsOf(height)}, blocks, threads);
}

bool hasConstantColour(const unsigned char* bgra, size_t count, unsigned char bgr[3], int threads)
{
    // Pixels go in runs of a fixed length whose differences are gathered
    // without a branch, so the compiler can vectorise the pass. A large level
    // is shared among workers, which stop once any of them finds a difference.
    constexpr size_t RUN = 64;
    const unsigned char b = bgra[0], g = bgra[1], r = bgra[2];
    std::atomic<bool> differs{false};
    const auto check = [&](size_t first, size_t end) {
        for (size_t start = first; start < end && !differs.load(std::memory_order_relaxed); start += RUN) {
            const size_t runEnd = std::min(end, start + RUN);
            unsigned difference = 0;
            for (size_t i = start; i < runEnd; ++i) {
                const unsigned char* pixel = bgra + i * 4;
                difference |= unsigned(pixel[0] ^ b) | unsigned(pixel[1] ^ g) | unsigned(pixel[2] ^ r);
            }
            if (difference) differs = true;
        }
    };
    const size_t parts = count < PIXELS_WORTH_THREADS ? 1 : size_t(workerCount(threads));
    runInParts(int(parts), [&](int part) { check(count * size_t(part) / parts, count * size_t(part + 1) / parts); });
    if (differs) return false;
    bgr[0] = b;
    bgr[1] = g;
    bgr[2] = r;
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

void encodeAlphaHalves(AlphaPlane alpha, int width, int height, BlockRows rows, unsigned char* blocks, int threads)
{
    encodeRows<NoState>(alpha.first, alpha.stride, width, height, rows, blocks, threads,
                        [](const BlockRow& row, NoState&) { encodeAlphaRow(row); });
}

void encodeDxt5AlphaRows(AlphaPlane alpha, int width, int height, BlockRows rows, const unsigned char colourHalf[8],
                         unsigned char* blocks, int threads)
{
    encodeAlphaHalves(alpha, width, height, rows, blocks, threads);
    const size_t blockCount = size_t((width + 3) / 4) * size_t(rows.end - rows.first);
    for (size_t b = 0; b < blockCount; ++b) std::memcpy(blocks + b * 16 + 8, colourHalf, 8);
}
