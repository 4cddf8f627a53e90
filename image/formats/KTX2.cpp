// KTX2 files: a header, an index of levels (level 0 first, though the file
// keeps the smallest first), a format descriptor and key/value data. What
// the pixels are comes from the Vulkan format (KTX2Formats); where they lie
// and which way the rows run, from the parsed view (Ktx2View). Blocks the
// record has a format for pass through unchanged unless the picture must
// be turned, in which case they are decoded like the others.
#include "image/formats/KTX2.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "containers/KTX2Formats.h"
#include "containers/Ktx2View.h"
#include "image/BlockDecoding.h"
#include "image/ChannelSwap.h"
#include "image/FloatPixels.h"
#include "image/Geometry.h"
#include "image/formats/Decoding.h"
#include "image/formats/PixelSink.h"

namespace {

// How the file's rows and columns come into the picture: the data's first
// row is the picture's last when the rows run bottom up, and likewise for
// columns running right to left.
struct Turn {
    bool rows = false, columns = false;
    bool any() const { return rows || columns; }
};

Turn turnOf(const Ktx2View& view)
{
    Turn turn;
    turn.rows = view.rows == Ktx2RowOrder::BOTTOM_FIRST;
    turn.columns = view.columns == Ktx2ColumnOrder::RIGHT_FIRST;
    return turn;
}

// What a level becomes: the table's way, or for blocks in a turned picture
// (whose rows cannot be moved inside a block) plain pixels decoded from them.
struct Placement {
    Ktx2Source source;
    PixelFormat format;
    int fileBytes;  // of a pixel or block
    BlockKind blocks;
    FloatSamples floats;  // FLOATS
};

Placement placementOf(const Ktx2Format& format, Turn turn)
{
    if (turn.any() && format.blockSide > 1)
        return {Ktx2Source::BLOCKS, format.decodedFormat, format.blockBytes, format.blocks, {}};
    const int sampleBytes = int(format.typeSize);
    return {format.source, format.format, format.blockBytes, format.blocks,
            {format.blockBytes / sampleBytes, sampleBytes}};
}

bool keptAsBlocks(const Placement& placement)
{
    return placement.source != Ktx2Source::BLOCKS && isCompressed(placement.format);
}

// One row of plain pixels from the file's bytes, in the channel order asked for.
void convertRow(const Placement& placement, const uint8_t* source, size_t width, ChannelOrder order, uint8_t* out)
{
    switch (placement.source) {
    case Ktx2Source::COPY: std::memcpy(out, source, width * size_t(placement.fileBytes)); return;
    case Ktx2Source::COPY_RED_FIRST:
    case Ktx2Source::COPY_BLUE_FIRST: {
        std::memcpy(out, source, width * 4);
        const bool redFirst = placement.source == Ktx2Source::COPY_RED_FIRST;
        if (redFirst != (order == RGB_ORDER)) swapRedBlue(out, width, 4);
        return;
    }
    case Ktx2Source::RED_GREEN: {
        const RedBlueOffsets at(order);
        for (size_t i = 0; i < width; ++i, source += 2, out += 4) {
            out[at.red] = source[0];
            out[1] = source[1];
            out[at.blue] = 0;
            out[3] = 255;
        }
        return;
    }
    case Ktx2Source::FLOATS: widenFloatPixels(source, placement.floats, width, order, out); return;
    case Ktx2Source::BLOCKS: return;  // whole levels only
    }
}

void mirrorRow(uint8_t* row, size_t width, int bytesPerPixel)
{
    const size_t pixel = size_t(bytesPerPixel);
    for (size_t left = 0, right = width - 1; left < right; ++left, --right)
        std::swap_ranges(row + left * pixel, row + (left + 1) * pixel, row + right * pixel);
}

// Puts a level of plain pixels the right way round, in place.
void turnLevel(uint8_t* level, int width, int height, int bytesPerPixel, Turn turn)
{
    const size_t rowBytes = size_t(width) * size_t(bytesPerPixel);
    if (turn.columns)
        for (int y = 0; y < height; ++y) mirrorRow(level + size_t(y) * rowBytes, size_t(width), bytesPerPixel);
    if (turn.rows)
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(level + size_t(top) * rowBytes, level + size_t(top + 1) * rowBytes,
                             level + size_t(bottom) * rowBytes);
}

// Blocks decoded into a level of plain pixels: RGBA, or grey from red.
LoadResult decodeLevel(const Placement& placement, const uint8_t* source, size_t size, int width, int height,
                       ChannelOrder order, uint8_t* out)
{
    const size_t pixels = size_t(width) * size_t(height);
    if (placement.format == FORMAT_RGBA8) {
        decodeBlockLevel(placement.blocks, source, size, width, height, out, pixels * 4);
        if (order == BGR_ORDER) swapRedBlue(out, pixels, 4);
        return LoadResult();
    }
    std::vector<uint8_t> rgba;
    if (!tryResize(rgba, pixels * 4)) return LoadResult::outOfMemory();
    decodeBlockLevel(placement.blocks, source, size, width, height, rgba.data(), rgba.size());
    for (size_t i = 0; i < pixels; ++i) out[i] = rgba[i * 4];
    return LoadResult();
}

// One whole level of the file into the record's bytes at `out`.
LoadResult placeLevel(const Placement& placement, const uint8_t* data, const Ktx2Level& span, int width, int height,
                      ChannelOrder order, Turn turn, uint8_t* out)
{
    const uint8_t* source = data + span.offset;
    if (keptAsBlocks(placement)) {
        std::memcpy(out, source, span.size);
        return LoadResult();
    }
    if (placement.source == Ktx2Source::BLOCKS) {
        if (LoadResult decoded = decodeLevel(placement, source, span.size, width, height, order, out); !decoded)
            return decoded;
    } else {
        const size_t fileRow = size_t(width) * size_t(placement.fileBytes);
        const size_t recordRow = size_t(width) * size_t(getBytesPerPixel(placement.format));
        for (int y = 0; y < height; ++y)
            convertRow(placement, source + size_t(y) * fileRow, size_t(width), order, out + size_t(y) * recordRow);
    }
    if (turn.any()) turnLevel(out, width, height, getBytesPerPixel(placement.format), turn);
    return LoadResult();
}

// Level 0 alone, of plain pixels: a row at a time, each where the picture has it.
void placeRows(const Placement& placement, const Ktx2View& view, const uint8_t* data, Turn turn, PixelSink& sink)
{
    const uint8_t* source = data + view.levels[0].offset;
    const size_t width = size_t(view.width);
    const size_t fileRow = width * size_t(placement.fileBytes);
    for (int y = 0; y < view.height; ++y, source += fileRow) {
        const int row = turn.rows ? view.height - 1 - y : y;
        uint8_t* out = sink.rowToFill(row);
        convertRow(placement, source, width, sink.order(), out);
        if (turn.columns) mirrorRow(out, width, getBytesPerPixel(placement.format));
        sink.rowFilled(row);
    }
}

bool holdsLevelZero(const Ktx2View& view, const Placement& placement)
{
    return mipMappedSize(view.width, view.height, placement.format) > 0;
}

const char* const TOO_LARGE_TO_HOLD = "the picture is too large to hold";

}  // namespace

LoadResult checkKTX2Header(const FileHead& head, const PixelLimit& limit)
{
    const Ktx2View view = parseKtx2Header(head.bytes, head.size, head.fileSize);
    if (!view.headerRead) return view.status;
    if (LoadResult admitted = admitPixels(view.width, view.height, limit); !admitted) return admitted;
    // Whether the picture is turned lies in the key/value data, which the
    // head may not hold: the sizes are judged only where either way agrees.
    const Ktx2Format& format = *ktx2FormatOf(view.vkFormat);
    const bool heldAsStored = holdsLevelZero(view, placementOf(format, Turn{}));
    const bool heldTurned = holdsLevelZero(view, placementOf(format, Turn{true, false}));
    if (heldAsStored != heldTurned) return LoadResult();
    if (!heldAsStored) return LoadResult::tooLarge(TOO_LARGE_TO_HOLD);
    return view.status;
}

LoadResult readKTX2(const uint8_t* data, size_t size, PixelSink& sink)
{
    const Ktx2View view = parseKtx2(data, size);
    if (!view.headerRead) return view.status;
    if (LoadResult admitted = sink.admits(view.width, view.height); !admitted) return admitted;
    const Turn turn = turnOf(view);
    const Placement placement = placementOf(*ktx2FormatOf(view.vkFormat), turn);
    if (!holdsLevelZero(view, placement)) return LoadResult::tooLarge(TOO_LARGE_TO_HOLD);
    if (!view.readable()) return view.status;

    const int levelCount = sink.levels() == WITH_MIP_LEVELS ? view.levelCount : 1;
    sink.holdLevels(levelCount);
    // Red and green, and BC5 blocks decoded, come as RGBA with blue 0 and
    // alpha full.
    const bool decodedBc5 = placement.source == Ktx2Source::BLOCKS && placement.blocks == BlockKind::BC5_UNSIGNED;
    const bool floatRedGreen = placement.source == Ktx2Source::FLOATS && placement.floats.channels == 2;
    if (placement.source == Ktx2Source::RED_GREEN || decodedBc5 || floatRedGreen)
        sink.holdChannels(ChannelsHeld::RED_GREEN);
    if (levelCount == 1 && placement.source != Ktx2Source::BLOCKS && !isCompressed(placement.format)) {
        if (LoadResult begun = sink.beginRows(view.width, view.height, placement.format); !begun) return begun;
        placeRows(placement, view, data, turn, sink);
        return LoadResult();
    }
    if (LoadResult begun = sink.beginLevels(view.width, view.height, placement.format); !begun) return begun;
    uint8_t* out = sink.levelBytes();
    for (int level = 0; level < levelCount; ++level) {
        const int w = levelSide(view.width, level), h = levelSide(view.height, level);
        if (LoadResult placed = placeLevel(placement, data, view.levels[level], w, h, sink.order(), turn, out); !placed)
            return placed;
        out += size_t(mipMappedSize(view.width, view.height, placement.format, level, 1));
    }
    return LoadResult();
}
