/*
 * Expands each block into doubles, X and Y in separate planes, which the error sum can then walk
 * in step with source bytes in the same row order.
 */
#include "testsupport/ThreeDcLevel.h"

#include <cstddef>

#include "testsupport/AlphaBlockDecoding.h"

ThreeDcLevel decodeThreeDcLevel(const unsigned char* blocks, int width, int height)
{
    ThreeDcLevel level;
    level.width = width;
    level.height = height;
    level.x.resize(size_t(width) * size_t(height));
    level.y.resize(level.x.size());
    const int across = (width + 3) / 4, down = (height + 3) / 4;
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            const unsigned char* block = blocks + (size_t(by) * across + bx) * 16;
            double y[16], x[16];
            decodeAlphaBlockExact(block, y);
            decodeAlphaBlockExact(block + 8, x);
            for (int t = 0; t < 16; ++t) {
                const int column = bx * 4 + t % 4, row = by * 4 + t / 4;
                // At width 5 there are 2 blocks across, and columns 5 to 7 of the second would
                // otherwise land in the next row or past the end.
                if (column >= width || row >= height) continue;
                const size_t at = size_t(row) * width + column;
                level.x[at] = x[t];
                level.y[at] = y[t];
            }
        }
    return level;
}

double squaredErrorAgainst(const std::vector<double>& decoded, const unsigned char* values, int stride)
{
    double sum = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        // Only the source index is scaled by the stride, since decoded values are packed.
        const double d = decoded[i] - values[i * size_t(stride)];
        sum += d * d;
    }
    return sum;
}
