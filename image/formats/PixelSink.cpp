/*
 * Puts a reader's decoded rows into an Image. The pixel limit and size are checked before memory
 * is taken; the reader then asks where each row goes, fills it and reports it filled. For colour
 * formats the grey height sink lends a one-row buffer instead and converts it to heights on that
 * report, so the image holds only heights.
 */
#include "image/formats/PixelSink.h"

#include <new>
#include <string>

#include "bytes/Thousands.h"
#include "image/HeightPicks.h"
#include "image/formats/Decoding.h"
#include "image/formats/HeightChannels.h"

LoadResult admitPixels(int width, int height, const PixelLimit& limit)
{
    // Widened before multiplying: 65536 x 65536 would overflow an int.
    const int64_t pixels = int64_t(width) * int64_t(height);
    if (pixels <= limit.most) return LoadResult();
    return LoadResult::tooLarge(std::to_string(width) + " x " + std::to_string(height) + " is " +
                                withThousands(pixels) + " pixels; " + limit.takenBy + " takes at most " +
                                withThousands(limit.most));
}

LoadResult PixelSink::allocate(int width, int height, PixelFormat format)
{
    if (LoadResult admitted = admits(width, height); !admitted) return admitted;
    image_.width = width;
    image_.height = height;
    image_.format = format;
    const bool wholeChain = image_.levelCount > 1 || (levels_ == WITH_MIP_LEVELS && !isCompressed(format));
    // The size is worked out from the sides and format, so those are set first.
    if (width < 1 || height < 1 || image_.getMipMappedSize(0, wholeChain ? ALL_LEVELS : 1) <= 0)
        return LoadResult::tooLarge("the picture is too large to hold");
    return image_.allocatePixels(levelsOf(wholeChain)) ? LoadResult() : LoadResult::outOfMemory();
}

LoadResult PixelSink::beginRows(int width, int height, PixelFormat format) { return allocate(width, height, format); }

uint8_t* PixelSink::rowToFill(int y)
{
    return image_.pixels + size_t(y) * size_t(image_.width) * size_t(getBytesPerPixel(image_.format));
}

void PixelSink::rowFilled(int) {}

ChannelsHeld PixelSink::channelsHeld(PixelFormat format) const { return held_ ? *held_ : channelsOfFormat(format); }

void RowsFromTheTop::filled(const Image& image, int y)
{
    if (!rows_ || final_ < 0) return;
    // final_ counts the rows done, so it is also the next row expected: after rows 0 and 1 it is
    // 2, and row 3 arriving then sets -1, which stops further announcements.
    if (y != final_) {
        final_ = -1;
        return;
    }
    rows_->ready(image, ++final_);
}

LoadResult PixelSink::finish(LoadResult result) { return finishDecoding(image_, result); }

bool GreyHeightSink::greys(PixelFormat format) const
{
    switch (format) {
    case FORMAT_RGB8:
    case FORMAT_RGBA8:
    case FORMAT_RGB16:
    case FORMAT_RGBA16:
    case FORMAT_RGB32F:
    case FORMAT_RGBA32F: return levels() == LEVEL_ZERO_ONLY;
    default: return false;
    }
}

LoadResult GreyHeightSink::beginRows(int width, int height, PixelFormat format)
{
    if (!greys(format)) return PixelSink::beginRows(width, height, format);
    if (LoadResult allocated = allocate(width, height, heightFormatOfPixels(format)); !allocated) return allocated;
    if (!tryResize(colour_, size_t(width) * size_t(getBytesPerPixel(format)))) return LoadResult::outOfMemory();
    // Set last, since it switches rowToFill and rowFilled to the buffer.
    colourFormat_ = format;
    return LoadResult();
}

uint8_t* GreyHeightSink::rowToFill(int y)
{
    // Every row shares this buffer, so each must be reported before the next is filled.
    return colourFormat_ != FORMAT_NONE ? colour_.data() : PixelSink::rowToFill(y);
}

void GreyHeightSink::rowFilled(int y)
{
    // The qualified rowToFill gives the image's own row; the override would return the colour
    // buffer. Conversion precedes the announcement, which passes on the image.
    if (colourFormat_ != FORMAT_NONE)
        pickHeights(colour_.data(), colourFormat_, size_t(image_.width),
                    heightPickOf(HeightSource::LUMA, colourFormat_, order()), PixelSink::rowToFill(y));
    rows_.filled(image_, y);
}

LoadResult GreyHeightSink::finish(LoadResult result)
{
    if (result) result = finiteHeights(image_);
    // Tested afresh because finiteHeights can turn success into failure.
    if (!result) rows_.abandon();
    return PixelSink::finish(result);
}
