// DDS files: a 128-byte header (magic included), a 20-byte DX10 header in
// some, then the levels back to back. What the pixels are comes from the
// layout table (DDSLayouts); blocks the record has a format for pass through
// unchanged, 24- and 32-bit pixels are reordered between the file's order
// and memory, and everything else is unpacked to grey, RGB or RGBA.
#include "image/ByteOrder.h"
#include "image/ChannelSwap.h"
#include "image/FileBytes.h"
#include "image/Geometry.h"
#include "image/Image.h"
#include "image/Luma.h"
#include "image/formats/DDS.h"
#include "image/formats/DDSLayouts.h"
#include "image/formats/Decoding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t DDS_MAGIC = 0x20534444;  // "DDS "

// Header flags: the fields every reader needs (caps, height, width, pixel
// format), then pitch or linear size, and the mip count when there are levels.
constexpr uint32_t HEADER_FLAGS = 0x1007;  // caps, height, width, pixel format
constexpr uint32_t HEADER_FLAG_PITCH = 0x8, HEADER_FLAG_MIP_COUNT = 0x20000, HEADER_FLAG_LINEAR_SIZE = 0x80000;
// Caps: every file is a texture; one with levels is also complex (it holds
// more than one surface) and mip-mapped.
constexpr uint32_t CAPS_TEXTURE = 0x1000;
constexpr uint32_t CAPS_MIP_MAPPED = 0x400008;  // mip map, complex

void buildHeader(uint8_t* header, int width, int height, int levelCount, const DdsPixelFormatFields& pf)
{
    std::memset(header, 0, DDS_HEADER_SIZE);
    const bool mipMapped = levelCount > 1;
    // Readers size rows from the pitch (rows are not padded: a row of pixels
    // is width times the bytes of one), or the first level from the linear
    // size (every block of level 0).
    const bool blocks = isCompressed(pf.format);
    const uint64_t unitsAcross =
        blocks ? uint64_t(blocksAcross(width)) * uint64_t(blocksAcross(height)) : uint64_t(width);
    const uint32_t pitchOrSize = uint32_t(unitsAcross * uint64_t(getBytesPerPixel(pf.format)));
    uint32_t flags = HEADER_FLAGS | (blocks ? HEADER_FLAG_LINEAR_SIZE : HEADER_FLAG_PITCH);
    if (mipMapped) flags |= HEADER_FLAG_MIP_COUNT;
    putU32le(header + 0, DDS_MAGIC);
    putU32le(header + 4, 124);  // size of the header after the magic
    putU32le(header + 8, flags);
    putU32le(header + 12, uint32_t(height));
    putU32le(header + 16, uint32_t(width));
    putU32le(header + 20, pitchOrSize);
    // Depth (24) stays 0: a flat texture. A mip count of 0 means level 0 only.
    putU32le(header + 28, mipMapped ? uint32_t(levelCount) : 0);
    // The pixel format, 32 bytes: its size, flags, FourCC, bits per pixel,
    // and masks saying which bits of a pixel hold red, green, blue and alpha.
    putU32le(header + 76, 32);
    putU32le(header + 80, pf.flags);
    putU32le(header + 84, pf.fourCC);
    putU32le(header + 88, pf.bitCount);
    for (int i = 0; i < 4; ++i) putU32le(header + 92 + 4 * i, pf.masks[i]);
    putU32le(header + 108, mipMapped ? CAPS_TEXTURE | CAPS_MIP_MAPPED : CAPS_TEXTURE);
}

bool swapsChannels(PixelFormat format) { return format == FORMAT_RGB8 || format == FORMAT_RGBA8; }

// One channel out of a masked pixel, scaled to 0..255; `absent` where the file has no such channel.
class MaskedChannel {
public:
    MaskedChannel(uint32_t mask, uint8_t absent) : mask_(mask), absent_(absent)
    {
        if (!mask) return;
        while (!((mask_ >> shift_) & 1)) ++shift_;
        largest_ = uint64_t(mask_ >> shift_);
    }
    uint8_t operator()(uint32_t pixel) const
    {
        if (!mask_) return absent_;
        return uint8_t((uint64_t((pixel & mask_) >> shift_) * 255 + largest_ / 2) / largest_);
    }

private:
    uint32_t mask_;
    uint8_t absent_;
    int shift_ = 0;
    uint64_t largest_ = 1;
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

// Blocks the record has no format for, decoded level by level.
LoadResult decodeBlockLevels(const DdsLayout& layout, const uint8_t* source, ChannelOrder order, Image& image)
{
    std::vector<uint8_t> rgba;
    for (int level = 0; level < image.levelCount; ++level) {
        const int w = image.getWidth(level), h = image.getHeight(level);
        const size_t fileBytes = ddsFileLevelSize(layout, w, h);
        uint8_t* out = image.getPixels(level);
        const size_t pixels = size_t(w) * size_t(h);
        if (image.format == FORMAT_RGBA8) {
            decodeBlockLevel(layout.blocks, source, fileBytes, w, h, out, pixels * 4);
            if (order == BGR_ORDER) swapRedBlue(out, pixels, 4);
        } else {  // grey: the red channel of the decoded pixels
            if (!tryResize(rgba, pixels * 4)) return LoadResult::outOfMemory();
            decodeBlockLevel(layout.blocks, source, fileBytes, w, h, rgba.data(), rgba.size());
            for (size_t i = 0; i < pixels; ++i) out[i] = rgba[i * 4];
        }
        source += fileBytes;
    }
    return LoadResult();
}

LoadResult refusalOf(const DdsLayout& layout)
{
    return layout.damaged ? LoadResult::damaged(layout.refusal) : LoadResult::unsupported(layout.refusal);
}

// Sets the record's sides, format and the levels it takes: of the levels
// wanted, those the file holds in full (at least level 0, checked before
// anything is allocated), so the record never claims levels it lacks.
LoadResult takeLevels(const DdsFileHeader& header, size_t size, Levels levels, Image& image)
{
    const DdsLayout& layout = header.layout;
    image.width = header.width;
    image.height = header.height;
    image.format = layout.format;
    if (image.getMipMappedSize(0, ALL_LEVELS) <= 0) return LoadResult::tooLarge("the picture is too large to hold");
    if (size < header.dataOffset) return LoadResult::damaged("the file ends inside the DDS header");
    const int wanted = header.hasLevels && levels == WITH_MIP_LEVELS ? image.getMipLevelCount() : 1;
    const size_t available = size - header.dataOffset;
    size_t held = 0;
    image.levelCount = 0;
    for (int level = 0; level < wanted; ++level) {
        const size_t levelBytes = ddsFileLevelSize(layout, image.getWidth(level), image.getHeight(level));
        if (levelBytes == 0) return LoadResult::tooLarge("the picture is too large to hold");
        if (levelBytes > available - held) break;
        held += levelBytes;
        image.levelCount = level + 1;
    }
    if (image.levelCount == 0) return LoadResult::damaged("the file ends inside the first level");
    return LoadResult();
}

LoadResult decode(const DdsFileHeader& header, const uint8_t* data, size_t size, ChannelOrder order, Levels levels,
                  Image& image)
{
    const DdsLayout& layout = header.layout;
    if (layout.source == DdsSource::REFUSED) return refusalOf(layout);
    if (LoadResult taken = takeLevels(header, size, levels, image); !taken) return taken;

    // Room for the chain when levels were read, or will be built for pixels.
    const bool wholeChain = image.levelCount > 1 || (levels == WITH_MIP_LEVELS && !isCompressed(image.format));
    if (LoadResult allocated = allocateDecoded(image, levelsOf(wholeChain)); !allocated) return allocated;

    const uint8_t* source = data + header.dataOffset;
    switch (layout.source) {
    case DdsSource::COPY:
    case DdsSource::COPY_RED_FIRST: {
        const int n = image.getMipMappedSize(0, image.levelCount);
        std::memcpy(image.pixels, source, size_t(n));
        const bool redFirst = layout.source == DdsSource::COPY_RED_FIRST;
        if (swapsChannels(image.format) && (order == RGB_ORDER) != redFirst) {
            const int bytesPerPixel = getBytesPerPixel(image.format);
            swapRedBlue(image.pixels, size_t(n / bytesPerPixel), bytesPerPixel);
        }
        return LoadResult();
    }
    case DdsSource::MASKED:
        unpackMasked(layout, source, size_t(image.getPixelCount(0, image.levelCount)), order, image.pixels);
        return LoadResult();
    case DdsSource::BLOCKS: return decodeBlockLevels(layout, source, order, image);
    case DdsSource::REFUSED: break;
    }
    return LoadResult::unsupported(layout.refusal);
}

// Level 0 of 24- and 32-bit pixels made grey a strip at a time, giving the
// bytes of decoding them whole and then Image::toGrayScale, so that a 32-bit
// file is never also held as 32-bit pixels. Nothing else is done this way.
bool greyByStrips(const DdsLayout& layout)
{
    const bool colour = layout.format == FORMAT_RGB8 || layout.format == FORMAT_RGBA8;
    return colour && (layout.source == DdsSource::COPY || layout.source == DdsSource::COPY_RED_FIRST ||
                      layout.source == DdsSource::MASKED);
}

LoadResult decodeGreyByStrips(const DdsFileHeader& header, const uint8_t* data, size_t size, Image& image)
{
    const DdsLayout& layout = header.layout;
    if (LoadResult taken = takeLevels(header, size, LEVEL_ZERO_ONLY, image); !taken) return taken;
    image.format = FORMAT_I8;
    if (LoadResult allocated = allocateDecoded(image, LEVEL_ZERO_ONLY); !allocated) return allocated;

    constexpr size_t STRIP_PIXELS = 4096;
    uint8_t strip[STRIP_PIXELS * 4];
    const uint8_t* source = data + header.dataOffset;
    const size_t count = size_t(image.width) * size_t(image.height);
    const int bytes = layout.source == DdsSource::MASKED ? layout.fileBytesPerPixel : getChannels(layout.format);
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(STRIP_PIXELS, count - done);
        const uint8_t* pixel = source + done * size_t(bytes);
        uint8_t* grey = image.pixels + done;
        switch (layout.source) {
        case DdsSource::COPY: greyOfPixels(pixel, n, bytes, 2, 0, grey); break;  // B, G, R(, A)
        case DdsSource::COPY_RED_FIRST: greyOfPixels(pixel, n, bytes, 0, 2, grey); break;
        default:  // masked, unpacked to R, G, B, A first
            unpackMasked(layout, pixel, n, RGB_ORDER, strip);
            greyOfPixels(strip, n, 4, 0, 2, grey);
        }
        done += n;
    }
    return LoadResult();
}

}  // namespace

bool buildDDSHeader(uint8_t header[128], int width, int height, int levelCount, PixelFormat format)
{
    const DdsPixelFormatFields* pf = ddsFieldsFor(format);
    if (!pf || width < 1 || height < 1 || levelCount < 1) return false;
    buildHeader(header, width, height, levelCount, *pf);
    return true;
}

LoadResult decodeDDS(const uint8_t* data, size_t size, const DecodeOptions& options, Image& image)
{
    const Levels levels = levelsToRead(options.mips);
    return finishDecoding(image, decode(parseDDSHeader(data, size), data, size, options.order, levels, image));
}

LoadResult decodeDDSAsGreyHeights(const uint8_t* data, size_t size, const DecodeOptions& options, Image& image,
                                  DecodedRows*)
{
    const DdsFileHeader header = parseDDSHeader(data, size);
    const Levels levels = levelsToRead(options.mips);
    const bool byStrips = levels == LEVEL_ZERO_ONLY && greyByStrips(header.layout);
    return finishDecoding(image, byStrips ? decodeGreyByStrips(header, data, size, image)
                                          : decode(header, data, size, options.order, levels, image));
}

bool Image::loadDDS(const char* fileName, ChannelOrder order, Levels levels)
{
    FileByteBuffer bytes;
    return readFileBytes(fileName, bytes) &&
           bool(decodeDDS(bytes.data(), bytes.size(), {order, mipModeReading(levels)}, *this));
}

bool Image::saveDDS(const char* fileName, ChannelOrder order) const
{
    if (!writerTakes(FileWriterKind::DDS, format)) return false;
    const DdsPixelFormatFields* pf = ddsFieldsFor(format);
    if (!pf || !pixels || levelCount < 1) return false;
    const int n = getMipMappedSize(0, levelCount);
    if (n <= 0) return false;

    uint8_t header[DDS_HEADER_SIZE];
    buildHeader(header, width, height, levelCount, *pf);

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
