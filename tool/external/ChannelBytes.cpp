/*
 * Carries single channels out to a compressor and its blocks back, a bounded piece at a time.
 * writeChannelPixels puts a channel in the alpha of otherwise constant pixels. ChannelBlocks::read
 * fetches the compressed result and channelBlocksOf checks its layout. handJoinedBlocks then walks
 * both channels' chains in step, with joinBlocks pairing their halves. The block pointers carry no
 * size, so that check has to come before any joining.
 */
#include "tool/external/ChannelBytes.h"

#include <algorithm>
#include <cstring>

#include "containers/DdsView.h"
#include "image/Geometry.h"
#include "texconv/CompressorContract.h"

namespace {

// Pixels, and joined blocks, written at a time: 1 MB, one huge page.
constexpr size_t PIXELS_A_PIECE = size_t(1) << 18;
constexpr size_t BLOCKS_A_PIECE = size_t(1) << 16;

using Piece = std::vector<unsigned char, LargeAllocator<unsigned char>>;

}  // namespace

bool writeChannelPixels(FileWriter& writer, const unsigned char* source, size_t stride, size_t count)
{
    constexpr size_t PIXEL = CHANNEL_FILE_BYTES_PER_PIXEL;
    // The fill sets the colour bytes once for all pieces; the loop rewrites only the channel byte.
    Piece piece(std::min(count, PIXELS_A_PIECE) * PIXEL, CHANNEL_FILE_COLOUR_BYTE);
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(count - done, PIXELS_A_PIECE);
        for (size_t j = 0; j < n; ++j) piece[j * PIXEL + CHANNEL_FILE_CHANNEL_BYTE] = source[(done + j) * stride];
        if (!writer.write(piece.data(), n * PIXEL)) return false;
        done += n;
    }
    return true;
}

const uint8_t* channelBlocksOf(const uint8_t* bytes, size_t size, int width, int height)
{
    const DdsView view = parseDds(bytes, size);
    // Every level held in full; a chain of one level (a 1 x 1 map) is
    // written without a mip count, and so is held as level 0 alone.
    const bool usable = view.readable() && view.layout.source == DdsSource::COPY && view.layout.format == FORMAT_DXT5 &&
                        view.width == width && view.height == height &&
                        view.levelCount == mipLevelCount(width, height) &&
                        mipMappedSize(width, height, FORMAT_DXT5) > 0;
    // Points into `bytes`, so it lasts only as long as they do.
    return usable ? bytes + view.levels[0].offset : nullptr;
}

bool ChannelBlocks::read(const std::string& path, int width, int height)
{
    // A file that maps but fails the check is not read a second time.
    if (mapped_.open(path.c_str())) blocks_ = channelBlocksOf(mapped_.data(), mapped_.size(), width, height);
    else if (readFileBytes(path.c_str(), bytes_))
        blocks_ = channelBlocksOf(bytes_.data(), bytes_.size(), width, height);
    return blocks_ != nullptr;
}

void joinBlocks(const uint8_t* x, const uint8_t* y, size_t blockCount, BlockOrder order, unsigned char* out)
{
    const uint8_t* first = order == BlockOrder::Y_FIRST ? y : x;
    const uint8_t* second = order == BlockOrder::Y_FIRST ? x : y;
    for (size_t b = 0; b < blockCount; ++b) {
        // The alpha half is the first 8 bytes of a 16-byte DXT5 block; stepping by 16 skips the
        // colour half.
        std::memcpy(out, first, 8);
        std::memcpy(out + 8, second, 8);
        first += 16;
        second += 16;
        out += 16;
    }
}

ChainOutcome handJoinedBlocks(const uint8_t* x, const uint8_t* y, int width, int height, BlockOrder order,
                              const ChainBlocks& take)
{
    Piece piece(BLOCKS_A_PIECE * 16);
    size_t first = 0;  // the level's first block in each channel's chain
    // An 8 x 4 map has levels of 2, 1, 1 and 1 blocks, so `first` runs 0, 2, 3, 4.
    for (int level = 0, w = width, h = height; level < mipLevelCount(width, height); ++level) {
        const size_t levelBlocks = size_t(blocksAcross(w)) * size_t(blocksAcross(h));
        for (size_t done = 0; done < levelBlocks;) {
            const size_t n = std::min(levelBlocks - done, BLOCKS_A_PIECE);
            joinBlocks(x + (first + done) * 16, y + (first + done) * 16, n, order, piece.data());
            // A piece never spans two levels, and its buffer is overwritten by the next one, so
            // `take` must be done with the bytes when it returns.
            if (!take(level, piece.data(), n * 16)) return ChainOutcome::WRITE_FAILED;
            done += n;
        }
        first += levelBlocks;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return ChainOutcome::WRITTEN;
}
