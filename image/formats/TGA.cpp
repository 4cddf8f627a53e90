// TGA files: an 18-byte header, an optional image-id field and colour map,
// then the pixels, raw or run-length encoded: 8- or 16-bit indices into the
// colour map, true colour, or grey (with alpha at 16 bits). The reader
// follows the descriptor's origin bits; the writer stores uncompressed rows
// bottom-up.
#include "image/formats/TGA.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bytes/ByteCursor.h"
#include "bytes/ByteOrder.h"
#include "bytes/CheckedSize.h"
#include "image/ChannelSwap.h"
#include "image/Image.h"
#include "image/formats/Decoding.h"
#include "image/formats/PixelSink.h"
#include "system/FileBytes.h"

namespace {

constexpr size_t HEADER_SIZE = 18;
constexpr uint8_t TYPE_COLOUR_MAPPED = 1, TYPE_TRUE_COLOUR = 2, TYPE_GREY = 3;
constexpr uint8_t TYPE_RUN_LENGTH = 0x08;
constexpr uint8_t FIRST_WRITER_TYPE = 128;  // types from here up are defined by their writers
constexpr uint8_t RIGHT_TO_LEFT = 0x10;     // descriptor: pixels of a row stored right first
constexpr uint8_t TOP_FIRST = 0x20;         // descriptor: top row stored first
constexpr int LARGEST_SIDE = 65535;
constexpr size_t LONGEST_PACKET = 128;  // pixels in one run-length packet

const char* const ENDS_IN_PIXELS = "the file ends inside the pixels";

struct Header {
    uint8_t idLength, imageType, mapEntryBits, depth, descriptor;
    uint16_t mapFirst, mapLength, width, height;
};

Header parseHeader(const uint8_t* bytes)
{
    ByteCursor cursor(bytes, HEADER_SIZE);
    Header h;
    h.idLength = cursor.u8();
    cursor.skip(1);  // colour-map type: the map's length says whether there is one
    h.imageType = cursor.u8();
    h.mapFirst = cursor.u16();
    h.mapLength = cursor.u16();
    h.mapEntryBits = cursor.u8();
    cursor.skip(4);  // x and y origin
    h.width = cursor.u16();
    h.height = cursor.u16();
    h.depth = cursor.u8();
    h.descriptor = cursor.u8();
    return h;
}

// 5-5-5 colour words, as 15- and 16-bit pixels and map entries hold them.
// Channels are shifted up, so 31 becomes 248.
inline void unpack555(uint16_t word, uint8_t* out, RedBlueOffsets order)
{
    out[order.red] = uint8_t(((word >> 10) & 31) << 3);
    out[1] = uint8_t(((word >> 5) & 31) << 3);
    out[order.blue] = uint8_t((word & 31) << 3);
}

// The colour map, indexed by pixel value: entries in memory channel order,
// and the range of values the map defines.
struct Palette {
    std::vector<uint8_t> colours;  // three bytes for each value below `end`
    size_t first = 0, end = 0;

    bool holds(size_t value) const { return value >= first && value < end; }
    const uint8_t* colour(size_t value) const { return colours.data() + 3 * value; }
};

// The pixel value of an 8- or 16-bit index.
inline size_t indexAt(const uint8_t* pixel, size_t bytesPerPixel)
{
    return bytesPerPixel == 1 ? pixel[0] : u16le(pixel);
}

// Entries of 15, 16, 24 or 32 bits, as checkKind makes sure; only those that
// indices of the file's depth can reach are kept.
bool decodePalette(const uint8_t* map, const Header& h, RedBlueOffsets order, Palette& palette)
{
    const size_t entryBytes = (h.mapEntryBits + 7) / 8;
    const size_t values = size_t(1) << h.depth;
    palette.first = std::min<size_t>(h.mapFirst, values);
    palette.end = std::min<size_t>(size_t(h.mapFirst) + h.mapLength, values);
    if (!tryResize(palette.colours, 3 * palette.end)) return false;
    for (size_t value = palette.first; value < palette.end; ++value) {
        const uint8_t* entry = map + (value - h.mapFirst) * entryBytes;
        uint8_t* out = palette.colours.data() + 3 * value;
        if (entryBytes == 2) {
            unpack555(u16le(entry), out, order);
        } else {  // blue, green, red (, alpha, which a colour map does not keep)
            out[order.red] = entry[2];
            out[1] = entry[1];
            out[order.blue] = entry[0];
        }
    }
    return true;
}

// Expands run-length packets into pixelCount pixels of bytesPerPixel bytes.
// Every packet must lie within the data and within the picture.
LoadResult unpackRuns(ByteCursor& cursor, size_t bytesPerPixel, size_t pixelCount, uint8_t* out)
{
    for (size_t done = 0; done < pixelCount;) {
        const uint8_t head = cursor.u8();
        const size_t count = size_t(head & 0x7F) + 1;
        if (!cursor.ok()) return LoadResult::damaged(ENDS_IN_PIXELS);
        if (count > pixelCount - done)
            return LoadResult::damaged("a run-length packet runs past the end of the picture");
        uint8_t* dst = out + done * bytesPerPixel;
        if (head & 0x80) {
            const uint8_t* value = cursor.take(bytesPerPixel);
            if (!value) return LoadResult::damaged(ENDS_IN_PIXELS);
            for (size_t i = 0; i < count; ++i) std::memcpy(dst + i * bytesPerPixel, value, bytesPerPixel);
        } else {
            const uint8_t* values = cursor.take(count * bytesPerPixel);
            if (!values) return LoadResult::damaged(ENDS_IN_PIXELS);
            std::memcpy(dst, values, count * bytesPerPixel);
        }
        done += count;
    }
    return {};
}

// Hands the file's pixels to the sink a row at a time, top row first in the
// record and left to right, converting each with
// `convert(filePixel, pixel)` into pixels of `pixelBytes`.
template <typename Convert>
void placeRows(const uint8_t* src, size_t srcBytes, size_t pixelBytes, size_t w, size_t h, uint8_t descriptor,
               PixelSink& sink, Convert convert)
{
    const bool mirrored = descriptor & RIGHT_TO_LEFT;
    for (size_t fileRow = 0; fileRow < h; ++fileRow) {
        const size_t row = (descriptor & TOP_FIRST) ? fileRow : h - 1 - fileRow;
        uint8_t* dst = sink.rowToFill(int(row));
        for (size_t x = 0; x < w; ++x, src += srcBytes) {
            const size_t column = mirrored ? w - 1 - x : x;
            convert(src, dst + column * pixelBytes);
        }
        sink.rowFilled(int(row));
    }
}

// Colour-mapped pictures of 8- or 16-bit indices into 15-, 16-, 24- or
// 32-bit entries; true colour of 15, 16, 24 or 32 bits (and 8-bit grey);
// grey of 8 bits, or 16 bits of grey and alpha. Other depths and entry sizes
// make files of a kind not read here rather than damaged ones, as do type 0
// (no picture), the Huffman-coded types 32 and 33 and types from 128 up,
// which writers define for themselves. Other types below 128 are undefined,
// zero bits cannot hold anything, and 16-bit indices need a map to index:
// those are damage. (8-bit indices without a map load as grey.)
LoadResult checkKind(const Header& h)
{
    switch (h.imageType) {
    case 0: return LoadResult::unsupported("TGA files without a picture (type 0) are not supported");
    case 32:
    case 33: return LoadResult::unsupported("Huffman-coded TGA files are not supported");
    }
    const int kind = h.imageType & ~TYPE_RUN_LENGTH;
    if (kind != TYPE_COLOUR_MAPPED && kind != TYPE_TRUE_COLOUR && kind != TYPE_GREY) {
        const std::string type = std::to_string(h.imageType);
        if (h.imageType >= FIRST_WRITER_TYPE)
            return LoadResult::unsupported("TGA image type " + type + " is not supported");
        return LoadResult::damaged("the header gives an undefined image type (" + type + ")");
    }
    if (h.depth == 0) return LoadResult::damaged("the header gives pixels of zero bits");

    const std::string bits = std::to_string(h.depth) + "-bit ";
    switch (kind) {
    case TYPE_COLOUR_MAPPED:
        if (h.depth != 8 && h.depth != 16)
            return LoadResult::unsupported(bits + "colour-map indices are not supported");
        break;
    case TYPE_TRUE_COLOUR:
        if (h.depth != 8 && h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32)
            return LoadResult::unsupported(bits + "true-colour TGA files are not supported");
        break;
    default:
        if (h.depth != 8 && h.depth != 16) return LoadResult::unsupported(bits + "grey TGA files are not supported");
    }

    if (kind == TYPE_COLOUR_MAPPED && h.depth == 16 && h.mapLength == 0)
        return LoadResult::damaged("16-bit colour-map indices come without a colour map");
    // The map's entries matter only to the pictures that index it.
    if (kind != TYPE_COLOUR_MAPPED || h.mapLength == 0) return {};
    switch (h.mapEntryBits) {
    case 15:
    case 16:
    case 24:
    case 32: return {};
    case 0: return LoadResult::damaged("the colour map has entries of zero bits");
    default:
        return LoadResult::unsupported(std::to_string(h.mapEntryBits) + "-bit colour-map entries are not supported");
    }
}

}  // namespace

// Everything refused before a pixel is read: the header, the fields
// before the pixels, whether the file can hold the pixels, and the pixel
// limit, all known from the header and the file's size.
LoadResult checkTGAHeader(const FileHead& head, const PixelLimit& limit)
{
    if (head.fileSize < HEADER_SIZE) return LoadResult::damaged("the file ends inside the header");
    const Header h = parseHeader(head.bytes);
    if (LoadResult refusal = checkKind(h); !refusal) return refusal;
    if (h.width == 0 || h.height == 0) return LoadResult::damaged("the header gives a side of zero");
    const uint64_t pixelsStart = HEADER_SIZE + uint64_t(h.idLength);
    if (pixelsStart > head.fileSize) return LoadResult::damaged("the file ends inside the image ID");
    const uint64_t mapBytes = uint64_t(h.mapLength) * ((h.mapEntryBits + 7) / 8);
    if (mapBytes > head.fileSize - pixelsStart) return LoadResult::damaged("the file ends inside the colour map");

    // The data must be able to hold every pixel before anything is allocated:
    // raw pixels byte for byte, packets at most 128 pixels for 1 + bytesPerPixel bytes.
    const size_t bytesPerPixel = (h.depth + 7) / 8;  // 15 bits take two bytes
    const uint64_t dataBytesHeld = head.fileSize - pixelsStart - mapBytes;
    int64_t pixelCount, dataBytes;
    if (!checkedMul(h.width, h.height, pixelCount) || !checkedMul(pixelCount, bytesPerPixel, dataBytes))
        return LoadResult::tooLarge("the picture is too large to hold");
    if (h.imageType & TYPE_RUN_LENGTH) {
        if (uint64_t(pixelCount) > dataBytesHeld / (1 + bytesPerPixel) * LONGEST_PACKET)
            return LoadResult::damaged(ENDS_IN_PIXELS);
    } else if (uint64_t(dataBytes) > dataBytesHeld) {
        return LoadResult::damaged(ENDS_IN_PIXELS);
    }
    return admitPixels(h.width, h.height, limit);
}


LoadResult readTGA(const uint8_t* data, size_t size, PixelSink& sink)
{
    if (LoadResult judged = checkTGAHeader(FileHead::whole(data, size), sink.pixelLimit()); !judged) return judged;
    const Header h = parseHeader(data);
    const size_t bytesPerPixel = (h.depth + 7) / 8;
    // A colour map is used only by colour-mapped pictures; others may carry
    // one that means nothing to their pixels.
    const bool mapped = (h.imageType & ~TYPE_RUN_LENGTH) == TYPE_COLOUR_MAPPED && h.mapLength > 0;
    const bool greyWithAlpha = (h.imageType & ~TYPE_RUN_LENGTH) == TYPE_GREY && h.depth == 16;

    ByteCursor cursor(data, size);
    cursor.skip(HEADER_SIZE + h.idLength);
    const uint8_t* map = cursor.take(size_t(h.mapLength) * ((h.mapEntryBits + 7) / 8));
    const RedBlueOffsets order(sink.order());
    Palette palette;
    if (mapped && !decodePalette(map, h, order, palette)) return LoadResult::outOfMemory();

    const size_t pixelCount = size_t(h.width) * h.height, dataBytes = pixelCount * bytesPerPixel;
    const uint8_t* filePixels;
    std::vector<uint8_t> unpacked;
    if (h.imageType & TYPE_RUN_LENGTH) {
        if (!tryResize(unpacked, dataBytes)) return LoadResult::outOfMemory();
        if (LoadResult refusal = unpackRuns(cursor, bytesPerPixel, pixelCount, unpacked.data()); !refusal)
            return refusal;
        filePixels = unpacked.data();
    } else {
        filePixels = cursor.take(dataBytes);
    }
    // Every index must name an entry of the map.
    if (mapped) {
        for (size_t i = 0; i < pixelCount; ++i)
            if (!palette.holds(indexAt(filePixels + i * bytesPerPixel, bytesPerPixel)))
                return LoadResult::damaged("a colour index points outside the colour map");
    }

    PixelFormat format;
    if (mapped) {
        format = FORMAT_RGB8;
    } else if (h.depth == 8) {
        format = FORMAT_I8;
    } else {
        format = h.depth == 15 || h.depth == 24 ? FORMAT_RGB8 : FORMAT_RGBA8;
    }
    const size_t outBytes = size_t(getBytesPerPixel(format));
    if (LoadResult begun = sink.beginRows(h.width, h.height, format); !begun) return begun;
    // convert(filePixel, pixel) writes every byte of a pixel of the format.
    const auto place = [&](size_t fileBytes, auto convert) {
        placeRows(filePixels, fileBytes, outBytes, h.width, h.height, h.descriptor, sink, convert);
    };

    if (mapped) {
        place(bytesPerPixel, [&palette, bytesPerPixel](const uint8_t* s, uint8_t* d) {
            std::memcpy(d, palette.colour(indexAt(s, bytesPerPixel)), 3);
        });
        return {};
    }
    switch (h.depth) {
    case 8: place(1, [](const uint8_t* s, uint8_t* d) { d[0] = s[0]; }); break;
    case 15:  // 5-5-5 with no attribute bit
        place(2, [order](const uint8_t* s, uint8_t* d) { unpack555(u16le(s), d, order); });
        break;
    case 16:
        if (greyWithAlpha) {  // a grey byte, then its alpha
            place(2, [](const uint8_t* s, uint8_t* d) {
                d[0] = d[1] = d[2] = s[0];
                d[3] = s[1];
            });
        } else {
            place(2, [order](const uint8_t* s, uint8_t* d) {
                const uint16_t word = u16le(s);
                unpack555(word, d, order);
                d[3] = (word & 0x8000) ? 255 : 0;
            });
        }
        break;
    default:  // 24 and 32: blue, green, red (, alpha)
        place(bytesPerPixel, [order, bytesPerPixel](const uint8_t* s, uint8_t* d) {
            d[order.red] = s[2];
            d[1] = s[1];
            d[order.blue] = s[0];
            if (bytesPerPixel == 4) d[3] = s[3];
        });
    }
    return {};
}

namespace {

void buildHeader(uint8_t* header, const Image& image)
{
    std::memset(header, 0, HEADER_SIZE);
    const bool grey = image.format == FORMAT_I8;
    header[1] = grey ? 1 : 0;
    header[2] = grey ? TYPE_COLOUR_MAPPED : TYPE_TRUE_COLOUR;
    putU16le(header + 5, grey ? 256 : 0);
    header[7] = grey ? 24 : 0;
    putU16le(header + 12, uint16_t(image.width));
    putU16le(header + 14, uint16_t(image.height));
    header[16] = uint8_t(8 * getChannels(image.format));
    // Descriptor 0: bottom row first, left to right, no alpha bits declared.
}

}  // namespace

bool Image::loadTGA(const char* fileName, ChannelOrder order, Levels levels)
{
    return loadWithReader(*this, readTGA, fileName, order, levels);
}

bool Image::saveTGA(const char* fileName, ChannelOrder order) const
{
    if (!writerTakes(FileWriterKind::TGA, format)) return false;
    if (!pixels || width < 1 || height < 1 || width > LARGEST_SIDE || height > LARGEST_SIDE) return false;

    const int bytesPerPixel = getBytesPerPixel(format);
    const size_t rowBytes = size_t(width) * bytesPerPixel;
    std::vector<uint8_t> row;
    if (!tryResize(row, rowBytes)) return false;
    uint8_t header[HEADER_SIZE];
    buildHeader(header, *this);

    FileWriter writer;
    if (!writer.open(fileName) || !writer.write(header, HEADER_SIZE)) return writer.finish();
    if (format == FORMAT_I8) {  // written as indices into a grey colour map
        uint8_t greyMap[256 * 3];
        for (int i = 0; i < 256 * 3; ++i) greyMap[i] = uint8_t(i / 3);
        writer.write(greyMap, sizeof greyMap);
    }
    // Rows bottom-up; colour pixels as blue, green, red (, alpha).
    for (int y = height - 1; y >= 0; --y) {
        std::memcpy(row.data(), pixels + size_t(y) * rowBytes, rowBytes);
        if (order == RGB_ORDER && format != FORMAT_I8) swapRedBlue(row.data(), size_t(width), bytesPerPixel);
        if (!writer.write(row.data(), rowBytes)) break;
    }
    return writer.finish();
}
