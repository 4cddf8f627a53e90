// BMP files: a 14-byte file header, an information header of one of the
// usual sizes, a palette for pictures of up to 8 bits, and rows padded to
// four bytes, bottom-up unless the height is negative. Indices of 1, 2, 4 or
// 8 bits (8 and 4 also run-length coded), 24-bit pixels, and 16- or 32-bit
// pixels whose channels bit masks place are read. The writer uses the
// 40-byte header and bottom-up rows.
#include "image/formats/BMP.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "bytes/ByteCursor.h"
#include "bytes/ByteOrder.h"
#include "bytes/CheckedSize.h"
#include "image/ChannelMask.h"
#include "image/ChannelSwap.h"
#include "image/Image.h"
#include "image/formats/BMPRunLength.h"
#include "image/formats/Decoding.h"
#include "image/formats/PixelSink.h"
#include "system/FileBytes.h"

namespace {

constexpr size_t FILE_HEADER_SIZE = 14;
constexpr size_t INFO_HEADER_SIZE = 40;  // the one the writer uses
constexpr size_t HEADER_SIZE = FILE_HEADER_SIZE + INFO_HEADER_SIZE;
constexpr uint32_t CORE_HEADER_SIZE = 12;   // OS/2 1.x: 16-bit sides, 3-byte palette entries
constexpr uint16_t BMP_SIGNATURE = 0x4D42;  // "BM"
// Values of the compression field.
constexpr uint32_t STORED = 0, RUN_LENGTH_8 = 1, RUN_LENGTH_4 = 2, BIT_FIELDS = 3, EMBEDDED_JPEG = 4, EMBEDDED_PNG = 5,
                   ALPHA_BIT_FIELDS = 6;
// OS/2 2.x gives two of them other meanings.
constexpr uint32_t OS2_HUFFMAN = 3, OS2_RUN_LENGTH_24 = 4;
constexpr uint32_t MAX_PALETTE_ENTRIES = 256;
constexpr int64_t MOST_PIXELS_PER_CODE_BYTE = 128;  // a two-byte run of 255
constexpr int32_t PIXELS_PER_METRE = 2835;          // 72 dots per inch

const char* const ENDS_IN_HEADER = "the file ends inside the header";

struct Header {
    uint32_t dataOffset, infoSize, compression, coloursUsed;
    int32_t width, height;
    uint16_t bitCount;
    bool os2;  // an OS/2 header of 12, 16 or 64 bytes
};

// Reads the fields this reader uses; the file holds the whole information
// header. Fields a short OS/2 2.x header leaves out are zero.
Header parseHeader(ByteCursor& cursor)
{
    Header h{};
    cursor.seek(10);
    h.dataOffset = cursor.u32();
    h.infoSize = cursor.u32();
    h.os2 = h.infoSize == CORE_HEADER_SIZE || h.infoSize == 16 || h.infoSize == 64;
    if (h.infoSize == CORE_HEADER_SIZE) {
        h.width = cursor.u16();
        h.height = cursor.u16();
        cursor.skip(2);  // planes
        h.bitCount = cursor.u16();
        return h;
    }
    h.width = int32_t(cursor.u32());
    h.height = int32_t(cursor.u32());
    cursor.skip(2);  // planes
    h.bitCount = cursor.u16();
    if (h.infoSize >= 20) h.compression = cursor.u32();
    if (h.infoSize >= 36) {
        cursor.seek(46);
        h.coloursUsed = cursor.u32();
    }
    return h;
}

// Windows information headers of 40 bytes and the later, longer ones are
// read, and OS/2's of 12 and 64 bytes (16 when cut short). OS/2 files that
// hold icons, pointers or several bitmaps are not.
LoadResult checkInfoSize(uint32_t infoSize)
{
    switch (infoSize) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124: return {};
    }
    if (infoSize < 12) return LoadResult::damaged("the information header is too short");
    return LoadResult::unsupported("BMP information headers of " + std::to_string(infoSize) +
                                   " bytes are not supported");
}

// OS/2 icons, pointers and bitmap arrays start with these instead of "BM".
bool os2Signature(const uint8_t* data)
{
    for (const char* kind : {"BA", "CI", "CP", "IC", "PT"})
        if (data[0] == kind[0] && data[1] == kind[1]) return true;
    return false;
}

bool indexed(const Header& h) { return h.bitCount <= 8; }

// An 8-bit file is read whatever the high half of its compression field holds.
uint32_t compressionOf(const Header& h) { return h.bitCount == 8 ? h.compression & 0xFFFF : h.compression; }

// What the reader takes: indices of 1, 2, 4 and 8 bits, stored or (8 and 4)
// run-length coded; 24-bit pixels stored; 16- and 32-bit pixels stored or
// described by bit-field masks.
LoadResult checkLayout(const Header& h)
{
    const uint32_t compression = compressionOf(h);
    if (h.os2 && compression == OS2_HUFFMAN)
        return LoadResult::unsupported("Huffman-coded OS/2 BMP files are not supported");
    if (h.os2 && compression == OS2_RUN_LENGTH_24)
        return LoadResult::unsupported("run-length encoded 24-bit OS/2 BMP files are not supported");
    switch (compression) {
    case STORED:
    case RUN_LENGTH_8:
    case RUN_LENGTH_4:
    case BIT_FIELDS:
    case ALPHA_BIT_FIELDS: break;
    case EMBEDDED_JPEG: return LoadResult::unsupported("BMP files holding JPEG data are not supported");
    case EMBEDDED_PNG: return LoadResult::unsupported("BMP files holding PNG data are not supported");
    default:
        return LoadResult::unsupported("BMP compression type " + std::to_string(h.compression) + " is not supported");
    }
    switch (h.bitCount) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    case 64: return LoadResult::unsupported("64-bit BMP files are not supported");
    default: return LoadResult::damaged("BMP pixels cannot be " + std::to_string(h.bitCount) + " bits");
    }
    const std::string bits = std::to_string(h.bitCount) + "-bit";
    if (compression == RUN_LENGTH_8 && h.bitCount != 8)
        return LoadResult::damaged("RLE8 coding cannot hold " + bits + " pixels");
    if (compression == RUN_LENGTH_4 && h.bitCount != 4)
        return LoadResult::damaged("RLE4 coding cannot hold " + bits + " pixels");
    const bool masks = compression == BIT_FIELDS || compression == ALPHA_BIT_FIELDS;
    if (masks && h.bitCount != 16 && h.bitCount != 32)
        return LoadResult::damaged("bit-field masks cannot describe " + bits + " pixels");
    // Run-length data climbs from the bottom row.
    if ((compression == RUN_LENGTH_8 || compression == RUN_LENGTH_4) && h.height < 0)
        return LoadResult::damaged("run-length coded pixels cannot be stored top-down");
    return {};
}

struct Masks {
    uint32_t red, green, blue, alpha;
};

// Without masks, 16-bit pixels hold five bits each of red, green and blue,
// and 32-bit pixels a byte each with alpha in the fourth. With masks, they
// lie right after the 40-byte part of the information header; where they
// give no alpha and leave the fourth byte of a 32-bit pixel free, that byte
// is alpha as it is without masks.
LoadResult readMasks(ByteCursor& cursor, const Header& h, Masks& masks)
{
    const uint32_t compression = compressionOf(h);
    if (compression != BIT_FIELDS && compression != ALPHA_BIT_FIELDS) {
        masks = h.bitCount == 16 ? Masks{0x7C00, 0x3E0, 0x1F, 0} : Masks{0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
        return {};
    }
    cursor.seek(HEADER_SIZE);
    masks.red = cursor.u32();
    masks.green = cursor.u32();
    masks.blue = cursor.u32();
    const bool hasAlphaMask = compression == ALPHA_BIT_FIELDS || h.infoSize >= 56;
    masks.alpha = hasAlphaMask ? cursor.u32() : 0;
    if (!cursor.ok()) return LoadResult::damaged("the file ends inside the bit-field masks");

    const uint32_t colours = masks.red | masks.green | masks.blue;
    if (!masks.red || !masks.green || !masks.blue) return LoadResult::damaged("a bit-field mask is empty");
    if (h.bitCount == 16 && (colours | masks.alpha) > 0xFFFF)
        return LoadResult::damaged("a bit-field mask reaches past 16 bits");
    const uint32_t all[4] = {masks.red, masks.green, masks.blue, masks.alpha};
    for (int i = 0; i < 4; ++i) {
        if (!ChannelMask(all[i]).contiguous()) return LoadResult::damaged("a bit-field mask has gaps");
        for (int j = i + 1; j < 4; ++j)
            if (all[i] & all[j]) return LoadResult::damaged("bit-field masks overlap");
    }
    if (h.bitCount == 32 && masks.alpha == 0 && (colours & 0xFF000000u) == 0) masks.alpha = 0xFF000000u;
    return {};
}

// Palette entries: blue, green, red, then a reserved byte except in OS/2
// 1.x files. A shorter palette gives its count; without a count it runs up
// to the pixels.
struct Palette {
    size_t entries = 0;
    uint8_t colours[MAX_PALETTE_ENTRIES][3] = {};  // in memory channel order
};

LoadResult readPalette(ByteCursor& cursor, const Header& h, RedBlueOffsets order, Palette& palette)
{
    const size_t start = FILE_HEADER_SIZE + h.infoSize;
    const size_t entryBytes = h.infoSize == CORE_HEADER_SIZE ? 3 : 4;
    if (h.coloursUsed > MAX_PALETTE_ENTRIES)
        return LoadResult::damaged("the palette has more than " + std::to_string(MAX_PALETTE_ENTRIES) + " colours");
    size_t entries = h.coloursUsed;
    if (entries == 0) {
        const size_t room = h.dataOffset > start ? (h.dataOffset - start) / entryBytes : 0;
        const size_t most = size_t(1) << h.bitCount;
        entries = room < most ? room : most;
    }
    if (entries == 0) return LoadResult::damaged("the " + std::to_string(h.bitCount) + "-bit picture has no palette");
    cursor.seek(start);
    const uint8_t* bytes = cursor.take(entries * entryBytes);
    if (!bytes) return LoadResult::damaged("the file ends inside the palette");
    if (h.dataOffset < start + entries * entryBytes) return LoadResult::damaged("the pixels start inside the palette");
    palette.entries = entries;
    for (size_t i = 0; i < entries; ++i, bytes += entryBytes) {
        palette.colours[i][order.red] = bytes[2];
        palette.colours[i][1] = bytes[1];
        palette.colours[i][order.blue] = bytes[0];
    }
    return {};
}

// The index of pixel x in a row of packed indices, leftmost in the high bits.
uint8_t indexAt(const uint8_t* row, int x, int bits)
{
    const size_t bit = size_t(x) * size_t(bits);
    return uint8_t(row[bit / 8] >> (8 - bits - int(bit % 8)) & ((1 << bits) - 1));
}

LoadResult paintIndices(const uint8_t* row, int width, int bits, const Palette& palette, uint8_t* dst)
{
    for (int x = 0; x < width; ++x, dst += 3) {
        const uint8_t index = bits == 8 ? row[x] : indexAt(row, x, bits);
        if (index >= palette.entries) return LoadResult::damaged("a colour index points outside the palette");
        std::memcpy(dst, palette.colours[index], 3);
    }
    return {};
}

void paintMasked(const uint8_t* src, int width, int bytesPerPixel, const Masks& masks, RedBlueOffsets order,
                 uint8_t* dst)
{
    const ChannelMask red(masks.red), green(masks.green), blue(masks.blue), alpha(masks.alpha);
    const int channels = bytesPerPixel == 4 || masks.alpha ? 4 : 3;
    for (int x = 0; x < width; ++x, src += bytesPerPixel, dst += channels) {
        const uint32_t pixel = bytesPerPixel == 4 ? u32le(src) : u16le(src);
        dst[order.red] = red.eightBits(pixel);
        dst[1] = green.eightBits(pixel);
        dst[order.blue] = blue.eightBits(pixel);
        if (channels == 4) dst[3] = masks.alpha ? alpha.eightBits(pixel) : 255;
    }
}

// What the headers say, once judged.
struct Layout {
    Header h;
    Masks masks{};
    Palette palette;
    bool topDown = false;
    int rows = 0;
    bool runLength = false;
    int64_t stride = 0;
    PixelFormat format = FORMAT_NONE;
};

// Everything refused before a pixel is read: the headers, masks and
// palette (all within the head), whether the file can hold the pixels, and
// the pixel limit.
LoadResult judgeHeaders(const FileHead& head, RedBlueOffsets order, const PixelLimit& limit, Layout& layout)
{
    const uint64_t size = head.fileSize;
    if (size >= 2 && u16le(head.bytes) != BMP_SIGNATURE) {
        if (os2Signature(head.bytes))
            return LoadResult::unsupported("OS/2 icons, pointers and bitmap arrays are not supported");
        return LoadResult::damaged("the file does not start with \"BM\"");
    }
    // The information header's size comes first and says which header it is.
    // One running past the file is damage, however unusual the size it gives.
    if (size < FILE_HEADER_SIZE + 4) return LoadResult::damaged(ENDS_IN_HEADER);
    const uint32_t infoSize = u32le(head.bytes + FILE_HEADER_SIZE);
    if (infoSize > size - FILE_HEADER_SIZE) return LoadResult::damaged(ENDS_IN_HEADER);
    if (LoadResult refusal = checkInfoSize(infoSize); !refusal) return refusal;
    ByteCursor cursor(head.bytes, head.size);
    const Header h = layout.h = parseHeader(cursor);

    if (h.width == 0 || h.height == 0) return LoadResult::damaged("the header gives a side of zero");
    if (h.width < 0) return LoadResult::damaged("the header gives a negative width");
    if (h.height == INT32_MIN) return LoadResult::damaged("the header gives a height out of range");
    layout.topDown = h.height < 0;
    const int rows = layout.rows = layout.topDown ? -h.height : h.height;

    if (LoadResult refusal = checkLayout(h); !refusal) return refusal;
    if (!indexed(h) && h.bitCount != 24)
        if (LoadResult refusal = readMasks(cursor, h, layout.masks); !refusal) return refusal;

    const size_t paletteStart = FILE_HEADER_SIZE + h.infoSize;
    if (h.dataOffset < paletteStart) return LoadResult::damaged("the pixels start inside the headers");
    if (indexed(h))
        if (LoadResult refusal = readPalette(cursor, h, order, layout.palette); !refusal) return refusal;
    if (h.dataOffset > size) return LoadResult::damaged("the pixels start past the end of the file");

    // Every stored row must be in the file before anything is allocated; the
    // last row needs no padding.
    const uint32_t compression = compressionOf(h);
    const bool runLength = layout.runLength = compression == RUN_LENGTH_8 || compression == RUN_LENGTH_4;
    const int64_t rowBytes = (int64_t(h.width) * h.bitCount + 7) / 8;
    const int64_t stride = layout.stride = (rowBytes + 3) / 4 * 4;
    const int64_t pixelBytesHeld = int64_t(size - h.dataOffset);
    int64_t before;
    if (!checkedMul(stride, rows - 1, before)) return LoadResult::tooLarge("the picture is too large to hold");
    if (!runLength && before + rowBytes > pixelBytesHeld) return LoadResult::damaged("the file ends inside the pixels");
    // Moves and early ends let run-length data skip any number of pixels, so
    // a tiny file could ask for any size; pixels beyond what its runs could
    // write at their largest (255 for two bytes) are taken as damage.
    if (runLength && int64_t(h.width) * rows / MOST_PIXELS_PER_CODE_BYTE > pixelBytesHeld)
        return LoadResult::damaged("the run-length data is too short for the picture");

    layout.format = h.bitCount == 32 || layout.masks.alpha ? FORMAT_RGBA8 : FORMAT_RGB8;
    return admitPixels(h.width, rows, limit);
}

}  // namespace

LoadResult checkBMPHeader(const FileHead& head, const PixelLimit& limit)
{
    Layout layout;
    return judgeHeaders(head, RedBlueOffsets(RGB_ORDER), limit, layout);
}

LoadResult readBMP(const uint8_t* data, size_t size, PixelSink& sink)
{
    const ChannelOrder order = sink.order();
    Layout layout;
    if (LoadResult judged = judgeHeaders(FileHead::whole(data, size), RedBlueOffsets(order), sink.pixelLimit(), layout);
        !judged)
        return judged;
    const Header& h = layout.h;
    const int rows = layout.rows;
    const bool topDown = layout.topDown, runLength = layout.runLength;
    const int64_t stride = layout.stride;
    const Masks& masks = layout.masks;
    const Palette& palette = layout.palette;
    const size_t width = size_t(h.width);
    if (LoadResult begun = sink.beginRows(h.width, rows, layout.format); !begun) return begun;

    // Run-length data becomes one index a pixel; pixels it skips take the
    // first palette entry, as Pillow gives them.
    std::vector<uint8_t> expanded;
    if (runLength) {
        if (!tryResize(expanded, width * size_t(rows))) return LoadResult::outOfMemory();
        const LoadResult result =
            expandRunLength(data + h.dataOffset, size - h.dataOffset, h.bitCount, width, size_t(rows), expanded.data());
        if (!result) return result;
    }

    for (int k = 0; k < rows; ++k) {
        const uint8_t* src =
            runLength ? expanded.data() + size_t(k) * width : data + h.dataOffset + size_t(k) * size_t(stride);
        const int y = topDown ? k : rows - 1 - k;
        uint8_t* const dst = sink.rowToFill(y);
        if (indexed(h)) {
            const LoadResult result = paintIndices(src, h.width, runLength ? 8 : h.bitCount, palette, dst);
            if (!result) return result;
        } else if (h.bitCount == 24) {
            std::memcpy(dst, src, width * 3);
            if (order == RGB_ORDER) swapRedBlue(dst, width, 3);
        } else {
            paintMasked(src, h.width, h.bitCount / 8, masks, RedBlueOffsets(order), dst);
        }
        sink.rowFilled(y);
    }
    return {};
}

bool Image::loadBMP(const char* fileName, ChannelOrder order, Levels levels)
{
    return loadWithReader(*this, readBMP, fileName, order, levels);
}

bool Image::saveBMP(const char* fileName, ChannelOrder order) const
{
    if (!writerTakes(FileWriterKind::BMP, format)) return false;
    if (!pixels || width < 1 || height < 1) return false;

    const int bytesPerPixel = getBytesPerPixel(format);
    const size_t rowBytes = size_t(width) * size_t(bytesPerPixel);
    const size_t stride = (rowBytes + 3) / 4 * 4;
    const uint32_t paletteBytes = format == FORMAT_I8 ? 1024 : 0;
    const uint64_t imageBytes = uint64_t(stride) * uint64_t(height);
    const uint64_t fileBytes = HEADER_SIZE + paletteBytes + imageBytes;
    if (fileBytes > UINT32_MAX) return false;
    std::vector<uint8_t> row;  // padding stays zero
    if (!tryResize(row, stride)) return false;

    uint8_t header[HEADER_SIZE] = {};
    putU16le(header, BMP_SIGNATURE);
    putU32le(header + 2, uint32_t(fileBytes));
    putU32le(header + 10, uint32_t(HEADER_SIZE + paletteBytes));
    putU32le(header + 14, INFO_HEADER_SIZE);
    putU32le(header + 18, uint32_t(width));
    putU32le(header + 22, uint32_t(height));  // positive: bottom row first
    putU16le(header + 26, 1);
    putU16le(header + 28, uint16_t(8 * bytesPerPixel));
    putU32le(header + 34, uint32_t(imageBytes));
    putU32le(header + 38, PIXELS_PER_METRE);
    putU32le(header + 42, PIXELS_PER_METRE);

    FileWriter writer;
    if (!writer.open(fileName) || !writer.write(header, HEADER_SIZE)) return writer.finish();
    if (format == FORMAT_I8) {  // grey palette: entry k is k, k, k, k
        uint8_t greys[1024];
        for (int n = 0; n < 1024; ++n) greys[n] = uint8_t(n / 4);
        writer.write(greys, sizeof greys);
    }
    for (int y = height - 1; y >= 0; --y) {
        std::memcpy(row.data(), pixels + size_t(y) * rowBytes, rowBytes);
        if (order == RGB_ORDER && format != FORMAT_I8) swapRedBlue(row.data(), size_t(width), bytesPerPixel);
        if (!writer.write(row.data(), stride)) break;
    }
    return writer.finish();
}
