#include "texconv/Dxt5Encoder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <squish.h>

#include "encode/AlphaBlockEncoder.h"
#include "system/WorkInParts.h"

namespace {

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

}  // namespace

void encodeDxt5Rows(const unsigned char* bgra, int width, int height, BlockRows rows, unsigned char* blocks,
                    int threads)
{
    encodeBlockRows<ColourEncoder>(bgra, 4, width, height, rows, blocks, threads,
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

void encodeDxt5AlphaRows(AlphaPlane alpha, int width, int height, BlockRows rows, const unsigned char colourHalf[8],
                         unsigned char* blocks, int threads)
{
    encodeAlphaHalves(alpha, width, height, rows, blocks, threads);
    const size_t blockCount = size_t((width + 3) / 4) * size_t(rows.end - rows.first);
    for (size_t b = 0; b < blockCount; ++b) std::memcpy(blocks + b * 16 + 8, colourHalf, 8);
}
