// PCX files: a 128-byte header with a 16-colour palette, then for each row
// one run-length encoded plane row per plane, and for 8-bit indices a
// 256-colour palette in the last 768 bytes. Planes hold either colour
// channels of 8 bits (red, green, blue, and alpha when there are four) or
// pieces of a palette index: 8 bits in one plane, 1, 2 or 4 bits packed high
// bit first in one plane, or one bit in each of three or four planes (plane
// k giving bit k).
#include "image/formats/PCX.h"

#include <cstring>
#include <string>
#include <vector>

#include "bytes/ByteCursor.h"
#include "bytes/ByteOrder.h"
#include "image/Image.h"
#include "image/formats/Decoding.h"
#include "image/formats/PixelSink.h"
#include "system/FileBytes.h"

namespace {

constexpr size_t HEADER_SIZE = 128;
constexpr size_t HEADER_PALETTE_OFFSET = 16;
constexpr int HEADER_PALETTE_COLOURS = 16;
constexpr size_t PALETTE_SIZE = 768;
constexpr uint8_t PALETTE_MARKER = 12;  // the byte in front of the end palette
constexpr uint8_t RUN_FLAG = 0xC0;      // a byte at or above this starts a run packet
constexpr int64_t LONGEST_RUN = 63;
constexpr int LARGEST_SIDE = 65535;

const char* const ENDS_IN_PIXELS = "the file ends inside the pixels";

struct Header {
    uint8_t bitsPerPixel, planes;
    uint16_t xmin, ymin, xmax, ymax, bytesPerLine;
    uint8_t palette[HEADER_PALETTE_COLOURS * 3];

    // 8-bit red, green, blue (and alpha) planes rather than palette indices.
    bool colourPlanes() const { return bitsPerPixel == 8 && planes >= 3; }
    // Indices into the 256-colour palette at the end of the file.
    bool endPalette() const { return bitsPerPixel == 8 && planes == 1; }
    // One bit a pixel: black and white, whatever the header's palette holds
    // (some writers leave it black).
    bool monochrome() const { return bitsPerPixel == 1 && planes == 1; }
};

Header parseHeader(const uint8_t* bytes)
{
    ByteCursor cursor(bytes, HEADER_SIZE);
    Header h;
    cursor.seek(3);
    h.bitsPerPixel = cursor.u8();
    h.xmin = cursor.u16();
    h.ymin = cursor.u16();
    h.xmax = cursor.u16();
    h.ymax = cursor.u16();
    cursor.seek(HEADER_PALETTE_OFFSET);
    std::memcpy(h.palette, cursor.take(sizeof h.palette), sizeof h.palette);
    cursor.seek(65);
    h.planes = cursor.u8();
    h.bytesPerLine = cursor.u16();
    return h;
}

// Decodes one plane row of `length` samples. A run may not pass the row's end;
// a run of count 0 yields nothing.
LoadResult unpackPlaneRow(ByteCursor& cursor, uint8_t* row, size_t length)
{
    for (size_t filled = 0; filled < length;) {
        uint8_t value = cursor.u8();
        size_t count = 1;
        if (value >= RUN_FLAG) {
            count = value - RUN_FLAG;
            value = cursor.u8();
        }
        if (!cursor.ok()) return LoadResult::damaged(ENDS_IN_PIXELS);
        if (count > length - filled) return LoadResult::damaged("a run-length packet runs past the end of a plane row");
        std::memset(row + filled, value, count);
        filled += count;
    }
    return {};
}

// Encodes `count` samples that lie `stride` bytes apart; returns the bytes
// written to `out`, at most 2 * count. Equal neighbours always become run
// packets; a lone value that looks like a packet byte gets a run of one.
size_t packPlaneRow(const uint8_t* samples, size_t stride, size_t count, uint8_t* out)
{
    size_t n = 0;
    for (size_t x = 0; x < count;) {
        const uint8_t value = samples[x * stride];
        size_t run = 1;
        while (x + run < count && samples[(x + run) * stride] == value) ++run;
        x += run;
        if (run == 1) {
            if (value >= RUN_FLAG) out[n++] = RUN_FLAG + 1;
            out[n++] = value;
            continue;
        }
        while (run > 0) {
            const size_t part = run < size_t(LONGEST_RUN) ? run : size_t(LONGEST_RUN);
            out[n++] = uint8_t(RUN_FLAG + part);
            out[n++] = value;
            run -= part;
        }
    }
    return n;
}

// What the reader takes: 8-bit samples in one, three or four planes; 1, 2 or
// 4 bits in one plane; 1 bit in three or four planes. Other layouts of PCX
// bits and planes (2 or 4 bits in several planes) are not taken; the rest
// are damage.
LoadResult checkLayout(const Header& h)
{
    const int bits = h.bitsPerPixel, planes = h.planes;
    const std::string planeCount = planes == 1 ? "one plane" : std::to_string(planes) + " planes";
    const bool pcxBits = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    const bool pcxPlanes = planes == 1 || planes == 3 || planes == 4;
    if (!pcxBits || !pcxPlanes)
        return LoadResult::damaged("PCX files cannot hold " + std::to_string(bits) + "-bit samples in " + planeCount);
    if (planes == 1 || bits == 8 || bits == 1) return {};
    return LoadResult::unsupported(std::to_string(bits) + "-bit PCX files with " + planeCount + " are not supported");
}

// The sample of pixel x in a plane row of `bits`-bit samples, high bits first.
unsigned sampleAt(const uint8_t* planeRow, size_t x, int bits)
{
    if (bits == 8) return planeRow[x];
    const size_t bit = x * size_t(bits);
    const int shift = 8 - bits - int(bit % 8);
    return (planeRow[bit / 8] >> shift) & ((1u << bits) - 1);
}

// The colours indices stand for, in memory order: the end palette, black
// and white, or the header's 16 colours.
void buildPalette(const Header& h, const uint8_t* endPalette, RedBlueOffsets order, uint8_t colours[256][3])
{
    const uint8_t blackAndWhite[] = {0, 0, 0, 255, 255, 255};
    const uint8_t* palette = h.endPalette() ? endPalette : h.monochrome() ? blackAndWhite : h.palette;
    const int count = h.endPalette() ? 256 : h.monochrome() ? 2 : HEADER_PALETTE_COLOURS;
    for (int i = 0; i < count; ++i) {
        colours[i][order.red] = palette[3 * i];
        colours[i][1] = palette[3 * i + 1];
        colours[i][order.blue] = palette[3 * i + 2];
    }
}

}  // namespace

// Everything refused before a pixel is read: the header, whether the file
// can hold the pixels and the palette, and the pixel limit, all known from
// the header and the file's size.
LoadResult checkPCXHeader(const FileHead& head, const PixelLimit& limit)
{
    if (head.fileSize < HEADER_SIZE) return LoadResult::damaged("the file ends inside the header");
    const Header h = parseHeader(head.bytes);
    if (h.xmax < h.xmin || h.ymax < h.ymin) return LoadResult::damaged("the header's window ends before it starts");
    const int pictureWidth = h.xmax - h.xmin + 1, pictureHeight = h.ymax - h.ymin + 1;
    if (LoadResult refusal = checkLayout(h); !refusal) return refusal;
    if (size_t(h.bytesPerLine) * 8 < size_t(pictureWidth) * size_t(h.bitsPerPixel))
        return LoadResult::damaged("the plane rows are shorter than the picture is wide");

    if (h.endPalette() && head.fileSize < HEADER_SIZE + PALETTE_SIZE)
        return LoadResult::damaged("the file is too short to hold its palette");
    const uint64_t dataEnd = h.endPalette() ? head.fileSize - PALETTE_SIZE : head.fileSize;

    // A packet is one byte for one sample or two for at most 63, so the data
    // bounds the samples it can hold; check that before allocating.
    const int64_t samples = int64_t(h.bytesPerLine) * h.planes * pictureHeight;
    const int64_t dataBytes = int64_t(dataEnd - HEADER_SIZE);
    if (samples > dataBytes / 2 * LONGEST_RUN + dataBytes % 2) return LoadResult::damaged(ENDS_IN_PIXELS);
    return admitPixels(pictureWidth, pictureHeight, limit);
}


LoadResult readPCX(const uint8_t* data, size_t size, PixelSink& sink)
{
    if (LoadResult judged = checkPCXHeader(FileHead::whole(data, size), sink.pixelLimit()); !judged) return judged;
    const Header h = parseHeader(data);
    const int pictureWidth = h.xmax - h.xmin + 1, pictureHeight = h.ymax - h.ymin + 1;
    const size_t width = size_t(pictureWidth);
    const size_t dataEnd = h.endPalette() ? size - PALETTE_SIZE : size;
    ByteCursor cursor(data + HEADER_SIZE, dataEnd - HEADER_SIZE);
    const size_t lineBytes = size_t(h.bytesPerLine) * h.planes;

    std::vector<uint8_t> line;  // one scan line: every plane row of it, in turn
    if (!tryResize(line, lineBytes)) return LoadResult::outOfMemory();
    const bool alpha = h.colourPlanes() && h.planes == 4;
    if (LoadResult begun = sink.beginRows(pictureWidth, pictureHeight, alpha ? FORMAT_RGBA8 : FORMAT_RGB8); !begun)
        return begun;

    const RedBlueOffsets order(sink.order());
    uint8_t colours[256][3] = {};  // red, green, blue in the file; memory order here
    const bool colourPlanes = h.colourPlanes();
    if (!colourPlanes) buildPalette(h, h.endPalette() ? data + size - PALETTE_SIZE : nullptr, order, colours);
    const int planeChannel[4] = {order.red, 1, order.blue, 3};
    const size_t channels = alpha ? 4 : 3;
    for (int y = 0; y < pictureHeight; ++y) {
        for (int k = 0; k < h.planes; ++k) {
            LoadResult refusal = unpackPlaneRow(cursor, line.data() + size_t(k) * h.bytesPerLine, h.bytesPerLine);
            if (!refusal) return refusal;
        }
        // Samples past the width are the row's padding.
        uint8_t* dst = sink.rowToFill(y);
        for (size_t x = 0; x < width; ++x, dst += channels) {
            if (colourPlanes) {
                for (int k = 0; k < h.planes; ++k) dst[planeChannel[k]] = line[size_t(k) * h.bytesPerLine + x];
                continue;
            }
            unsigned index = 0;
            for (int k = 0; k < h.planes; ++k)
                index |= sampleAt(line.data() + size_t(k) * h.bytesPerLine, x, h.bitsPerPixel) << k;
            std::memcpy(dst, colours[index], 3);
        }
        sink.rowFilled(y);
    }
    return {};
}

namespace {

void buildHeader(uint8_t* header, const Image& image, int planes)
{
    std::memset(header, 0, HEADER_SIZE);
    header[0] = 10;  // manufacturer
    header[1] = 5;   // version with a 256-colour palette
    header[2] = 1;   // run-length encoded
    header[3] = 8;   // bits per sample
    putU16le(header + 8, uint16_t(image.width - 1));
    putU16le(header + 10, uint16_t(image.height - 1));
    putU16le(header + 12, 72);
    putU16le(header + 14, 72);
    for (int k = 0; k < 16; ++k) std::memset(header + 16 + 3 * k, 15 - k, 3);
    header[65] = uint8_t(planes);
    putU16le(header + 66, uint16_t(image.width));  // bytes per plane row: no padding
    putU16le(header + 68, 1);
}

}  // namespace

bool Image::loadPCX(const char* fileName, ChannelOrder order, Levels levels)
{
    return loadWithReader(*this, readPCX, fileName, order, levels);
}

bool Image::savePCX(const char* fileName, ChannelOrder order) const
{
    if (!writerTakes(FileWriterKind::PCX, format)) return false;
    if (!pixels || width < 1 || height < 1 || width > LARGEST_SIDE || height > LARGEST_SIDE) return false;

    const int channels = getBytesPerPixel(format);
    const int planes = format == FORMAT_I8 ? 1 : 3;
    std::vector<uint8_t> packed;
    if (!tryResize(packed, 2 * size_t(width))) return false;
    uint8_t header[HEADER_SIZE];
    buildHeader(header, *this, planes);

    FileWriter writer;
    if (!writer.open(fileName) || !writer.write(header, HEADER_SIZE)) return writer.finish();
    // Planes red, green, blue: red is memory byte 0 in RGB_ORDER, else byte 2.
    const size_t rowBytes = size_t(width) * size_t(channels);
    for (int y = 0; y < height; ++y) {
        for (int k = 0; k < planes; ++k) {
            const int channel = planes == 1 || order == RGB_ORDER ? k : 2 - k;
            const uint8_t* samples = pixels + size_t(y) * rowBytes + channel;
            writer.write(packed.data(), packPlaneRow(samples, size_t(channels), size_t(width), packed.data()));
        }
    }
    if (format == FORMAT_I8) {  // grey palette: entry i is i, i, i
        uint8_t greys[1 + PALETTE_SIZE];
        greys[0] = PALETTE_MARKER;
        for (size_t n = 0; n < PALETTE_SIZE; ++n) greys[1 + n] = uint8_t(n / 3);
        writer.write(greys, sizeof greys);
    }
    return writer.finish();
}
