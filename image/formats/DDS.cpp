// DDS files: a 128-byte header (magic included), a 20-byte DX10 header in
// some, then the levels back to back. What the pixels are comes from the
// layout table (DDSLayouts); blocks the record has a format for pass through
// unchanged, 24- and 32-bit pixels are reordered between the file's order
// and memory, float channels are widened to 32-bit floats, and everything
// else is unpacked to grey, RGB or RGBA.
#include "image/formats/DDS.h"
#include "containers/DDSLayouts.h"
#include "containers/DdsView.h"
#include "image/ChannelMask.h"
#include "image/ChannelSwap.h"
#include "image/FloatPixels.h"
#include "image/Geometry.h"
#include "image/Image.h"
#include "image/formats/Decoding.h"
#include "image/formats/PixelSink.h"
#include "system/FileBytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

bool swapsChannels(PixelFormat format) { return format == FORMAT_RGB8 || format == FORMAT_RGBA8; }

// Whether copied pixels reach the order asked for by red and blue trading places.
bool copyTradesRedAndBlue(const DdsLayout& layout, ChannelOrder order)
{
    const bool redFirst = layout.source == DdsSource::COPY_RED_FIRST;
    return swapsChannels(layout.format) && (order == RGB_ORDER) != redFirst;
}

// One channel out of a masked pixel, scaled to 0..255; `absent` where the file has no such channel.
class MaskedChannel {
public:
    MaskedChannel(uint32_t mask, uint8_t absent) : mask_(mask), absent_(absent) {}
    uint8_t operator()(uint32_t pixel) const { return mask_.empty() ? absent_ : mask_.eightBits(pixel); }

private:
    ChannelMask mask_;
    uint8_t absent_;
};

// Pixels of `count` (all levels held) unpacked through the masks into grey
// or R, G, B, A in the order asked for.
void unpackMasked(const DdsLayout& layout, const uint8_t* source, size_t count, ChannelOrder order, uint8_t* out)
{
    const MaskedChannel red(layout.masks[0], 0), green(layout.masks[1], 0), blue(layout.masks[2], 0),
        alpha(layout.masks[3], 255);
    const int bytes = layout.fileBytesPerPixel;
    const RedBlueOffsets at(order);
    for (size_t i = 0; i < count; ++i, source += bytes) {
        uint32_t pixel = 0;
        for (int b = bytes - 1; b >= 0; --b) pixel = pixel << 8 | source[b];
        if (layout.format == FORMAT_I8) {
            *out++ = red(pixel);
        } else if (layout.grey) {
            out[0] = out[1] = out[2] = red(pixel);
            out[3] = alpha(pixel);
            out += 4;
        } else {
            out[at.red] = red(pixel);
            out[1] = green(pixel);
            out[at.blue] = blue(pixel);
            out[3] = alpha(pixel);
            out += 4;
        }
    }
}

// Blocks the record has no format for, decoded level by level into `out`,
// the record's `levelCount` levels of the layout's format.
LoadResult decodeBlockLevels(const DdsView& view, const uint8_t* data, ChannelOrder order, int levelCount, uint8_t* out)
{
    const DdsLayout& layout = view.layout;
    std::vector<uint8_t> rgba;
    for (int level = 0; level < levelCount; ++level) {
        const int w = levelSide(view.width, level), h = levelSide(view.height, level);
        const DdsSpan span = view.levels[level];
        const size_t pixels = size_t(w) * size_t(h);
        if (layout.format == FORMAT_RGBA8) {
            decodeBlockLevel(layout.blocks, data + span.offset, span.size, w, h, out, pixels * 4);
            if (order == BGR_ORDER) swapRedBlue(out, pixels, 4);
        } else {  // grey: the red channel of the decoded pixels
            if (!tryResize(rgba, pixels * 4)) return LoadResult::outOfMemory();
            decodeBlockLevel(layout.blocks, data + span.offset, span.size, w, h, rgba.data(), rgba.size());
            for (size_t i = 0; i < pixels; ++i) out[i] = rgba[i * 4];
        }
        out += pixels * size_t(getBytesPerPixel(layout.format));
    }
    return LoadResult();
}

// Level 0 alone, of pixels rather than blocks: a row at a time.
void placeRows(const DdsView& view, const uint8_t* data, PixelSink& sink)
{
    const DdsLayout& layout = view.layout;
    const uint8_t* source = data + view.levels[0].offset;
    const size_t width = size_t(view.width);
    const size_t fileRowBytes = view.levels[0].size / size_t(view.height);
    const bool swap = copyTradesRedAndBlue(layout, sink.order());
    const int bytesPerPixel = getBytesPerPixel(layout.format);
    for (int y = 0; y < view.height; ++y, source += fileRowBytes) {
        uint8_t* row = sink.rowToFill(y);
        if (layout.source == DdsSource::MASKED) {
            unpackMasked(layout, source, width, sink.order(), row);
        } else if (layout.source == DdsSource::FLOATS) {
            widenFloatPixels(source, layout.floats, width, sink.order(), row);
        } else {
            std::memcpy(row, source, fileRowBytes);
            if (swap) swapRedBlue(row, width, bytesPerPixel);
        }
        sink.rowFilled(y);
    }
}

// Every level held, or blocks: whole levels at a time.
LoadResult placeLevels(const DdsView& view, const uint8_t* data, int levelCount, PixelSink& sink)
{
    const DdsLayout& layout = view.layout;
    const uint8_t* source = data + view.levels[0].offset;
    switch (layout.source) {
    case DdsSource::COPY:
    case DdsSource::COPY_RED_FIRST: {
        const int n = mipMappedSize(view.width, view.height, layout.format, 0, levelCount);
        std::memcpy(sink.levelBytes(), source, size_t(n));
        if (copyTradesRedAndBlue(layout, sink.order())) {
            const int bytesPerPixel = getBytesPerPixel(layout.format);
            swapRedBlue(sink.levelBytes(), size_t(n / bytesPerPixel), bytesPerPixel);
        }
        return LoadResult();
    }
    case DdsSource::MASKED:
        unpackMasked(layout, source, size_t(mipPixelCount(view.width, view.height, 0, levelCount)), sink.order(),
                     sink.levelBytes());
        return LoadResult();
    case DdsSource::BLOCKS: return decodeBlockLevels(view, data, sink.order(), levelCount, sink.levelBytes());
    case DdsSource::FLOATS:
        widenFloatPixels(source, layout.floats, size_t(mipPixelCount(view.width, view.height, 0, levelCount)),
                         sink.order(), sink.levelBytes());
        return LoadResult();
    case DdsSource::REFUSED: break;
    }
    return view.status;
}

// The channels the file holds where its pixels are unpacked through masks
// (RGBA with an alpha of 255 where there is none) or decoded from signed
// BC5 blocks or two float channels (red and green only); the rest hold
// their format's.
std::optional<ChannelsHeld> channelsOfLayout(const DdsLayout& layout)
{
    if (layout.source == DdsSource::BLOCKS && layout.blocks == BlockKind::BC5_SIGNED) return ChannelsHeld::RED_GREEN;
    if (layout.source == DdsSource::FLOATS && layout.floats.channels == 2) return ChannelsHeld::RED_GREEN;
    if (layout.source != DdsSource::MASKED) return std::nullopt;
    const bool alpha = layout.masks[3] != 0;
    if (layout.grey) return alpha ? ChannelsHeld::GREY_ALPHA : ChannelsHeld::GREY;
    if (layout.masks[2] == 0) return ChannelsHeld::RED_GREEN;
    return alpha ? ChannelsHeld::RGBA : ChannelsHeld::RGB;
}

// Everything refused before a level is touched: the header, the pixel
// limit, the sizes and where the levels lie, all known from the header and
// the file's size.
LoadResult judgeView(const DdsView& view, const PixelLimit& limit)
{
    if (!view.headerRead()) return view.status;
    if (LoadResult admitted = admitPixels(view.width, view.height, limit); !admitted) return admitted;
    if (mipMappedSize(view.width, view.height, view.layout.format) <= 0)
        return LoadResult::tooLarge("the picture is too large to hold");
    return view.status;
}

}  // namespace

LoadResult checkDDSHeader(const FileHead& head, const PixelLimit& limit)
{
    return judgeView(parseDds(head.bytes, head.size, head.fileSize), limit);
}

LoadResult readDDS(const uint8_t* data, size_t size, PixelSink& sink)
{
    const DdsView view = parseDds(data, size);
    if (LoadResult judged = judgeView(view, sink.pixelLimit()); !judged) return judged;
    const DdsLayout& layout = view.layout;

    // Of the levels wanted, those the file holds in full, so the record
    // never claims levels it lacks.
    const int levelCount = sink.levels() == WITH_MIP_LEVELS ? view.levelCount : 1;
    sink.holdLevels(levelCount);
    if (const std::optional<ChannelsHeld> held = channelsOfLayout(layout)) sink.holdChannels(*held);
    if (levelCount == 1 && layout.source != DdsSource::BLOCKS && !isCompressed(layout.format)) {
        if (LoadResult begun = sink.beginRows(view.width, view.height, layout.format); !begun) return begun;
        placeRows(view, data, sink);
        return LoadResult();
    }
    if (LoadResult begun = sink.beginLevels(view.width, view.height, layout.format); !begun) return begun;
    return placeLevels(view, data, levelCount, sink);
}

LoadResult decodeDDS(const uint8_t* data, size_t size, const DecodeOptions& options, Image& image)
{
    PlainPixelSink sink(image, options.order, levelsToRead(options.mips));
    sink.limitPixels(options.limit);
    return sink.finish(readDDS(data, size, sink));
}

bool Image::loadDDS(const char* fileName, ChannelOrder order, Levels levels)
{
    return loadWithReader(*this, readDDS, fileName, order, levels);
}

bool Image::saveDDS(const char* fileName, ChannelOrder order) const
{
    if (!writerTakes(FileWriterKind::DDS, format)) return false;
    if (!pixels || levelCount < 1) return false;
    const int n = getMipMappedSize(0, levelCount);
    if (n <= 0) return false;

    uint8_t header[DDS_HEADER_SIZE];
    if (!buildDDSHeader(header, width, height, levelCount, format)) return false;

    FileWriter writer;
    if (!writer.open(fileName) || !writer.write(header, DDS_HEADER_SIZE)) return writer.finish();

    if (order == BGR_ORDER || !swapsChannels(format)) {
        writer.write(pixels, size_t(n));
        return writer.finish();
    }
    // Reorder to B, G, R(, A) through a small scratch buffer, so the record's
    // own pixels are never touched.
    const int bytesPerPixel = getBytesPerPixel(format);
    constexpr size_t CHUNK_PIXELS = 16384;
    uint8_t chunk[CHUNK_PIXELS * 4];
    const size_t pixelCount = size_t(n) / bytesPerPixel;
    for (size_t done = 0; done < pixelCount;) {
        const size_t count = pixelCount - done < CHUNK_PIXELS ? pixelCount - done : CHUNK_PIXELS;
        std::memcpy(chunk, pixels + done * bytesPerPixel, count * bytesPerPixel);
        swapRedBlue(chunk, count, bytesPerPixel);
        if (!writer.write(chunk, count * bytesPerPixel)) break;
        done += count;
    }
    return writer.finish();
}
