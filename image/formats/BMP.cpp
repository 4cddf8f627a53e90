// BMP files: a 14-byte file header, an information header of one of the
// usual sizes, a palette for 8-bit pictures, and uncompressed rows padded to
// four bytes, bottom-up unless the height is negative. The writer uses the
// 40-byte header and bottom-up rows.
#include "BMP.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "../ByteCursor.h"
#include "../ByteOrder.h"
#include "../ChannelSwap.h"
#include "../CheckedSize.h"
#include "../FileBytes.h"
#include "../Image.h"
#include "Decoding.h"

namespace {

constexpr size_t FILE_HEADER_SIZE = 14;
constexpr size_t INFO_HEADER_SIZE = 40;  // the one the writer uses
constexpr size_t HEADER_SIZE = FILE_HEADER_SIZE + INFO_HEADER_SIZE;
constexpr uint16_t BMP_SIGNATURE = 0x4D42;  // "BM"
// Values of the compression field.
constexpr uint32_t STORED = 0, RUN_LENGTH_8 = 1, RUN_LENGTH_4 = 2, BIT_FIELDS = 3, EMBEDDED_JPEG = 4, EMBEDDED_PNG = 5,
                   ALPHA_BIT_FIELDS = 6;
constexpr int32_t PIXELS_PER_METRE = 2835;  // 72 dots per inch

const char* const ENDS_IN_HEADER = "the file ends inside the header";

struct Header {
    uint32_t dataOffset, infoSize, compression, coloursUsed;
    int32_t width, height;
    uint16_t bitCount;
};

// Reads the fields this reader uses; the file holds at least the first 40
// bytes of the information header.
Header parseHeader(ByteCursor& cursor)
{
    Header h;
    cursor.seek(10);
    h.dataOffset = cursor.u32();
    h.infoSize = cursor.u32();
    h.width = int32_t(cursor.u32());
    h.height = int32_t(cursor.u32());
    cursor.skip(2);  // planes
    h.bitCount = cursor.u16();
    h.compression = cursor.u32();
    cursor.seek(46);
    h.coloursUsed = cursor.u32();
    return h;
}

// Windows information headers of 40 bytes and the later, longer ones are
// read. OS/2 wrote 12- and 64-byte headers (16 when cut short) and files
// that hold icons, pointers or several bitmaps.
LoadResult checkInfoSize(uint32_t infoSize)
{
    switch (infoSize) {
    case 40:
    case 52:
    case 56:
    case 108:
    case 124: return {};
    case 12:
    case 16:
    case 64: return LoadResult::unsupported("OS/2 BMP headers are not supported");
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

// What the reader takes: 8-bit indices and 24-bit pixels stored as they are,
// and 32-bit pixels stored as they are or described by bit-field masks. An
// 8-bit file is read whatever the high half of its compression field holds.
LoadResult checkLayout(const Header& h)
{
    const uint32_t compression = h.bitCount == 8 ? h.compression & 0xFFFF : h.compression;
    switch (compression) {
    case STORED:
    case BIT_FIELDS:
    case ALPHA_BIT_FIELDS: break;
    case RUN_LENGTH_8: return LoadResult::unsupported("run-length encoded (RLE8) BMP files are not supported");
    case RUN_LENGTH_4: return LoadResult::unsupported("run-length encoded (RLE4) BMP files are not supported");
    case EMBEDDED_JPEG: return LoadResult::unsupported("BMP files holding JPEG data are not supported");
    case EMBEDDED_PNG: return LoadResult::unsupported("BMP files holding PNG data are not supported");
    default:
        return LoadResult::unsupported("BMP compression type " + std::to_string(h.compression) +
                                       " is not supported");
    }
    switch (h.bitCount) {
    case 8:
    case 24:
    case 32: break;
    case 1:
    case 2:
    case 4:
    case 16:
    case 64: return LoadResult::unsupported(std::to_string(h.bitCount) + "-bit BMP files are not supported");
    default: return LoadResult::damaged("BMP pixels cannot be " + std::to_string(h.bitCount) + " bits");
    }
    // Masks describe only 16- and 32-bit pixels.
    if (compression != STORED && h.bitCount != 32)
        return LoadResult::damaged("bit-field masks cannot describe " + std::to_string(h.bitCount) + "-bit pixels");
    return {};
}

// 32-bit files may describe their channels with bit masks, which lie right
// after the 40-byte part of the information header. Only the usual layout,
// blue, green, red, alpha from the lowest byte, is read; others are refused
// rather than shown in the wrong colours.
LoadResult checkMasks(ByteCursor& cursor, const Header& h)
{
    if (h.bitCount != 32 || h.compression == STORED) return {};
    cursor.seek(HEADER_SIZE);
    const uint32_t red = cursor.u32(), green = cursor.u32(), blue = cursor.u32();
    const bool hasAlphaMask = h.compression == ALPHA_BIT_FIELDS || h.infoSize >= 56;
    const uint32_t alpha = hasAlphaMask ? cursor.u32() : 0;
    if (!cursor.ok()) return LoadResult::damaged("the file ends inside the bit-field masks");
    if (red == 0xFF0000 && green == 0xFF00 && blue == 0xFF && (alpha == 0 || alpha == 0xFF000000u)) return {};
    return LoadResult::unsupported("BMP bit fields other than blue, green, red, alpha bytes are not supported");
}

LoadResult decode(const uint8_t* data, size_t size, bool useRGB, bool wantLevels, Image& image)
{
    if (size >= 2 && u16le(data) != BMP_SIGNATURE) {
        if (os2Signature(data))
            return LoadResult::unsupported("OS/2 icons, pointers and bitmap arrays are not supported");
        return LoadResult::damaged("the file does not start with \"BM\"");
    }
    // The information header's size comes first and says which header it is.
    // One running past the file is damage, however unusual the size it gives.
    if (size < FILE_HEADER_SIZE + 4) return LoadResult::damaged(ENDS_IN_HEADER);
    const uint32_t infoSize = u32le(data + FILE_HEADER_SIZE);
    if (infoSize > size - FILE_HEADER_SIZE) return LoadResult::damaged(ENDS_IN_HEADER);
    if (LoadResult refusal = checkInfoSize(infoSize); !refusal) return refusal;
    ByteCursor cursor(data, size);
    const Header h = parseHeader(cursor);

    if (h.width == 0 || h.height == 0) return LoadResult::damaged("the header gives a side of zero");
    if (h.width < 0) return LoadResult::damaged("the header gives a negative width");
    if (h.height == INT32_MIN) return LoadResult::damaged("the header gives a height out of range");
    const bool topDown = h.height < 0;
    const int rows = topDown ? -h.height : h.height;
    image.width = h.width;
    image.height = rows;

    if (LoadResult refusal = checkLayout(h); !refusal) return refusal;
    if (LoadResult refusal = checkMasks(cursor, h); !refusal) return refusal;

    // The palette follows the information header and the pixels follow it.
    // A shorter one gives its count; without a count it runs up to the pixels.
    const size_t paletteStart = FILE_HEADER_SIZE + h.infoSize;
    if (h.bitCount == 8 && h.coloursUsed > 256) return LoadResult::damaged("the palette has more than 256 colours");
    size_t paletteEntries = h.coloursUsed;
    if (paletteEntries == 0) {
        const size_t room = h.dataOffset > paletteStart ? (h.dataOffset - paletteStart) / 4 : 0;
        paletteEntries = room < 256 ? room : 256;
    }
    if (h.bitCount == 8 && paletteEntries == 0) return LoadResult::damaged("the 8-bit picture has no palette");
    const uint8_t* palette = nullptr;
    size_t pixelsStart = paletteStart;
    if (h.bitCount == 8) {
        cursor.seek(paletteStart);
        palette = cursor.take(paletteEntries * 4);
        if (!palette) return LoadResult::damaged("the file ends inside the palette");
        pixelsStart += paletteEntries * 4;
    }

    // Every row must be in the file before anything is allocated; the last
    // row needs no padding.
    if (h.dataOffset < paletteStart) return LoadResult::damaged("the pixels start inside the headers");
    if (h.dataOffset < pixelsStart) return LoadResult::damaged("the pixels start inside the palette");
    if (h.dataOffset > size) return LoadResult::damaged("the pixels start past the end of the file");
    const size_t bytesPerPixel = h.bitCount / 8;
    const int64_t rowBytes = int64_t(h.width) * int64_t(bytesPerPixel);
    const int64_t stride = (rowBytes + 3) / 4 * 4;
    int64_t before;
    if (!checkedMul(stride, rows - 1, before)) return LoadResult::tooLarge("the picture is too large to hold");
    if (before + rowBytes > int64_t(size - h.dataOffset)) return LoadResult::damaged("the file ends inside the pixels");

    image.format = h.bitCount == 32 ? FORMAT_RGBA8 : FORMAT_RGB8;
    if (LoadResult refusal = allocateDecoded(image, wantLevels); !refusal) return refusal;
    const size_t outRowBytes = size_t(image.width) * size_t(getBytesPerPixel(image.format));

    uint8_t colours[256][3] = {};  // the palette in memory channel order
    const ChannelOrder order(useRGB);
    for (size_t i = 0; palette && i < paletteEntries; ++i) {
        colours[i][order.red] = palette[4 * i + 2];
        colours[i][1] = palette[4 * i + 1];
        colours[i][order.blue] = palette[4 * i];
    }

    for (int k = 0; k < rows; ++k) {
        const uint8_t* src = data + h.dataOffset + size_t(k) * size_t(stride);
        uint8_t* dst = image.pixels + size_t(topDown ? k : rows - 1 - k) * outRowBytes;
        if (h.bitCount != 8) {
            std::memcpy(dst, src, outRowBytes);
            if (useRGB) swapRedBlue(dst, size_t(image.width), int(bytesPerPixel));
            continue;
        }
        for (int x = 0; x < image.width; ++x, dst += 3) {
            if (src[x] >= paletteEntries) return LoadResult::damaged("a colour index points outside the palette");
            std::memcpy(dst, colours[src[x]], 3);
        }
    }
    return {};
}

}  // namespace

LoadResult decodeBMP(const uint8_t* data, size_t size, bool useRGB, bool wantLevels, Image& image)
{
    return finishDecoding(image, decode(data, size, useRGB, wantLevels, image));
}

bool Image::loadBMP(const char* fileName, bool useRGB, bool wantLevels)
{
    std::vector<uint8_t> bytes;
    return readFileBytes(fileName, bytes) && bool(decodeBMP(bytes.data(), bytes.size(), useRGB, wantLevels, *this));
}

bool Image::saveBMP(const char* fileName, bool useRGB) const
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
        if (useRGB && format != FORMAT_I8) swapRedBlue(row.data(), size_t(width), bytesPerPixel);
        if (!writer.write(row.data(), stride)) break;
    }
    return writer.finish();
}
