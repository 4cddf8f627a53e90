// Greyscale reduction of every format a reader makes, blocks decoded first,
// in integers.
#include <cstdlib>
#include <new>
#include <vector>

#include "image/BlockDecoding.h"
#include "image/Geometry.h"
#include "image/Image.h"
#include "image/Luma.h"
#include "image/Packed565.h"
#include "image/SampleDepth.h"
#include "system/HugePages.h"

namespace {

// Blocks decoded a row of blocks at a time and greyed into a buffer of
// their own, so a large level is never also held as RGBA.
unsigned char* greyFromBlocks(const Image& image, BlockKind kind, int pixelCount)
{
    auto* grey = static_cast<unsigned char*>(allocateLarge(size_t(pixelCount)));
    std::vector<unsigned char> rgba;
    unsigned char* out = grey;
    for (int level = 0; grey && level < image.levelCount; ++level) {
        const int w = image.getWidth(level), h = image.getHeight(level);
        const size_t blockRowBytes = size_t(blocksAcross(w)) * size_t(blockBytes(kind));
        try {
            rgba.resize(size_t(w) * 4 * 4);
        } catch (const std::bad_alloc&) {
            std::free(grey);
            return nullptr;
        }
        const unsigned char* blocks = image.getPixels(level);
        for (int top = 0; top < h; top += 4, blocks += blockRowBytes) {
            const int rows = h - top < 4 ? h - top : 4;
            decodeBlockLevel(kind, blocks, blockRowBytes, w, rows, rgba.data(), rgba.size());
            const size_t pixels = size_t(w) * size_t(rows);
            greyOfPixels(rgba.data(), pixels, 4, 0, 2, out);
            out += pixels;
        }
    }
    return grey;
}

}  // namespace

bool toGrayScaleTakes(PixelFormat format)
{
    BlockKind blocks;
    switch (format) {
    case FORMAT_RGB8:
    case FORMAT_RGBA8:
    case FORMAT_I16:
    case FORMAT_RGB565: return true;
    default: return blockKindOf(format, blocks);  // floating-point and 16-bit colour layouts are not
    }
}

bool Image::toGrayScale(ChannelOrder order, BufferFit fit)
{
    if (!pixels || !toGrayScaleTakes(format)) return false;
    const int count = getPixelCount(0, levelCount);
    if (count <= 0) return false;

    BlockKind blocks;
    if (blockKindOf(format, blocks)) {
        unsigned char* grey = greyFromBlocks(*this, blocks, count);
        if (!grey) return false;
        replacePixels(grey);
        format = FORMAT_I8;
        return true;
    }

    // The rest convert in place: the write position j never passes the read position.
    const unsigned char* source = pixels;
    switch (format) {
    case FORMAT_RGB8:
    case FORMAT_RGBA8: {
        const int channels = getChannels(format);
        const int red = order == RGB_ORDER ? 0 : 2, blue = order == RGB_ORDER ? 2 : 0;
        greyOfPixels(source, size_t(count), channels, red, blue, pixels);
        break;
    }
    case FORMAT_I16:
        for (int j = 0; j < count; ++j, source += 2)
            pixels[j] = eightBitsOfSixteen(unsigned(source[0] | source[1] << 8));
        break;
    case FORMAT_RGB565:
        for (int j = 0; j < count; ++j, source += 2) {
            const int word = source[0] | source[1] << 8;
            pixels[j] = greyOf(expand5(word >> 11), expand6((word >> 5) & 0x3f), expand5(word & 0x1f));
        }
        break;
    default: return false;  // not taken
    }
    format = FORMAT_I8;

    if (fit == SHRINK_BUFFER && ownsPixels) {
        // realloc keeps the grey bytes wherever the block ends up; if it declines, the larger block serves.
        if (auto* smaller = static_cast<unsigned char*>(std::realloc(pixels, size_t(count)))) pixels = smaller;
    }
    return true;
}
