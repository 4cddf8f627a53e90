/*
 * Turns decoded pixels into heights, a row at a time where it can and after decoding otherwise.
 * Both begin calls refuse a format without the wanted channel, and beginRows picks the path:
 * pixelFormat_ stays FORMAT_NONE unless rows are to be taken apart, and rowToFill and rowFilled go
 * by it. finish then converts what was stored in the pixels' own format.
 */
#include "image/formats/ChannelHeightSink.h"

#include "image/HeightPicks.h"
#include "image/formats/Decoding.h"
#include "image/formats/HeightChannels.h"

LoadResult ChannelHeightSink::admitChannels(PixelFormat format) const
{
    const char* missing = channelMissingFor(source_, channelsHeld(format));
    return missing ? LoadResult::missingChannel(missing) : LoadResult();
}

LoadResult ChannelHeightSink::beginRows(int width, int height, PixelFormat format)
{
    if (LoadResult admitted = admitChannels(format); !admitted) return admitted;
    const PixelFormat heights = heightFormatOfPixels(format);
    // Grey is its own height; the rest wait for finish.
    if (heights == format || heights == FORMAT_NONE || levels() == WITH_MIP_LEVELS)
        return PixelSink::beginRows(width, height, format);
    if (LoadResult allocated = allocate(width, height, heights); !allocated) return allocated;
    // Scratch for one row: 1000 RGBA8 pixels take 4000 bytes.
    if (!tryResize(pixels_, size_t(width) * size_t(getBytesPerPixel(format)))) return LoadResult::outOfMemory();
    pixelFormat_ = format;
    return LoadResult();
}

LoadResult ChannelHeightSink::beginLevels(int width, int height, PixelFormat format)
{
    if (LoadResult admitted = admitChannels(format); !admitted) return admitted;
    return PixelSink::beginLevels(width, height, format);
}

uint8_t* ChannelHeightSink::rowToFill(int y)
{
    // Every y gets the same scratch row, so rowFilled must run before the next row is written.
    return pixelFormat_ != FORMAT_NONE ? pixels_.data() : PixelSink::rowToFill(y);
}

void ChannelHeightSink::rowFilled(int y)
{
    if (pixelFormat_ != FORMAT_NONE)
        pickHeights(pixels_.data(), pixelFormat_, size_t(image_.width), heightPickOf(source_, pixelFormat_, order()),
                    PixelSink::rowToFill(y));
    // Rows still held as colour are not announced, since they become heights only in finish.
    if (holdsHeights(image_.format)) rows_.filled(image_, y);
}

LoadResult ChannelHeightSink::finish(LoadResult result)
{
    if (result && levels() == WITH_MIP_LEVELS && image_.levelCount == 0 && !isCompressed(image_.format))
        image_.levelCount = image_.getMipLevelCount();  // the room allocated for the chain
    if (result) result = toHeightChannel(image_, source_, order());
    if (result) result = finiteHeights(image_);
    if (!result) rows_.abandon();
    return PixelSink::finish(result);
}
