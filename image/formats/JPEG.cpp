// JPEG files through libjpeg, read from the file's bytes in memory. Rows are
// decoded straight into the record's buffer and encoded straight from it;
// two-component files (grey and alpha) are widened to RGBA row by row. A fatal library error prints the
// library's message as the standard handler does, then comes back here
// through setjmp/longjmp instead of ending the process; the functions that
// hold the recovery point own no C++ objects, so the jump skips no destructor.
#include "image/formats/JPEG.h"
#include "bytes/CheckedSize.h"
#include "image/ChannelSwap.h"
#include "image/Image.h"
#include "image/formats/Decoding.h"
#include "image/formats/LibraryMessages.h"
#include "image/formats/PixelSink.h"
#include "system/FileBytes.h"
#include "system/PartialFile.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// The standard error manager with one change: a fatal error returns to
// `recovery`. Warnings keep the standard behaviour: the first of a call is
// printed, the rest are counted.
struct RecoverableErrors {
    jpeg_error_mgr manager;  // first member, so the library's pointer leads back here
    std::jmp_buf recovery;
    char message[JMSG_LENGTH_MAX];  // the fatal error's text, kept for the reason
};

[[noreturn]] void returnToRecoveryPoint(j_common_ptr codec)
{
    (*codec->err->output_message)(codec);
    auto* errors = reinterpret_cast<RecoverableErrors*>(codec->err);
    (*codec->err->format_message)(codec, errors->message);
    std::longjmp(errors->recovery, 1);
}

// Fatal errors that name something this build of the library does not do
// (lossless or 12-bit files, unusual sampling), rather than damage.
bool namesAnUnsupportedFeature(int messageCode)
{
    switch (messageCode) {
    case JERR_SOF_UNSUPPORTED:
    case JERR_BAD_PRECISION:
    case JERR_ARITH_NOTIMPL:
    case JERR_CCIR601_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_FRACT_SAMPLE_NOTIMPL:
    case JERR_NOTIMPL:
    case JERR_NOT_COMPILED: return true;
    default: return false;
    }
}

// Says what the standard manager prints, "<message>\n".
void sayMessage(j_common_ptr codec)
{
    char text[JMSG_LENGTH_MAX];
    (*codec->err->format_message)(codec, text);
    sayLibraryMessage("", text);
}

jpeg_error_mgr* installRecoverableErrors(RecoverableErrors& errors)
{
    jpeg_error_mgr* manager = jpeg_std_error(&errors.manager);
    manager->error_exit = returnToRecoveryPoint;
    manager->output_message = sayMessage;
    return manager;
}

// Up to this many pixels (1024 x 1024) any file may declare, so that cut-off
// small files still load with what decodes. Beyond it the coded image data
// (comments, metadata and padding do not count) must be able to hold the
// picture: a Huffman-coded scan spends at least one bit on every 8x8 block
// of the full-size component, for its DC difference. Arithmetic coding has
// no such floor (a flat picture costs a small fraction of a bit a block), so
// there a byte must come for every 16384 pixels, far below what any encoder
// reaches on real pictures, while a few hundred bytes of forged header can
// demand neither gigabytes nor the decoding of millions of empty blocks.
constexpr int64_t ALWAYS_ACCEPTED_PIXELS = int64_t(1) << 20;
constexpr int64_t MOST_ARITHMETIC_PIXELS_PER_BYTE = 16384;

LoadResult admitCodedSize(const jpeg_decompress_struct& codec, int64_t codedBytes)
{
    const int64_t pixelCount = int64_t(codec.image_width) * codec.image_height;
    if (pixelCount <= ALWAYS_ACCEPTED_PIXELS) return LoadResult();
    bool plausible;
    if (codec.arith_code) {
        plausible = pixelCount / MOST_ARITHMETIC_PIXELS_PER_BYTE <= codedBytes;
    } else {
        const int64_t blocks = (int64_t(codec.image_width) + 7) / 8 * ((int64_t(codec.image_height) + 7) / 8);
        plausible = blocks <= codedBytes * 8;
    }
    return plausible ? LoadResult() : LoadResult::damaged("the header claims more pixels than the coded data can hold");
}

// A progressive file may repeat its scans without end, each a few bytes
// that have the library walk every block of the picture again. Real
// encoders write a few dozen at most; past this many the file is taken
// for a hostile one, as libjpeg-turbo's own scan limit takes it.
constexpr int MOST_SCANS = 1000;
// Fewer scans still walk the blocks of their components each, so a few
// hundred kilobytes can ask for minutes. Real progressive files walk the
// picture's blocks ten times or so; all the scans together may walk them
// this many times, and those of a small picture as many times as those of
// a picture of ALWAYS_ACCEPTED_PIXELS.
constexpr int64_t MOST_PASSES = 64;
constexpr int64_t PIXELS_A_BLOCK = 64;

// Counts the scans the library starts as it reads, and the blocks they
// walk; past either limit the decode ends through the recovery point.
struct ScanLimit {
    jpeg_progress_mgr monitor{};  // first member, so the library's pointer leads back here
    bool exceeded = false;        // more than MOST_SCANS
    bool overworked = false;      // more blocks than the budget
    int countedScan = 0;
    int64_t blocksLeft = 0;
};

int64_t blocksOf(const jpeg_component_info& component)
{
    return int64_t(component.width_in_blocks) * int64_t(component.height_in_blocks);
}

// Known once the header is read.
int64_t blockBudget(const jpeg_decompress_struct& codec)
{
    int64_t blocks = 0;
    for (int c = 0; c < codec.num_components; ++c) blocks += blocksOf(codec.comp_info[c]);
    return MOST_PASSES * std::max(blocks, ALWAYS_ACCEPTED_PIXELS / PIXELS_A_BLOCK);
}

// Called as the library reads, at least once in every scan.
void stopPastTheScanLimits(j_common_ptr codec)
{
    auto* decompress = reinterpret_cast<j_decompress_ptr>(codec);
    auto* limit = reinterpret_cast<ScanLimit*>(codec->progress);
    const int scan = decompress->input_scan_number;
    if (scan == limit->countedScan) return;
    limit->countedScan = scan;
    if (scan > MOST_SCANS) {
        limit->exceeded = true;
    } else {
        for (int i = 0; i < decompress->comps_in_scan; ++i)
            limit->blocksLeft -= blocksOf(*decompress->cur_comp_info[i]);
        if (limit->blocksLeft >= 0) return;
        limit->overworked = true;
    }
    std::longjmp(reinterpret_cast<RecoverableErrors*>(codec->err)->recovery, 1);
}

// The bytes of entropy-coded data in the file: what follows each
// start-of-scan header up to the next marker, restart markers left out.
int64_t codedDataBytes(const uint8_t* bytes, size_t size)
{
    int64_t coded = 0;
    size_t at = 2;  // after the start-of-image marker
    while (at + 4 <= size) {
        if (bytes[at] != 0xFF || bytes[at + 1] == 0xFF) {  // stray bytes or fill before a marker
            ++at;
            continue;
        }
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xD9) break;  // end of image
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;  // markers without a length
            continue;
        }
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2) break;
        at += 2 + length;
        if (marker != 0xDA) continue;
        // Scan data: a 0xFF is followed by 0x00 (a stuffed byte, data) or
        // a marker; restart markers continue the scan.
        while (at < size) {
            if (bytes[at] == 0xFF && at + 1 < size && bytes[at + 1] != 0x00) {
                if (bytes[at + 1] < 0xD0 || bytes[at + 1] > 0xD7) break;
                at += 2;
                continue;
            }
            ++coded;
            ++at;
        }
    }
    return coded;
}

PixelFormat formatForComponents(int components)
{
    switch (components) {
    case 1: return FORMAT_I8;
    case 2: return FORMAT_RGBA8;  // grey and alpha, widened as they are decoded
    case 3: return FORMAT_RGB8;
    case 4: return FORMAT_RGBA8;  // CMYK, as the library delivers it
    default: return FORMAT_NONE;
    }
}

// Two components, grey then alpha, widened in place to R = G = B = grey and
// alpha, from the row's end so nothing is overwritten before it is read.
void widenGreyAlpha(unsigned char* row, int width)
{
    for (int x = width - 1; x >= 0; --x) {
        const unsigned char grey = row[2 * x], alpha = row[2 * x + 1];
        unsigned char* out = row + 4 * x;
        out[0] = out[1] = out[2] = grey;
        out[3] = alpha;
    }
}

// The refusal a fatal library error (already printed) makes.
LoadResult refusalOf(const RecoverableErrors& errors)
{
    if (namesAnUnsupportedFeature(errors.manager.msg_code)) return LoadResult::unsupported(errors.message);
    return LoadResult::damaged(errors.message);
}

// What the header read refuses: the components, the sides, the pixel
// limit. Sized from the header, before the library allocates anything for
// the whole picture (a progressive file's coefficients); no scaling is
// asked for, so these are the output sizes.
LoadResult judgeHeader(const jpeg_decompress_struct& codec, const PixelLimit& limit)
{
    const int components = codec.num_components;
    const PixelFormat format = formatForComponents(components);
    if (format == FORMAT_NONE)
        return LoadResult::unsupported("JPEG files of " + std::to_string(components) + " components are not supported");
    int64_t pixelCount, rowBytes;
    if (!checkedMul(codec.image_width, codec.image_height, pixelCount) ||
        !checkedMul(codec.image_width, getBytesPerPixel(format), rowBytes))
        return LoadResult::tooLarge("the picture is too large to hold");
    return admitPixels(int(codec.image_width), int(codec.image_height), limit);
}

// A source of a file's head that gives out where the head ends: the
// markers up to the first scan lie past it, and the head cannot judge them.
struct HeadSource {
    jpeg_source_mgr manager;  // first member, so the library's pointer leads back here
    bool pastHead = false;
};

[[noreturn]] boolean stopAtTheHeadsEnd(j_decompress_ptr codec)
{
    reinterpret_cast<HeadSource*>(codec->src)->pastHead = true;
    std::longjmp(reinterpret_cast<RecoverableErrors*>(codec->err)->recovery, 1);
}

void skipWithinTheHead(j_decompress_ptr codec, long count)
{
    jpeg_source_mgr* source = codec->src;
    if (count <= 0) return;
    if (size_t(count) > source->bytes_in_buffer) stopAtTheHeadsEnd(codec);
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

void noSourceStep(j_decompress_ptr) {}

// The header read from a head alone: what it refuses, or success when it
// needs bytes past the head.
LoadResult judgeHead(jpeg_decompress_struct& codec, RecoverableErrors& errors, HeadSource& source,
                     const FileHead& head, const PixelLimit& limit)
{
    if (setjmp(errors.recovery)) return source.pastHead ? LoadResult() : refusalOf(errors);

    jpeg_create_decompress(&codec);
    source.manager.next_input_byte = head.bytes;
    source.manager.bytes_in_buffer = head.size;
    source.manager.init_source = noSourceStep;
    source.manager.fill_input_buffer = stopAtTheHeadsEnd;
    source.manager.skip_input_data = skipWithinTheHead;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = noSourceStep;
    codec.src = &source.manager;
    if (jpeg_read_header(&codec, TRUE) != JPEG_HEADER_OK) return LoadResult::damaged("the file holds no picture");
    if (LoadResult judged = judgeHeader(codec, limit); !judged) return judged;
    // The coded data is at most the file.
    return admitCodedSize(codec, int64_t(head.fileSize));
}

// Everything between creating the decompression object and finishing it.
// On a fatal library error (already printed) or a refusal the caller
// destroys the object and empties the record.
LoadResult decode(PixelSink& sink, jpeg_decompress_struct& codec, RecoverableErrors& errors, ScanLimit& scans,
                  const uint8_t* bytes, size_t size)
{
    if (setjmp(errors.recovery)) {
        if (scans.exceeded)
            return LoadResult::unsupported("more than " + std::to_string(MOST_SCANS) +
                                           " scans, refused as a likely hostile file");
        if (scans.overworked)
            return LoadResult::damaged("the file's scans ask for more work than a picture of its size needs");
        return refusalOf(errors);
    }

    jpeg_create_decompress(&codec);
    scans.monitor.progress_monitor = stopPastTheScanLimits;
    codec.progress = &scans.monitor;
    jpeg_mem_src(&codec, bytes, static_cast<unsigned long>(size));
    if (jpeg_read_header(&codec, TRUE) != JPEG_HEADER_OK) return LoadResult::damaged("the file holds no picture");
    scans.blocksLeft = blockBudget(codec);
    if (LoadResult judged = judgeHeader(codec, sink.pixelLimit()); !judged) return judged;
    if (LoadResult judged = admitCodedSize(codec, codedDataBytes(bytes, size)); !judged) return judged;

    jpeg_start_decompress(&codec);
    const int components = codec.num_components;
    const PixelFormat format = formatForComponents(components);
    if (codec.output_components != components || codec.output_width != codec.image_width ||
        codec.output_height != codec.image_height)
        return LoadResult::unsupported("this JPEG colour layout is not supported");

    const int width = int(codec.output_width);
    // The fourth of CMYK is black, not alpha.
    if (components == 4) sink.holdChannels(ChannelsHeld::RGB);
    if (LoadResult begun = sink.beginRows(width, int(codec.output_height), format); !begun) return begun;

    const bool exchange = components >= 3 && sink.order() == BGR_ORDER;
    while (codec.output_scanline < codec.output_height) {
        const int y = int(codec.output_scanline);
        JSAMPROW row = sink.rowToFill(y);
        if (jpeg_read_scanlines(&codec, &row, 1) != 1) return LoadResult::damaged("the image data ends too soon");
        if (components == 2) widenGreyAlpha(row, width);
        if (exchange) swapRedBlue(row, size_t(width), components);
        sink.rowFilled(y);
    }
    jpeg_finish_decompress(&codec);
    return LoadResult();
}

// Everything between creating the compression object and finishing it.
// `scratch` holds one row when red and blue must trade places on the way
// out, so the record's own pixels are never touched.
bool encode(const Image& image, jpeg_compress_struct& codec, RecoverableErrors& errors, FILE* file, int channels,
            int quality, unsigned char* scratch)
{
    if (setjmp(errors.recovery)) return false;

    jpeg_create_compress(&codec);
    codec.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&codec);
    codec.image_width = JDIMENSION(image.width);
    codec.image_height = JDIMENSION(image.height);
    codec.input_components = channels;
    codec.num_components = channels;
    codec.input_gamma = 1.0;
    codec.data_precision = 8;
    jpeg_set_quality(&codec, quality, FALSE);
    jpeg_stdio_dest(&codec, file);
    jpeg_start_compress(&codec, TRUE);

    const size_t rowBytes = size_t(image.width) * size_t(channels);
    for (int y = 0; y < image.height; ++y) {
        JSAMPROW row = image.pixels + rowBytes * size_t(y);
        if (scratch) {
            for (size_t i = 0; i < rowBytes; ++i) scratch[i] = row[i];
            swapRedBlue(scratch, size_t(image.width), channels);
            row = scratch;
        }
        jpeg_write_scanlines(&codec, &row, 1);
    }
    jpeg_finish_compress(&codec);
    return true;
}

}  // namespace

LoadResult checkJPEGHeader(const FileHead& head, const PixelLimit& limit)
{
    // A head that is the whole file is the decode's to judge: there the
    // library makes up an end where the bytes stop.
    if (head.isWhole()) return LoadResult();
    return holdingLibraryMessages([&] {
        jpeg_decompress_struct codec{};
        RecoverableErrors errors;
        codec.err = installRecoverableErrors(errors);
        HeadSource source{};
        const LoadResult result = judgeHead(codec, errors, source, head, limit);
        jpeg_destroy_decompress(&codec);
        return result;
    });
}

LoadResult readJPEG(const uint8_t* data, size_t size, PixelSink& sink)
{
    jpeg_decompress_struct codec{};
    RecoverableErrors errors;
    codec.err = installRecoverableErrors(errors);
    ScanLimit scans;
    const LoadResult result = decode(sink, codec, errors, scans, data, size);
    jpeg_destroy_decompress(&codec);
    return result;
}

bool Image::loadJPEG(const char* fileName, ChannelOrder order, Levels levels)
{
    // The whole file in memory: the plausibility check counts what was
    // actually read, and the library reads the same bytes.
    const bool ok = loadWithReader(*this, readJPEG, fileName, order, levels);
    if (!ok) clear();
    return ok;
}

bool Image::saveJPEG(const char* fileName, ChannelOrder order, int quality) const
{
    if (!writerTakes(FileWriterKind::JPEG, format)) return false;
    if (!pixels || width <= 0 || height <= 0) return false;
    const int channels = getChannels(format);

    unsigned char* scratch = nullptr;
    if (channels == 3 && order == BGR_ORDER) {
        scratch = static_cast<unsigned char*>(std::malloc(size_t(width) * 3));
        if (!scratch) return false;
    }
    FILE* file = std::fopen(fileName, "wb");
    if (!file) {
        std::free(scratch);
        return false;
    }

    jpeg_compress_struct codec{};
    RecoverableErrors errors;
    codec.err = installRecoverableErrors(errors);
    bool ok = encode(*this, codec, errors, file, channels, quality, scratch);
    jpeg_destroy_compress(&codec);
    std::free(scratch);
    ok = std::fclose(file) == 0 && ok;
    if (!ok) removePartialFile(fileName);
    return ok;
}
