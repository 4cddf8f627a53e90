// DDS files: a 128-byte header (magic included) and the levels back to back.
// Block data passes through unchanged; only 24- and 32-bit pixels are
// reordered between the file's B, G, R(, A) (or R, G, B(, A), as its masks
// say) and memory.
#include "../ByteCursor.h"
#include "../ByteOrder.h"
#include "../ChannelSwap.h"
#include "../FileBytes.h"
#include "../Image.h"
#include "DDS.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = kDDSHeaderSize;
constexpr uint32_t kMagic = 0x20534444;  // "DDS "

constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

constexpr uint32_t kFourCCDXT1 = fourCC('D', 'X', 'T', '1');
constexpr uint32_t kFourCCDXT3 = fourCC('D', 'X', 'T', '3');
constexpr uint32_t kFourCCDXT5 = fourCC('D', 'X', 'T', '5');
constexpr uint32_t kFourCCATI2 = fourCC('A', 'T', 'I', '2');

// Header flags, pixel-format flags and caps of the published format.
constexpr uint32_t kHeaderFlags = 0x1007;       // caps, height, width, pixel format
constexpr uint32_t kHeaderFlagMipCount = 0x20000;
constexpr uint32_t kCapsTexture = 0x1000;
constexpr uint32_t kCapsMipMapped = 0x400008;  // mip map, complex
constexpr uint32_t kPixelAlpha = 0x1, kPixelFourCC = 0x4, kPixelRGB = 0x40, kPixelLuminance = 0x20000;

// Pixel-format flags that mark data other than plain RGB(A).
constexpr uint32_t kPixelAlphaOnly = 0x2, kPixelYUV = 0x200, kPixelBumpLuminance = 0x40000, kPixelBumpDuDv = 0x80000;
constexpr uint32_t kPixelPalettes = 0x8 | 0x10 | 0x20 | 0x800 | 0x1000;  // 4-, to-8-, 8-, 1- and 2-bit indices
constexpr uint32_t kPixelNotRGB =
    kPixelAlphaOnly | kPixelPalettes | kPixelYUV | kPixelLuminance | kPixelBumpLuminance | kPixelBumpDuDv;

struct HeaderFields {
    int32_t width, height, mipCount;
    uint32_t pixelFlags, fourCC, bitCount;
    uint32_t red, green, blue, alpha;  // channel masks
};

HeaderFields parseHeader(const uint8_t* header)
{
    ByteCursor cursor(header, kHeaderSize);
    HeaderFields fields;
    cursor.seek(12);
    fields.height = int32_t(cursor.u32());
    fields.width = int32_t(cursor.u32());
    cursor.seek(28);
    fields.mipCount = int32_t(cursor.u32());
    cursor.seek(80);
    fields.pixelFlags = cursor.u32();
    fields.fourCC = cursor.u32();
    fields.bitCount = cursor.u32();
    fields.red = cursor.u32();
    fields.green = cursor.u32();
    fields.blue = cursor.u32();
    fields.alpha = cursor.u32();
    return fields;
}

// What the reader makes of a header: the format, and for 24- and 32-bit
// pixels whether the file holds red in the first byte instead of blue.
struct PixelLayout {
    PixelFormat format = FORMAT_NONE;  // FORMAT_NONE: refused
    bool redFirst = false;
};

// The FourCC decides for the four block formats; any other FourCC names data
// this reader does not take. Uncompressed pixels are taken only in layouts
// whose masks say the bytes mean what the format holds: B, G, R(, A) or
// R, G, B(, A) bytes, or 5-6-5 words; masks left at zero mean those defaults.
// Every other layout (5-5-5, 4-4-4-4, 10-10-10-2, luminance, ...) is refused
// rather than shown in the wrong colours.
PixelLayout layoutOf(const HeaderFields& f)
{
    switch (f.fourCC) {
    case kFourCCDXT1: return {FORMAT_DXT1};
    case kFourCCATI2: return {FORMAT_ATI2};
    case kFourCCDXT3: return {FORMAT_DXT3};
    case kFourCCDXT5: return {FORMAT_DXT5};
    case 0: break;
    default: return {};
    }
    if (f.pixelFlags & kPixelNotRGB) return {};
    const bool masksUnset = f.red == 0 && f.green == 0 && f.blue == 0;
    switch (f.bitCount) {
    case 16:
        if ((masksUnset || (f.red == 0xf800 && f.green == 0x7e0 && f.blue == 0x1f)) && f.alpha == 0)
            return {FORMAT_RGB565};
        return {};
    case 24:
    case 32: {
        // Any alpha mask: the 24-bit files of the writer carry one too.
        const PixelFormat format = f.bitCount == 24 ? FORMAT_RGB8 : FORMAT_RGBA8;
        if (masksUnset || (f.red == 0xff0000 && f.green == 0xff00 && f.blue == 0xff)) return {format, false};
        if (f.red == 0xff && f.green == 0xff00 && f.blue == 0xff0000) return {format, true};
        return {};
    }
    default: return {};
    }
}

struct PixelFormatFields {
    PixelFormat format;
    uint32_t flags, fourCC, bitCount, masks[4];
};

constexpr PixelFormatFields kWritable[] = {
    {FORMAT_I8, kPixelLuminance, 0, 8, {0xff, 0, 0, 0}},
    {FORMAT_RGB8, kPixelRGB, 0, 24, {0xff0000, 0xff00, 0xff, 0xff000000}},
    {FORMAT_RGBA8, kPixelRGB | kPixelAlpha, 0, 32, {0xff0000, 0xff00, 0xff, 0xff000000}},
    {FORMAT_RGB565, kPixelRGB, 0, 16, {0xf800, 0x7e0, 0x1f, 0}},
    {FORMAT_DXT1, kPixelFourCC, kFourCCDXT1, 24, {0xff0000, 0xff00, 0xff, 0xff000000}},
    {FORMAT_DXT3, kPixelFourCC, kFourCCDXT3, 32, {0xff0000, 0xff00, 0xff, 0xff000000}},
    {FORMAT_DXT5, kPixelFourCC, kFourCCDXT5, 32, {0xff0000, 0xff00, 0xff, 0xff000000}},
    {FORMAT_ATI2, kPixelFourCC, kFourCCATI2, 16, {0xff0000, 0xff00, 0xff, 0xff000000}},
};

const PixelFormatFields* writableFields(PixelFormat format)
{
    for (const PixelFormatFields& fields : kWritable)
        if (fields.format == format) return &fields;
    return nullptr;
}

void buildHeader(uint8_t* header, int width, int height, int levelCount, const PixelFormatFields& pf)
{
    std::memset(header, 0, kHeaderSize);
    const bool mipMapped = levelCount > 1;
    putU32le(header + 0, kMagic);
    putU32le(header + 4, 124);
    putU32le(header + 8, mipMapped ? kHeaderFlags | kHeaderFlagMipCount : kHeaderFlags);
    putU32le(header + 12, uint32_t(height));
    putU32le(header + 16, uint32_t(width));
    putU32le(header + 28, mipMapped ? uint32_t(levelCount) : 0);
    putU32le(header + 76, 32);
    putU32le(header + 80, pf.flags);
    putU32le(header + 84, pf.fourCC);
    putU32le(header + 88, pf.bitCount);
    for (int i = 0; i < 4; ++i) putU32le(header + 92 + 4 * i, pf.masks[i]);
    putU32le(header + 108, mipMapped ? kCapsTexture | kCapsMipMapped : kCapsTexture);
}

bool swapsChannels(PixelFormat format) { return format == FORMAT_RGB8 || format == FORMAT_RGBA8; }

// Everything after the file is open; the caller closes it.
bool readDDS(Image& image, FILE* file, bool useRGB, bool wantLevels)
{
    const long size = openFileSize(file);
    uint8_t header[kHeaderSize];
    if (size < long(kHeaderSize) || std::fread(header, 1, kHeaderSize, file) != kHeaderSize) return false;
    if (u32le(header) != kMagic) return false;

    const HeaderFields fields = parseHeader(header);
    if (fields.width <= 0 || fields.height <= 0) return false;
    image.width = fields.width;
    image.height = fields.height;
    image.levelCount = fields.mipCount > 0 && wantLevels ? image.getMipLevelCount() : 1;

    const PixelLayout layout = layoutOf(fields);
    if (layout.format == FORMAT_NONE) return false;
    image.format = layout.format;

    // The whole chain must have a size, and the file must hold all of level
    // 0 before anything is allocated. Of further levels only those the file
    // holds in full are taken: the record never claims levels it lacks.
    const long available = size - long(kHeaderSize);
    if (image.getMipMappedSize(0, ALL_LEVELS) <= 0 || available < image.getMipMappedSize(0, 1)) return false;
    while (image.levelCount > 1 && image.getMipMappedSize(0, image.levelCount) > available) --image.levelCount;
    const int n = image.getMipMappedSize(0, image.levelCount);
    // Room for the chain when levels were read, or will be built for pixels.
    const bool wholeChain = image.levelCount > 1 || (wantLevels && swapsChannels(layout.format));
    if (!image.allocatePixels(wholeChain)) return false;
    if (std::fread(image.pixels, 1, size_t(n), file) != size_t(n)) return false;

    if (swapsChannels(layout.format) && useRGB != layout.redFirst) {
        const int bytesPerPixel = getBytesPerPixel(layout.format);
        swapRedBlue(image.pixels, size_t(n / bytesPerPixel), bytesPerPixel);
    }
    return true;
}

}  // namespace

bool buildDDSHeader(uint8_t header[128], int width, int height, int levelCount, PixelFormat format)
{
    const PixelFormatFields* pf = writableFields(format);
    if (!pf || width < 1 || height < 1 || levelCount < 1) return false;
    buildHeader(header, width, height, levelCount, *pf);
    return true;
}

bool Image::loadDDS(const char* fileName, bool useRGB, bool wantLevels)
{
    FILE* file = std::fopen(fileName, "rb");
    if (!file) return false;
    const bool ok = readDDS(*this, file, useRGB, wantLevels);
    std::fclose(file);
    if (!ok && ownsPixels) {
        std::free(pixels);
        pixels = nullptr;
    }
    return ok;
}

bool Image::saveDDS(const char* fileName, bool useRGB) const
{
    const PixelFormatFields* pf = writableFields(format);
    if (!pf || !pixels || levelCount < 1) return false;
    const int n = getMipMappedSize(0, levelCount);
    if (n <= 0) return false;

    uint8_t header[kHeaderSize];
    buildHeader(header, width, height, levelCount, *pf);

    FileWriter writer;
    if (!writer.open(fileName) || !writer.write(header, kHeaderSize)) return writer.finish();

    if (!useRGB || !swapsChannels(format)) {
        writer.write(pixels, size_t(n));
        return writer.finish();
    }
    // Reorder to B, G, R(, A) through a small scratch buffer, so the record's
    // own pixels are never touched.
    const int bytesPerPixel = getBytesPerPixel(format);
    constexpr size_t kChunkPixels = 16384;
    uint8_t chunk[kChunkPixels * 4];
    const size_t pixelCount = size_t(n) / bytesPerPixel;
    for (size_t done = 0; done < pixelCount;) {
        const size_t count = pixelCount - done < kChunkPixels ? pixelCount - done : kChunkPixels;
        std::memcpy(chunk, pixels + done * bytesPerPixel, count * bytesPerPixel);
        swapRedBlue(chunk, count, bytesPerPixel);
        if (!writer.write(chunk, count * bytesPerPixel)) break;
        done += count;
    }
    return writer.finish();
}
