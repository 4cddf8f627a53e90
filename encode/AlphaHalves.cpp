#include "encode/AlphaHalves.h"

#include "encode/AlphaBlockEncoder.h"

namespace {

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

// Stands in for a worker's state where there is none.
struct NoState {};

}  // namespace

void encodeAlphaHalves(AlphaPlane alpha, int width, int height, BlockRows rows, unsigned char* blocks, int threads)
{
    encodeBlockRows<NoState>(alpha.first, alpha.stride, width, height, rows, blocks, threads,
                             [](const BlockRow& row, NoState&) { encodeAlphaRow(row); });
}
