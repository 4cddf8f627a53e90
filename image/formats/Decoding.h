// Small pieces shared by the readers that decode whole files from memory.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "image/Image.h"
#include "image/LoadResult.h"

// Ends a decode: a record that failed keeps no pixel buffer, so a refused
// file never leaves half-converted pixels behind.
LoadResult finishDecoding(Image& image, LoadResult result);

// The buffer for a decoded picture (width, height and format set): level 0,
// or the whole chain WITH_MIP_LEVELS. Tells a size no record can hold from
// memory running out.
inline LoadResult allocateDecoded(Image& image, Levels levels)
{
    if (image.width < 1 || image.height < 1 ||
        image.getMipMappedSize(0, levels == WITH_MIP_LEVELS ? ALL_LEVELS : 1) <= 0)
        return LoadResult::tooLarge("the picture is too large to hold");
    return image.allocatePixels(levels) ? LoadResult() : LoadResult::outOfMemory();
}

// Where red and blue go in memory: R, G, B(, A) in RGB_ORDER, else B, G, R(, A).
struct RedBlueOffsets {
    explicit RedBlueOffsets(ChannelOrder order) : red(order == RGB_ORDER ? 0 : 2), blue(order == RGB_ORDER ? 2 : 0) {}
    int red, blue;
};

// What a reader makes of colour pixels: pixels in the order asked for, or
// for heights their 8-bit grey, the bytes Image::toGrayScale makes of them,
// so that a large picture is never held as colour.
enum class ColourInto { PIXELS, GREY };

// Sizes a scratch buffer; false rather than an exception when memory runs out.
inline bool tryResize(std::vector<uint8_t>& buffer, size_t size)
{
    try {
        buffer.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
