// PNG files through libpng and its stdio input and output. Every colour type
// and bit depth is read as 8-bit channels: 16-bit samples keep their high
// byte, palettes and small depths are expanded, transparency becomes alpha,
// and a background chunk composites it away. libpng's default handlers print
// its errors and warnings; an error then comes back here through the
// structure's setjmp recovery point. The functions that hold that point own
// no C++ objects, so the jump skips no destructor.
#include "../CheckedSize.h"
#include "../FileBytes.h"
#include "../Image.h"
#include "ChannelBuffer.h"
#include "../PartialFile.h"

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <png.h>

namespace {

constexpr size_t kSignatureSize = 8;
constexpr double kScreenGamma = 2.2;

PixelFormat formatForChannels(int channels)
{
    switch (channels) {
    case 1: return FORMAT_I8;
    case 3: return FORMAT_RGB8;
    case 4: return FORMAT_RGBA8;
    default: return FORMAT_NONE;  // 2: grey with alpha has no format of its own
    }
}

// Chunks the picture does not need (text, time, physical size, suggested
// palettes, ...) and unknown ones are skipped unread: libpng would give each
// a cleared buffer of the length it claims, so a file of a few bytes could
// make it allocate a gigabyte. The colour chunks (PLTE, tRNS, bKGD, gAMA,
// sRGB, cHRM, iCCP, sBIT) are still read.
void skipUnusedChunks(png_structp png)
{
    static const png_byte kUnused[] = "tEXt\0zTXt\0iTXt\0tIME\0pHYs\0sPLT\0hIST\0oFFs\0pCAL\0sCAL\0eXIf\0sTER";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnused, int(sizeof kUnused / 5));
}

// Deflate turns at most 1032 bytes into one, so the rows a header claims
// must fit what the file's size can hold before a buffer is allocated for them.
constexpr int64_t kMostInflatedBytesPerFileByte = 1032;

bool plausibleSize(int64_t rowBytes, int64_t height, long fileSize)
{
    return fileSize >= 0 && (rowBytes + 1) * height <= kMostInflatedBytesPerFileByte * fileSize;
}

// The transformations that turn any PNG into 8-bit channels in the order
// useRGB asks for.
void requestEightBitChannels(png_structp png, png_infop info, int bitDepth, int colorType, bool useRGB)
{
    if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
    if (bitDepth < 8) png_set_expand(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_expand(png);

    // The background colour is in the file's own form (a palette index for
    // palette files), hence need-expand.
    png_color_16p background;
    if (png_get_bKGD(png, info, &background))
        png_set_background(png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
    double fileGamma;
    if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, kScreenGamma, fileGamma);
    if (!useRGB) png_set_bgr(png);

    // Interlaced files are delivered in their final layout by png_read_image;
    // asking for it up front keeps libpng from warning that it had to.
    png_set_interlace_handling(png);
}

// Everything from the header to the end chunk. False after a libpng error
// (already printed) or a refused size; the caller then frees `rows`,
// destroys the structures and empties the record.
bool decode(Image& image, png_structp png, png_infop info, FILE* file, long fileSize, bool useRGB,
            bool wantLevels, png_bytep*& rows)
{
    if (setjmp(png_jmpbuf(png))) return false;

    png_init_io(png, file);
    png_set_sig_bytes(png, int(kSignatureSize));
    skipUnusedChunks(png);
    png_read_info(png, info);

    png_uint_32 width, height;
    int bitDepth, colorType;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) return false;
    if (!plausibleSize(int64_t(png_get_rowbytes(png, info)), int64_t(height), fileSize)) return false;
    image.width = int(width);
    image.height = int(height);

    requestEightBitChannels(png, info, bitDepth, colorType, useRGB);
    png_read_update_info(png, info);
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);

    const int channels = png_get_channels(png, info);
    int64_t rowBytes, levelBytes;
    if (bitDepth != 8 || !checkedMul(image.width, channels, rowBytes) ||
        !checkedMul(rowBytes, image.height, levelBytes) || png_get_rowbytes(png, info) != size_t(rowBytes))
        return false;

    image.format = formatForChannels(channels);
    if (!allocateDecodedPixels(image, channels, wantLevels)) return false;

    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * size_t(image.height)));
    if (!rows) return false;
    for (int y = 0; y < image.height; ++y) rows[y] = image.pixels + size_t(rowBytes) * size_t(y);

    png_read_image(png, rows);
    png_read_end(png, nullptr);  // chunks after the image data are read and dropped
    return true;
}

// Signature, header, level 0 row by row, end chunk. False after a libpng
// error (already printed).
bool encode(const Image& image, png_structp png, png_infop info, FILE* file, int colorType, bool useRGB)
{
    if (setjmp(png_jmpbuf(png))) return false;

    png_init_io(png, file);
    if (!useRGB) png_set_bgr(png);  // libpng swaps in its own copy of each row
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);

    const size_t rowBytes = size_t(image.width) * size_t(getChannels(image.format));
    for (int y = 0; y < image.height; ++y) png_write_row(png, image.pixels + rowBytes * size_t(y));
    png_write_end(png, info);
    return true;
}

}  // namespace

bool Image::loadPNG(const char* fileName, bool useRGB, bool wantLevels)
{
    FILE* file = std::fopen(fileName, "rb");
    if (!file) return false;
    const long fileSize = openFileSize(file);
    png_byte signature[kSignatureSize];
    if (std::fread(signature, 1, kSignatureSize, file) != kSignatureSize ||
        png_sig_cmp(signature, 0, kSignatureSize) != 0) {
        std::fclose(file);
        return false;
    }

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    png_bytep* rows = nullptr;
    const bool ok = info && decode(*this, png, info, file, fileSize, useRGB, wantLevels, rows);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!ok) clear();
    return ok;
}

bool Image::savePNG(const char* fileName, bool useRGB) const
{
    int colorType;
    switch (format) {
    case FORMAT_I8: colorType = PNG_COLOR_TYPE_GRAY; break;
    case FORMAT_RGB8: colorType = PNG_COLOR_TYPE_RGB; break;
    case FORMAT_RGBA8: colorType = PNG_COLOR_TYPE_RGB_ALPHA; break;
    default: return false;
    }
    if (!pixels || width <= 0 || height <= 0) return false;

    FILE* file = std::fopen(fileName, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info && encode(*this, png, info, file, colorType, useRGB);
    png_destroy_write_struct(&png, &info);
    ok = std::fclose(file) == 0 && ok;
    if (!ok) removePartialFile(fileName);
    return ok;
}
