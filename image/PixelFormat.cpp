#include "image/PixelFormat.h"

namespace {

// Which writers take a format, as bits.
constexpr unsigned DDS_WRITER = 1u << int(FileWriterKind::DDS), TGA_WRITER = 1u << int(FileWriterKind::TGA),
                   BMP_WRITER = 1u << int(FileWriterKind::BMP), PCX_WRITER = 1u << int(FileWriterKind::PCX),
                   PNG_WRITER = 1u << int(FileWriterKind::PNG), JPEG_WRITER = 1u << int(FileWriterKind::JPEG);
constexpr unsigned EVERY_WRITER = DDS_WRITER | TGA_WRITER | BMP_WRITER | PCX_WRITER | PNG_WRITER | JPEG_WRITER;
constexpr unsigned ALPHA_WRITERS = EVERY_WRITER & ~JPEG_WRITER;  // JPEG has no alpha channel

struct FormatTraits {
    int channels;
    int bytesPerPixel;    // per 4x4 block when compressed
    int bytesPerChannel;  // 0 for packed and block formats
    bool compressed;
    bool boxFilter;  // createMipMaps can build its levels
    bool resamples;  // resize can sample it
    unsigned writers;
    HeightDepth heights = HeightDepth::NONE;  // of the records the normal map is derived from
};

// Indexed by PixelFormat id: the one place that knows what a format is.
constexpr FormatTraits TRAITS_BY_FORMAT[] = {
    {0, 0, 0, false, false, false, 0},            // FORMAT_NONE
    {1, 1, 1, false, true, true, EVERY_WRITER, HeightDepth::UINT8},  // FORMAT_I8
    {3, 3, 1, false, true, true, EVERY_WRITER},   // FORMAT_RGB8
    {4, 4, 1, false, true, true, ALPHA_WRITERS},  // FORMAT_RGBA8
    {1, 2, 2, false, true, false, 0, HeightDepth::UINT16},  // FORMAT_I16
    {2, 4, 2, false, false, false, 0},            // FORMAT_IA16
    {3, 6, 2, false, false, false, 0},            // FORMAT_RGB16
    {4, 8, 2, false, false, false, 0},            // FORMAT_RGBA16
    {1, 2, 2, false, false, false, 0},            // FORMAT_I16F
    {2, 4, 2, false, false, false, 0},            // FORMAT_IA16F
    {3, 6, 2, false, false, false, 0},            // FORMAT_RGB16F
    {4, 8, 2, false, false, false, 0},            // FORMAT_RGBA16F
    {1, 4, 4, false, true, false, 0, HeightDepth::FLOAT32},  // FORMAT_I32F
    {2, 8, 4, false, true, false, 0},             // FORMAT_IA32F
    {3, 12, 4, false, true, false, 0},            // FORMAT_RGB32F
    {4, 16, 4, false, true, false, 0},            // FORMAT_RGBA32F
    {3, 2, 0, false, true, false, DDS_WRITER},    // FORMAT_RGB565
    {3, 8, 0, true, false, false, DDS_WRITER},    // FORMAT_DXT1
    {4, 16, 0, true, false, false, DDS_WRITER},   // FORMAT_DXT3
    {4, 16, 0, true, false, false, DDS_WRITER},   // FORMAT_DXT5
    {2, 16, 0, true, false, false, DDS_WRITER},   // FORMAT_ATI2
    {1, 2, 0, false, false, false, 0},            // FORMAT_RESERVED21
    {1, 3, 0, false, false, false, 0},            // FORMAT_RESERVED22
};

constexpr int TABLE_ROWS = int(sizeof(TRAITS_BY_FORMAT) / sizeof(TRAITS_BY_FORMAT[0]));
static_assert(TABLE_ROWS == FORMAT_RESERVED22 + 1, "one row for every format id");

const FormatTraits& traits(PixelFormat format)
{
    static constexpr FormatTraits unknown = {0, 0, 0, false, false, false, 0};
    return format >= 0 && format < TABLE_ROWS ? TRAITS_BY_FORMAT[format] : unknown;
}

}  // namespace

int getChannels(PixelFormat format) { return traits(format).channels; }

int getBytesPerPixel(PixelFormat format) { return traits(format).bytesPerPixel; }

bool isCompressed(PixelFormat format) { return traits(format).compressed; }

int getBytesPerChannel(PixelFormat format) { return traits(format).bytesPerChannel; }

bool hasBoxFilter(PixelFormat format) { return traits(format).boxFilter; }

bool canResample(PixelFormat format) { return traits(format).resamples; }

bool writerTakes(FileWriterKind writer, PixelFormat format) { return traits(format).writers & (1u << int(writer)); }

HeightDepth heightDepthOf(PixelFormat format) { return traits(format).heights; }

PixelFormat heightFormatOf(HeightDepth depth)
{
    for (int format = 0; format < TABLE_ROWS; ++format)
        if (depth != HeightDepth::NONE && TRAITS_BY_FORMAT[format].heights == depth) return PixelFormat(format);
    return FORMAT_NONE;
}
