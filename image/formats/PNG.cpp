// PNG files through libpng: read from the file's bytes in memory, written
// through stdio. Every colour type and bit depth is read as 8-bit channels:
// 16-bit samples keep their high byte, palettes and small depths are
// expanded, transparency becomes alpha, a background chunk composites it
// away, and grey with alpha becomes RGBA. Asked for, 16-bit grey without
// transparency keeps all its bits (FORMAT_I16, little-endian). A sink that
// wants each channel apart gets 16-bit samples kept (little-endian) and
// alpha never composited; one that wants the samples as stored gets no
// gamma correction and no compositing. Files without
// interlacing are read row by row into the sink. libpng's
// messages are printed as its default handlers print them; an error then
// comes back here through the structure's setjmp recovery point, with the
// message kept as the reason. The functions that hold that point own no
// C++ objects, so the jump skips no destructor.
#include "image/formats/PNG.h"
#include "bytes/CheckedSize.h"
#include "image/Image.h"
#include "image/formats/Decoding.h"
#include "image/formats/LibraryMessages.h"
#include "image/formats/PixelSink.h"
#include "system/FileBytes.h"
#include "system/PartialFile.h"

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>

namespace {

constexpr size_t SIGNATURE_SIZE = 8;
constexpr double SCREEN_GAMMA = 2.2;

// The row pointers of an interlaced decode, freed by the caller whatever happens.
struct DecodeBuffers {
    png_bytep* rows = nullptr;
};

PixelFormat formatForChannels(int channels, int bitDepth)
{
    const bool wide = bitDepth == 16;
    switch (channels) {
    case 1: return wide ? FORMAT_I16 : FORMAT_I8;
    case 3: return wide ? FORMAT_RGB16 : FORMAT_RGB8;
    case 4: return wide ? FORMAT_RGBA16 : FORMAT_RGBA8;
    default: return FORMAT_NONE;
    }
}

// The bytes libpng reads from (the whole file, or its head), and the
// message of the error that ended a decode, kept for the reason.
struct MemoryInput {
    const uint8_t* data;
    size_t size;
    uint64_t fileSize;
    size_t position = SIGNATURE_SIZE;
    char error[160] = "";
    bool pastHead = false;  // a read ran past a head into the rest of the file
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (length > input->size - input->position) {
        if (input->size < input->fileSize) {
            input->pastHead = true;
            png_longjmp(png, 1);
        }
        png_error(png, "the file ends too soon");
    }
    std::memcpy(out, input->data + input->position, length);
    input->position += length;
}

// Says what libpng's default handler prints, and keeps the message.
[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    sayLibraryMessage("libpng error: ", message);
    auto* input = static_cast<MemoryInput*>(png_get_error_ptr(png));
    std::snprintf(input->error, sizeof input->error, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp message) { sayLibraryMessage("libpng warning: ", message); }

// Chunks the picture does not need (text, time, physical size, suggested
// palettes, ...) and unknown ones are skipped unread: libpng would give each
// a cleared buffer of the length it claims, so a file of a few bytes could
// make it allocate a gigabyte. The colour chunks (PLTE, tRNS, bKGD, gAMA,
// sRGB, cHRM, iCCP, sBIT) are still read.
void skipUnusedChunks(png_structp png)
{
    static const png_byte UNUSED_CHUNKS[] = "tEXt\0zTXt\0iTXt\0tIME\0pHYs\0sPLT\0hIST\0oFFs\0pCAL\0sCAL\0eXIf\0sTER";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, UNUSED_CHUNKS, int(sizeof UNUSED_CHUNKS / 5));
}

// Deflate turns at most 1032 bytes into one, so the rows a header claims
// must fit what the file's size can hold before a buffer is allocated for them.
constexpr int64_t MOST_INFLATED_BYTES_PER_FILE_BYTE = 1032;

bool plausibleSize(int64_t rowBytes, int64_t height, uint64_t fileSize)
{
    return (rowBytes + 1) * height <= MOST_INFLATED_BYTES_PER_FILE_BYTE * int64_t(fileSize);
}

// Whether the sink keeps 16-bit samples of every layout, and whether it
// wants them bent for the screen.
bool keepsWideChannels(const PixelSink& sink) { return sink.channelReading() == ChannelReading::EACH_CHANNEL; }
bool correctsGamma(const PixelSink& sink) { return sink.samples() == SAMPLES_AS_DISPLAYED; }

// The transformations that turn any PNG into 8-bit channels in the order
// asked for, or 16-bit ones where the file has them and the sink keeps them.
void requestChannels(png_structp png, png_infop info, int bitDepth, int colorType, const PixelSink& sink)
{
    if (bitDepth == 16 && keepsWideChannels(sink)) png_set_swap(png);
    else if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
    if (bitDepth < 8) png_set_expand(png);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS);
    if (transparency) png_set_expand(png);

    // The background colour is in the file's own form (a palette index for
    // palette files), hence need-expand.
    // Channels taken apart, and samples as stored, keep their alpha.
    png_color_16p background;
    const bool composited = !keepsWideChannels(sink) && correctsGamma(sink) && png_get_bKGD(png, info, &background);
    if (composited) png_set_background(png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
    // Grey that keeps an alpha channel has no 8-bit format of its own.
    const bool grey = !(colorType & PNG_COLOR_MASK_COLOR);
    if (grey && !composited && ((colorType & PNG_COLOR_MASK_ALPHA) || transparency)) png_set_gray_to_rgb(png);
    double fileGamma;
    if (correctsGamma(sink) && png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, SCREEN_GAMMA, fileGamma);
    if (sink.order() == BGR_ORDER) png_set_bgr(png);

    // Interlaced files are delivered in their final layout by png_read_image;
    // asking for it up front keeps libpng from warning that it had to.
    png_set_interlace_handling(png);
}

// 16-bit grey with no alpha and no transparent value: the one layout read
// wide when asked, as FORMAT_I16 with its samples little-endian.
bool readsAsWideGrey(png_structp png, png_infop info, int bitDepth, int colorType)
{
    return bitDepth == 16 && colorType == PNG_COLOR_TYPE_GRAY && !png_get_valid(png, info, PNG_INFO_tRNS);
}

void requestWideGrey(png_structp png, png_infop info, const PixelSink& sink)
{
    png_set_swap(png);
    double fileGamma;
    if (correctsGamma(sink) && png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, SCREEN_GAMMA, fileGamma);
    png_set_interlace_handling(png);
}

// The chunks up to the image data, and what they refuse: the sides, the
// pixel limit, more rows than the file's size can hold. A libpng error
// returns to the caller's recovery point, before any C++ object here lives.
LoadResult readChunksBeforeData(png_structp png, png_infop info, MemoryInput& input, const PixelLimit& limit)
{
    png_set_read_fn(png, &input, readFromMemory);
    png_set_sig_bytes(png, int(SIGNATURE_SIZE));
    skipUnusedChunks(png);
    png_read_info(png, info);

    png_uint_32 width, height;
    png_get_IHDR(png, info, &width, &height, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return LoadResult::tooLarge("the picture is too large to hold");
    if (LoadResult admitted = admitPixels(int(width), int(height), limit); !admitted) return admitted;
    if (!plausibleSize(int64_t(png_get_rowbytes(png, info)), int64_t(height), input.fileSize))
        return LoadResult::damaged("the header claims more rows than the file can hold");
    return LoadResult();
}

// The same from a head alone: what it refuses, or success when it needs
// bytes past the head.
LoadResult judgeHead(png_structp png, png_infop info, MemoryInput& input, const PixelLimit& limit)
{
    if (setjmp(png_jmpbuf(png))) return input.pastHead ? LoadResult() : LoadResult::damaged(input.error);
    return readChunksBeforeData(png, info, input, limit);
}

// Everything from the header to the end chunk. On a libpng error (already
// printed) or a refusal the caller frees the buffers, destroys the
// structures and empties the record.
LoadResult decode(PixelSink& sink, png_structp png, png_infop info, MemoryInput& input, DecodeBuffers& buffers)
{
    if (setjmp(png_jmpbuf(png))) return LoadResult::damaged(input.error);

    if (LoadResult judged = readChunksBeforeData(png, info, input, sink.pixelLimit()); !judged) return judged;
    png_uint_32 width, height;
    int bitDepth, colorType;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);

    const bool wide = sink.keepsWideGrey() && readsAsWideGrey(png, info, bitDepth, colorType);
    const int depthWanted = wide || (bitDepth == 16 && keepsWideChannels(sink)) ? 16 : 8;
    if (wide) requestWideGrey(png, info, sink);
    else requestChannels(png, info, bitDepth, colorType, sink);
    png_read_update_info(png, info);
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);

    const PixelFormat decoded = formatForChannels(png_get_channels(png, info), bitDepth);
    int64_t rowBytes;
    if (bitDepth != depthWanted || decoded == FORMAT_NONE ||
        !checkedMul(int64_t(width), getBytesPerPixel(decoded), rowBytes) ||
        png_get_rowbytes(png, info) != size_t(rowBytes))
        return LoadResult::unsupported("this PNG layout cannot be read as 8-bit channels");

    // Rows without interlacing come one at a time; interlaced ones arrive
    // in passes, so the picture is filled whole.
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
        if (LoadResult begun = sink.beginRows(int(width), int(height), decoded); !begun) return begun;
        for (int y = 0; y < int(height); ++y) {
            png_read_row(png, sink.rowToFill(y), nullptr);
            sink.rowFilled(y);
        }
    } else {
        if (LoadResult begun = sink.beginLevels(int(width), int(height), decoded); !begun) return begun;
        buffers.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * size_t(height)));
        if (!buffers.rows) return LoadResult::outOfMemory();
        for (int y = 0; y < int(height); ++y) buffers.rows[y] = sink.levelBytes() + size_t(rowBytes) * size_t(y);
        png_read_image(png, buffers.rows);
    }
    png_read_end(png, nullptr);  // chunks after the image data are read and dropped
    return LoadResult();
}

// Signature, header, level 0 row by row, end chunk. False after a libpng
// error (already printed).
bool encode(const Image& image, png_structp png, png_infop info, FILE* file, int colorType, ChannelOrder order)
{
    if (setjmp(png_jmpbuf(png))) return false;

    png_init_io(png, file);
    if (order == BGR_ORDER) png_set_bgr(png);  // libpng swaps in its own copy of each row
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);

    const size_t rowBytes = size_t(image.width) * size_t(getChannels(image.format));
    for (int y = 0; y < image.height; ++y) png_write_row(png, image.pixels + rowBytes * size_t(y));
    png_write_end(png, info);
    return true;
}

}  // namespace

LoadResult checkPNGHeader(const FileHead& head, const PixelLimit& limit)
{
    if (head.fileSize < SIGNATURE_SIZE || png_sig_cmp(head.bytes, 0, SIGNATURE_SIZE) != 0)
        return LoadResult::damaged("not a PNG file (no PNG signature)");
    return holdingLibraryMessages([&] {
        MemoryInput input{head.bytes, head.size, head.fileSize};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, onError, onWarning);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        const LoadResult result = info ? judgeHead(png, info, input, limit) : LoadResult::outOfMemory();
        png_destroy_read_struct(&png, &info, nullptr);
        return result;
    });
}

LoadResult readPNG(const uint8_t* data, size_t size, PixelSink& sink)
{
    if (size < SIGNATURE_SIZE || png_sig_cmp(data, 0, SIGNATURE_SIZE) != 0)
        return LoadResult::damaged("not a PNG file (no PNG signature)");
    MemoryInput input{data, size, size};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    DecodeBuffers buffers;
    const LoadResult result = info ? decode(sink, png, info, input, buffers) : LoadResult::outOfMemory();
    std::free(buffers.rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

bool Image::loadPNG(const char* fileName, ChannelOrder order, Levels levels)
{
    const bool ok = loadWithReader(*this, readPNG, fileName, order, levels);
    if (!ok) clear();
    return ok;
}

bool Image::savePNG(const char* fileName, ChannelOrder order) const
{
    int colorType;
    if (!writerTakes(FileWriterKind::PNG, format)) return false;
    const int channels = getChannels(format);
    colorType = channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
    if (!pixels || width <= 0 || height <= 0) return false;

    FILE* file = std::fopen(fileName, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info && encode(*this, png, info, file, colorType, order);
    png_destroy_write_struct(&png, &info);
    ok = std::fclose(file) == 0 && ok;
    if (!ok) removePartialFile(fileName);
    return ok;
}
