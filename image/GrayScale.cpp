// Greyscale reduction of every format a reader makes, blocks decoded first,
// in integers.
#include <cstdlib>

#include "image/BlockDecoding.h"
#include "image/HeightPicks.h"
#include "image/Image.h"
#include "image/SampleDepth.h"
#include "system/HugePages.h"

namespace {

// Blocks decoded a row of blocks at a time and greyed into a buffer of
// their own, so a large level is never also held as RGBA.
unsigned char* greyFromBlocks(const Image& image, BlockKind kind, int pixelCount)
{
    auto* grey = static_cast<unsigned char*>(allocateLarge(size_t(pixelCount)));
    const HeightPick luma = heightPickOf(HeightSource::LUMA, FORMAT_RGBA8, RGB_ORDER);
    if (grey && !pickBlockHeights(image, kind, image.levelCount, luma, grey)) {
        std::free(grey);
        return nullptr;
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
    case FORMAT_RGBA8:
    case FORMAT_RGB565:
        pickHeights(source, format, size_t(count), heightPickOf(HeightSource::LUMA, format, order), pixels);
        break;
    case FORMAT_I16:
        for (int j = 0; j < count; ++j, source += 2)
            pixels[j] = eightBitsOfSixteen(unsigned(source[0] | source[1] << 8));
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
