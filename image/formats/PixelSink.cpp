#include "image/formats/PixelSink.h"

#include <new>
#include <string>

#include "image/ChannelSwap.h"
#include "image/Luma.h"
#include "image/formats/Decoding.h"
#include "image/formats/HeightChannels.h"

namespace {

// 536870911 as "536,870,911".
std::string withThousands(int64_t n)
{
    std::string digits = std::to_string(n);
    for (int at = int(digits.size()) - 3; at > 0 && digits[size_t(at - 1)] != '-'; at -= 3)
        digits.insert(size_t(at), ",");
    return digits;
}

}  // namespace

LoadResult admitPixels(int width, int height, const PixelLimit& limit)
{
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
    if (y != final_) {
        final_ = -1;
        return;
    }
    rows_->ready(image, ++final_);
}

LoadResult PixelSink::finish(LoadResult result) { return finishDecoding(image_, result); }

bool GreyHeightSink::greys(PixelFormat format) const
{
    return levels() == LEVEL_ZERO_ONLY && (format == FORMAT_RGB8 || format == FORMAT_RGBA8);
}

LoadResult GreyHeightSink::beginRows(int width, int height, PixelFormat format)
{
    if (!greys(format)) return PixelSink::beginRows(width, height, format);
    if (LoadResult allocated = allocate(width, height, FORMAT_I8); !allocated) return allocated;
    colourChannels_ = getChannels(format);
    try {
        colour_.resize(size_t(width) * size_t(colourChannels_));
    } catch (const std::bad_alloc&) {
        return LoadResult::outOfMemory();
    }
    return LoadResult();
}

uint8_t* GreyHeightSink::rowToFill(int y) { return colourChannels_ ? colour_.data() : PixelSink::rowToFill(y); }

void GreyHeightSink::rowFilled(int y)
{
    const RedBlueOffsets at(order());
    const size_t width = size_t(image_.width);
    if (colourChannels_)
        greyOfPixels(colour_.data(), width, colourChannels_, at.red, at.blue, image_.pixels + size_t(y) * width);
    rows_.filled(image_, y);
}

LoadResult GreyHeightSink::finish(LoadResult result)
{
    if (!result) rows_.abandon();
    return PixelSink::finish(result);
}
