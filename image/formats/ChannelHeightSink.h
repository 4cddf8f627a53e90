// Heights from one channel (or the mean of red, green and blue): pixels
// that come a row at a time become heights as the rows arrive, so a large
// picture is never held as colour; 16-bit channels give 16-bit heights.
// Levels that come whole (blocks, interlaced PNG rows arrive in passes),
// and everything when levels are wanted, become heights once decoded. A
// file without the channel is refused before its pixels are decoded.
#pragma once

#include <cstdint>
#include <vector>

#include "image/HeightSource.h"
#include "image/formats/PixelSink.h"

class ChannelHeightSink : public PixelSink {
public:
    ChannelHeightSink(Image& image, ChannelOrder order, Levels levels, HeightSource source, DecodedRows* rows)
        : PixelSink(image, order, levels, true), source_(source), rows_(rows)
    {}

    ChannelReading channelReading() const override { return ChannelReading::EACH_CHANNEL; }
    LoadResult beginRows(int width, int height, PixelFormat format) override;
    LoadResult beginLevels(int width, int height, PixelFormat format) override;
    uint8_t* rowToFill(int y) override;
    void rowFilled(int y) override;
    LoadResult finish(LoadResult result) override;

private:
    LoadResult admitChannels(PixelFormat format) const;

    const HeightSource source_;
    RowsFromTheTop rows_;
    PixelFormat pixelFormat_ = FORMAT_NONE;  // of the row being filled, when taken apart; NONE when not
    std::vector<uint8_t> pixels_;            // the row being filled, when taken apart
};
