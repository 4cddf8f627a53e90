// Where a reader puts what it decodes. Readers only read: they tell the sink
// the picture's sides and the format of their decoded pixels, then hand it
// level 0 a row at a time, or every level they hold at once. What becomes
// of the pixels is the sink's business: kept as they are, or made grey as
// they arrive for a height map, with the rows told to whoever derives
// the normal map behind them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/HeightSource.h"
#include "image/Image.h"
#include "image/LoadResult.h"

// Success when width x height pixels are within `limit`, else the refusal
// that says by how much.
LoadResult admitPixels(int width, int height, const PixelLimit& limit);

class PixelSink {
public:
    virtual ~PixelSink() = default;
    PixelSink(const PixelSink&) = delete;
    PixelSink& operator=(const PixelSink&) = delete;

    // The channel order colour is decoded in, whether the caller wants
    // levels (room for the whole chain), and whether 16-bit grey may stay
    // 16-bit (else it is read as 8 bits).
    ChannelOrder order() const { return order_; }
    Levels levels() const { return levels_; }
    bool keepsWideGrey() const { return keepsWideGrey_; }

    // Whether the reader applies what a file asks for to show it (gamma, a
    // background) or hands over the samples as stored; and whether colour
    // is for reducing to grey or each channel is wanted apart.
    void readSamples(SampleValues values) { samples_ = values; }
    SampleValues samples() const { return samples_; }
    virtual ChannelReading channelReading() const { return ChannelReading::AS_COLOUR; }

    // For a reader whose decoded pixels hold channels the file lacks (an
    // alpha of 255 where there is none): the channels the file has, set
    // before a begin. Others are taken at their format's word.
    void holdChannels(ChannelsHeld held) { held_ = held; }

    // Refuses a picture of more pixels than the caller can take: a reader
    // whose library allocates for the whole picture before the rows come
    // asks before that; a begin asks again.
    void limitPixels(const PixelLimit& limit) { limit_ = limit; }
    virtual LoadResult admits(int width, int height) const { return admitPixels(width, height, limit_); }
    const PixelLimit& pixelLimit() const { return limit_; }

    // What the caller says of a headerless file's layout (see RawLayout).
    void layRaw(const std::optional<RawLayout>& layout) { raw_ = layout; }
    const std::optional<RawLayout>& rawLayout() const { return raw_; }

    // The picture is width x height of `format`, colour in order().
    // Level 0 then comes a row at a time: rowToFill(y), then rowFilled(y),
    // for each row in any order. A refusal (too large, out of memory) ends
    // the decode.
    virtual LoadResult beginRows(int width, int height, PixelFormat format);
    // Or every level the reader holds comes at once, into levelBytes().
    virtual LoadResult beginLevels(int width, int height, PixelFormat format)
    {
        return allocate(width, height, format);
    }
    // Where the bytes of row y of level 0 go: width pixels of the format begun.
    virtual uint8_t* rowToFill(int y);
    virtual void rowFilled(int y);
    // Every level the record holds, back to back.
    uint8_t* levelBytes() { return image_.pixels; }
    // For a reader whose files hold levels of their own (DDS): the levels it
    // holds, set before a begin. Others leave the count to the caller.
    void holdLevels(int count) { image_.levelCount = count; }

    // Ends a decode with the reader's result: a record that failed keeps no
    // pixels, so a refused file never leaves half-converted pixels behind.
    virtual LoadResult finish(LoadResult result);

protected:
    PixelSink(Image& image, ChannelOrder order, Levels levels, bool keepsWideGrey)
        : image_(image), order_(order), levels_(levels), keepsWideGrey_(keepsWideGrey)
    {}
    // Sets the record's sides and format and allocates it: level 0, or room
    // for the chain when levels are wanted (or held).
    LoadResult allocate(int width, int height, PixelFormat format);
    // The channels of the picture begun as `format`.
    ChannelsHeld channelsHeld(PixelFormat format) const;

    Image& image_;

private:
    const ChannelOrder order_;
    const Levels levels_;
    const bool keepsWideGrey_;
    PixelLimit limit_;
    std::optional<RawLayout> raw_;
    SampleValues samples_ = SAMPLES_AS_DISPLAYED;
    std::optional<ChannelsHeld> held_;
};

// Tells `rows` (may be null) of level 0's rows once final, while they come
// in order from the top. Rows that come in another order (bottom-up files)
// are never told: the map is derived once they are all in.
class RowsFromTheTop {
public:
    explicit RowsFromTheTop(DecodedRows* rows) : rows_(rows) {}
    void filled(const Image& image, int y);
    // Before the rows are freed.
    void abandon()
    {
        if (rows_) rows_->abandon();
    }

private:
    DecodedRows* const rows_;
    int final_ = 0;  // rows final from the top so far; -1 once one came out of order
};

// The decoded pixels as they are.
class PlainPixelSink : public PixelSink {
public:
    PlainPixelSink(Image& image, ChannelOrder order, Levels levels, bool keepsWideGrey = false)
        : PixelSink(image, order, levels, keepsWideGrey)
    {}
};

// Heights: 8-bit colour that comes a row at a time becomes 8-bit grey as
// the rows arrive (the bytes Image::toGrayScale makes of it), 16-bit colour
// (TIFF) 16-bit grey, float colour float grey, so a large picture is never held as colour; grey keeps every
// bit. Float heights that are not finite numbers are refused. Rows that arrive in
// order from the top are told to `rows` (may be null) once final. Levels
// that come whole (interlaced PNG rows arrive in passes), and everything
// when levels are wanted, stay as they are, for toGrayScale.
class GreyHeightSink : public PixelSink {
public:
    GreyHeightSink(Image& image, ChannelOrder order, Levels levels, DecodedRows* rows)
        : PixelSink(image, order, levels, true), rows_(rows)
    {}

    LoadResult beginRows(int width, int height, PixelFormat format) override;
    uint8_t* rowToFill(int y) override;
    void rowFilled(int y) override;
    LoadResult finish(LoadResult result) override;

private:
    bool greys(PixelFormat format) const;

    RowsFromTheTop rows_;
    PixelFormat colourFormat_ = FORMAT_NONE;  // of the colour made grey; NONE when nothing is
    std::vector<uint8_t> colour_;             // the row being filled, when made grey
};
