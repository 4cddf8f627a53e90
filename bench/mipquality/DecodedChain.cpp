/*
 * Reads a 3Dc/BC5 file into memory, finds where its levels lie and decodes them to unit normals,
 * largest first. The leading bytes choose the KTX2 or the DDS reader, and both reduce their view
 * to the same Layout, so the decoding knows nothing of the container. A failure leaves its reason
 * in `error` and yields an empty chain, even if some levels were already decoded.
 */
#include "bench/mipquality/DecodedChain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "containers/DdsView.h"
#include "containers/Ktx2View.h"
#include "image/BlockOrder.h"
#include "image/Geometry.h"
#include "system/FileBytes.h"
#include "testsupport/AlphaBlockDecoding.h"

namespace {

constexpr size_t BLOCK_BYTES = 16, HALF_BYTES = 8;
constexpr double HALF_RANGE = 127.5;

// Where the levels lie and which half of a block holds X.
struct Layout {
    int width = 0, height = 0, levelCount = 0;
    size_t offsets[DDS_MOST_LEVELS] = {}, sizes[DDS_MOST_LEVELS] = {};
    BlockOrder order = BlockOrder::Y_FIRST;

    // The sides and levels of either file's view.
    template <typename View>
    void takeLevels(const View& view)
    {
        width = view.width;
        height = view.height;
        levelCount = view.levelCount;
        for (int i = 0; i < view.levelCount; ++i) {
            offsets[i] = view.levels[i].offset;
            sizes[i] = view.levels[i].size;
        }
    }
};

bool isKtx2(const FileByteBuffer& bytes)
{
    // The size is compared first so that memcmp does not read past the end of a very short file.
    return bytes.size() >= sizeof KTX2_IDENTIFIER &&
           !std::memcmp(bytes.data(), KTX2_IDENTIFIER, sizeof KTX2_IDENTIFIER);
}

bool ktx2Layout(const FileByteBuffer& bytes, Layout& layout, std::string& error)
{
    const Ktx2View view = parseKtx2(bytes.data(), bytes.size());
    if (!view.readable()) return error = view.status.reason(), false;
    if (view.vkFormat != VK_FORMAT_BC5_UNORM_BLOCK) return error = "not BC5 blocks", false;
    // Rows bottom first, or +Y up, would need turning round first.
    if (view.rows == Ktx2RowOrder::BOTTOM_FIRST || view.columns == Ktx2ColumnOrder::RIGHT_FIRST ||
        view.normalY == Ktx2NormalY::UP)
        return error = "only top-left-first files with +Y down are read", false;
    layout.takeLevels(view);
    layout.order = BlockOrder::X_FIRST;
    return true;
}

bool ddsLayout(const FileByteBuffer& bytes, Layout& layout, std::string& error)
{
    const DdsView view = parseDds(bytes.data(), bytes.size());
    if (!view.readable()) return error = view.status.reason(), false;
    if (view.layout.format != FORMAT_ATI2 || !view.blockOrder) return error = "not 3Dc/BC5 blocks", false;
    layout.takeLevels(view);
    // `blockOrder` may be empty; the format test above has already turned that case away, so it
    // can be dereferenced here.
    layout.order = *view.blockOrder;
    return true;
}

NormalLevel decodeLevel(const uint8_t* blocks, int w, int h, BlockOrder order, ChannelSigns signs)
{
    NormalLevel level(w, h);
    const size_t xHalf = order == BlockOrder::X_FIRST ? 0 : HALF_BYTES, yHalf = HALF_BYTES - xHalf;
    // Rounded up, because a partial block is stored whole: a level 5 texels wide has 2 blocks
    // across, and a 1x1 level still takes one.
    const int across = (w + 3) / 4, down = (h + 3) / 4;
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            const uint8_t* block = blocks + (size_t(by) * across + bx) * BLOCK_BYTES;
            double xs[16], ys[16];
            decodeAlphaBlockExact(block + xHalf, xs);
            decodeAlphaBlockExact(block + yHalf, ys);
            for (int t = 0; t < 16; ++t) {
                const int column = bx * 4 + t % 4, row = by * 4 + t / 4;
                // Texels that only pad a block beyond the level's right or bottom edge have no
                // place in `level`.
                if (column >= w || row >= h) continue;
                // Bytes 0 and 255 become -1 and 1. Interpolated X and Y can be too long together:
                // 0.8 and 0.8 leave 1 - 1.28 below zero, so Z is held at 0 and setUnit shortens
                // both to about 0.707.
                double x = xs[t] / HALF_RANGE - 1, y = ys[t] / HALF_RANGE - 1;
                if (signs.negateX) x = -x;
                if (signs.negateY) y = -y;
                level.setUnit(size_t(row) * w + column, x, y, std::sqrt(std::max(0.0, 1 - x * x - y * y)));
            }
        }
    return level;
}

// Must round as the reference chain does, since levels are compared index by index: 5 goes to 2,
// then 1, and a side of 1 stays 1.
int nextSide(int side) { return side > 1 ? side / 2 : 1; }

}  // namespace

NormalChain decodeNormalFile(const char* fileName, ChannelSigns signs, std::string& error)
{
    FileByteBuffer bytes;
    if (!readFileBytes(fileName, bytes)) return error = "cannot read the file", NormalChain();
    Layout layout;
    if (!(isKtx2(bytes) ? ktx2Layout(bytes, layout, error) : ddsLayout(bytes, layout, error))) return {};
    if (layout.levelCount != mipLevelCount(layout.width, layout.height))
        return error = "the file does not hold the whole mip chain", NormalChain();

    NormalChain chain;
    int w = layout.width, h = layout.height;
    for (int i = 0; i < layout.levelCount; ++i) {
        // decodeLevel reads this many bytes without checking, so the level's size is tested first.
        // A 6x6 level needs 2 * 2 blocks, 64 bytes.
        const size_t needed = size_t((w + 3) / 4) * size_t((h + 3) / 4) * BLOCK_BYTES;
        if (layout.sizes[i] < needed) return error = "a level is shorter than its blocks", NormalChain();
        chain.push_back(decodeLevel(bytes.data() + layout.offsets[i], w, h, layout.order, signs));
        w = nextSide(w);
        h = nextSide(h);
    }
    return chain;
}
