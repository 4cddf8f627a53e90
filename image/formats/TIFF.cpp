// TIFF files through libtiff, from the file's bytes in memory. The first
// directory's sides are read here first, never trusting them, and held to
// the pixel limit before libtiff allocates anything for the picture. Then
// each band of rows (a strip, or a row of tiles, of every plane) is decoded
// by libtiff and made into the sink's rows. libtiff's messages never reach
// standard error: the first error is kept as the reason, warnings are said
// through sayLibraryMessage.
#include "image/formats/TIFF.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <tiffio.h>

#include "image/formats/Decoding.h"
#include "image/formats/LibraryMessages.h"
#include "image/formats/PixelSink.h"

namespace {

// The first directory's sides, walked by hand: the byte order, the
// classic (42) or big (43) form, and the width and length tags.
class FirstDirectory {
public:
    // `size` counts the bytes at hand and `fileSize` those of the whole file, so the walk can tell
    // a damaged file from one whose directory was not loaded. A position past `fileSize` is
    // refused, while one past `size` alone ends the walk with success.
    FirstDirectory(const uint8_t* data, size_t size, uint64_t fileSize) : data_(data), size_(size), fileSize_(fileSize) {}

    // The refusal the sides earn, with `admit` judging them; success when
    // the directory lies past the bytes at hand (the decode judges).
    template <typename Admit>
    LoadResult judge(Admit admit)
    {
        // The first two bytes name the byte order, II for little-endian and MM for big-endian.
        // number() depends on `little_`, so it is set before the first number is read.
        if (fileSize_ < 8 || !(std::memcmp(data_, "II", 2) == 0 || std::memcmp(data_, "MM", 2) == 0))
            return notTiff();
        little_ = data_[0] == 'I';
        const uint64_t form = number(2, 2);
        if (form != 42 && form != 43) return notTiff();
        const bool big = form == 43;
        // The big form has a 16-byte header with the directory's offset in its last 8 bytes. The
        // classic form keeps a 4-byte offset at byte 4.
        if (big && fileSize_ < 16) return notTiff();
        if (big && size_ < 16) return LoadResult();
        const uint64_t directory = big ? number(8, 8) : number(4, 4);
        // A classic entry is tag 2, type 2, count 4 and value 4 bytes, so 12 bytes with the value
        // at 8. A big entry widens count and value to 8 bytes each, so 20 bytes with the value at
        // 12.
        const size_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, valueAt = big ? 12 : 8;
        // The first comparison keeps the subtraction from wrapping below zero, since all these
        // numbers are unsigned and the offset comes from the file.
        if (directory >= fileSize_ || fileSize_ - directory < countBytes)
            return LoadResult::damaged("the first TIFF directory lies past the end of the file");
        if (directory > size_ || size_ - directory < countBytes) return LoadResult();
        const uint64_t entries = number(size_t(directory), countBytes);
        // Dividing the space left avoids multiplying a count taken from the file, which could
        // overflow. A classic file of 100 bytes with its directory at 8 has room for (100 - 8 - 2)
        // / 12 = 7 entries.
        const uint64_t room = (fileSize_ - directory - countBytes) / entryBytes;
        if (entries > room) return LoadResult::damaged("the first TIFF directory is cut short");
        if (entries > (size_ - directory - countBytes) / entryBytes) return LoadResult();
        uint64_t width = 0, height = 0;
        for (uint64_t i = 0; i < entries; ++i) {
            const size_t at = size_t(directory + countBytes + i * entryBytes);
            const uint64_t tag = number(at, 2), type = number(at + 2, 2);
            if (tag != TIFFTAG_IMAGEWIDTH && tag != TIFFTAG_IMAGELENGTH) continue;
            // A SHORT sits in the first two bytes of the value field, so its width matters in
            // big-endian files: 640 is stored as 02 80 00 00, and reading four bytes would give
            // 41943040. When a tag is repeated, the last entry wins.
            const uint64_t value = type == TIFF_SHORT ? number(at + valueAt, 2) : number(at + valueAt, 4);
            (tag == TIFFTAG_IMAGEWIDTH ? width : height) = value;
        }
        // Both sides start at zero, so a missing tag and a stored zero end in the same refusal.
        if (width == 0 || height == 0) return LoadResult::damaged("the first TIFF directory gives no sides");
        // Checked before the casts below, because `admit` and the rest of the reader hold sides as
        // int.
        if (width > INT_MAX || height > INT_MAX) return LoadResult::tooLarge("the picture is too large to hold");
        return admit(int(width), int(height));
    }

private:
    static LoadResult notTiff() { return LoadResult::damaged("not a TIFF file (no TIFF signature)"); }

    // Assembles the value from its lowest byte up, picking bytes from the far end in big-endian
    // files: for MM, the bytes 00 2A give 2A first, then 00, so 42. There is no bounds check here;
    // callers compare `at` and `bytes` with `size_` first.
    uint64_t number(size_t at, size_t bytes) const
    {
        uint64_t value = 0;
        for (size_t i = 0; i < bytes; ++i) value |= uint64_t(data_[at + (little_ ? i : bytes - 1 - i)]) << (8 * i);
        return value;
    }

    const uint8_t* data_;
    size_t size_;
    uint64_t fileSize_;
    bool little_ = true;
};

// The file in memory as libtiff's client, and the first error it reported.
struct Client {
    const uint8_t* data;
    uint64_t size;
    // May lie past `size` after a seek; readBytes then returns no bytes.
    uint64_t position = 0;
    std::string error;
};

// Copies what is left when less than `length` remains, so libtiff learns of the end of the file
// from a short count.
tmsize_t readBytes(thandle_t handle, void* out, tmsize_t length)
{
    auto* client = static_cast<Client*>(handle);
    if (length < 0 || client->position > client->size) return 0;
    const uint64_t left = client->size - client->position;
    const uint64_t n = uint64_t(length) < left ? uint64_t(length) : left;
    std::memcpy(out, client->data + client->position, size_t(n));
    client->position += n;
    return tmsize_t(n);
}
tmsize_t writeNothing(thandle_t, void*, tmsize_t) { return 0; }
toff_t seekTo(thandle_t handle, toff_t offset, int whence)
{
    auto* client = static_cast<Client*>(handle);
    const uint64_t from = whence == SEEK_CUR ? client->position : whence == SEEK_END ? client->size : 0;
    // The offset is unsigned, and a negative one arrives as its wrapped value; unsigned addition
    // wraps back, so stepping backwards from the position or the end still works.
    client->position = from + offset;
    return client->position;
}
int closeNothing(thandle_t) { return 0; }
toff_t sizeOf(thandle_t handle) { return static_cast<Client*>(handle)->size; }
// Returning 1 tells libtiff the file is mapped, so it can take bytes straight from `data` instead
// of going through readBytes. The const_cast fits the interface; the file is opened for reading.
int mapWhole(thandle_t handle, void** base, toff_t* size)
{
    auto* client = static_cast<Client*>(handle);
    *base = const_cast<uint8_t*>(client->data);
    *size = client->size;
    return 1;
}
// The bytes belong to readTIFF's caller, so neither this nor closeNothing releases anything.
void unmapNothing(thandle_t, void*, toff_t) {}

std::string formatted(const char* module, const char* format, va_list arguments)
{
    // Longer messages are cut to 239 characters, since vsnprintf keeps within the buffer and ends
    // the text with a zero.
    char text[240];
    std::vsnprintf(text, sizeof text, format, arguments);
    return module && *module ? std::string(module) + ": " + text : std::string(text);
}

// The first message is kept because later ones tend to be consequences of it. Returning 1 marks
// the message as handled, so libtiff does not pass it on to the process-wide handlers.
int onError(TIFF*, void* user, const char* module, const char* format, va_list arguments)
{
    auto* client = static_cast<Client*>(user);
    if (client->error.empty()) client->error = formatted(module, format, arguments);
    return 1;
}

int onWarning(TIFF*, void*, const char* module, const char* format, va_list arguments)
{
    sayLibraryMessage("libtiff warning: ", formatted(module, format, arguments).c_str());
    return 1;
}

// Messages libtiff gives with no file to tell them to are dropped.
void quietenLibtiff()
{
    // These handlers are global to the process, so they are set once even when several threads
    // decode at the same time. Messages about an open file go to onError and onWarning, given with
    // the open options.
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

// Closes the handle whatever happens.
struct OpenTiff {
    TIFF* tiff = nullptr;
    ~OpenTiff()
    {
        if (tiff) TIFFClose(tiff);
    }
};

// U8 and U16 keep their integer form on the way to the sink; U32, F16 and F32 all become 32-bit
// float.
enum class SampleKind { U8, U16, U32, F16, F32 };

constexpr int MOST_SAMPLES_A_PIXEL = 16;

// How the samples are laid out and what the sink gets of them.
struct Layout {
    int width = 0, height = 0;
    SampleKind kind = SampleKind::U8;
    int samplesPerPixel = 1;
    bool separate = false;     // one plane per sample
    bool whiteIsZero = false;  // grey samples run from white
    // Indexed by decoded channel. For colour in BGR order it holds {2, 1, 0}, so the channel swap
    // happens while samples are picked and needs no second pass.
    int sources[4] = {};       // the file's sample of each channel decoded
    int channels = 1;
    PixelFormat format = FORMAT_NONE;
    bool narrowsGrey = false;  // 16-bit grey read as 8 bits
    int sampleBytes() const { return kind == SampleKind::U8 ? 1 : kind == SampleKind::U16 || kind == SampleKind::F16 ? 2 : 4; }
};

// Sets `kind` on success and leaves it alone on refusal. Depths such as 1 or 4 bits are refused
// here, so the code after this can count samples in whole bytes.
LoadResult sampleKindOf(uint16_t bits, uint16_t format, SampleKind& kind)
{
    if (format == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16 || bits == 32)) {
        kind = bits == 8 ? SampleKind::U8 : bits == 16 ? SampleKind::U16 : SampleKind::U32;
        return LoadResult();
    }
    if (format == SAMPLEFORMAT_IEEEFP && (bits == 16 || bits == 32)) {
        kind = bits == 16 ? SampleKind::F16 : SampleKind::F32;
        return LoadResult();
    }
    const char* what = format == SAMPLEFORMAT_INT ? "signed integer" : format == SAMPLEFORMAT_IEEEFP ? "float" : format == SAMPLEFORMAT_UINT ? "unsigned" : "complex";
    return LoadResult::unsupported("TIFF files of " + std::to_string(bits) + "-bit " + what + " samples are not supported");
}

const char* photometricName(uint16_t photometric)
{
    switch (photometric) {
    case PHOTOMETRIC_PALETTE: return "palette";
    case PHOTOMETRIC_SEPARATED: return "CMYK";
    case PHOTOMETRIC_YCBCR: return "YCbCr";
    case PHOTOMETRIC_MASK: return "transparency mask";
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB: return "Lab";
    default: return "this kind of";
    }
}

// The row is the depth (8-bit, 16-bit, float for the rest), the column 0 or 1 for grey without and
// with alpha, 2 or 3 for colour. Half-float colour without alpha is row 2, column 2:
// FORMAT_RGB32F. 8-bit grey with alpha shares FORMAT_RGBA8, which readLayout has to fill
// specially.
PixelFormat formatFor(SampleKind kind, bool grey, bool alpha)
{
    static const PixelFormat BY_DEPTH[3][4] = {
        {FORMAT_I8, FORMAT_RGBA8, FORMAT_RGB8, FORMAT_RGBA8},
        {FORMAT_I16, FORMAT_IA16, FORMAT_RGB16, FORMAT_RGBA16},
        {FORMAT_I32F, FORMAT_IA32F, FORMAT_RGB32F, FORMAT_RGBA32F},
    };
    const int depth = kind == SampleKind::U8 ? 0 : kind == SampleKind::U16 ? 1 : 2;
    return BY_DEPTH[depth][(grey ? 0 : 2) + (alpha ? 1 : 0)];
}

// Turns the directory's tags and the sink's wishes into a Layout, or a refusal. It runs before any
// band is sized, because the JPEG colour mode set here changes the samples libtiff delivers and
// the sizes it reports.
LoadResult readLayout(TIFF* tiff, const PixelSink& sink, Layout& layout)
{
    // TIFFGetField leaves its output alone when a tag is missing, so the starting values here
    // stand in for absent tags; zero sides are then refused below.
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, sampleFormat = SAMPLEFORMAT_UINT, samples = 1, planar = PLANARCONFIG_CONTIG;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK, compression = COMPRESSION_NONE;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    // Without the tag, the meaning is inferred from the sample count: three or more samples are
    // taken as RGB, fewer as grey running from black.
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (width == 0 || height == 0) return LoadResult::damaged("the first TIFF directory gives no sides");
    if (width > INT_MAX || height > INT_MAX) return LoadResult::tooLarge("the picture is too large to hold");
    if (LoadResult kind = sampleKindOf(bits, sampleFormat, layout.kind); !kind) return kind;
    // JPEG's YCbCr comes out as RGB when libtiff is asked.
    if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG && layout.kind == SampleKind::U8 &&
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        photometric = PHOTOMETRIC_RGB;
    // Tested after the JPEG step above, so a YCbCr picture that libtiff converts counts as RGB,
    // while other YCbCr files are refused by name.
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    if (!grey && photometric != PHOTOMETRIC_RGB)
        return LoadResult::unsupported(std::string("TIFF files of ") + photometricName(photometric) +
                                       " colour are not supported");
    // Extra samples past alpha are passed over, but a pixel of thousands would
    // make the bands far larger than the picture.
    if (samples > MOST_SAMPLES_A_PIXEL)
        return LoadResult::unsupported("TIFF files of more than " + std::to_string(MOST_SAMPLES_A_PIXEL) +
                                       " samples a pixel are not supported");
    const int colours = grey ? 1 : 3;
    // Later code indexes samples 0 to colours - 1 of each pixel, so this keeps those reads inside
    // the pixel.
    if (samples < colours) return LoadResult::damaged("the TIFF file has fewer samples than its colour needs");
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    // `extra` stays null when the tag is absent; testing `extraCount` first keeps it from being
    // read then. Just the first extra sample is considered, because its place right after the
    // colours is where alpha is looked for.
    const bool fileAlpha =
        samples > colours && extraCount > 0 && (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA);
    // When the sink reads the picture as colour, alpha is left out of the format and its sample is
    // skipped like other extra samples.
    const bool alpha = fileAlpha && sink.channelReading() == ChannelReading::EACH_CHANNEL;

    layout.width = int(width);
    layout.height = int(height);
    layout.samplesPerPixel = samples;
    // A single sample has the same bytes either way, so it is treated as interleaved.
    layout.separate = planar == PLANARCONFIG_SEPARATE && samples > 1;
    layout.whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    // Narrowing applies to grey without alpha; 16-bit grey with alpha keeps its depth as
    // FORMAT_IA16 whatever the sink says of wide grey.
    layout.narrowsGrey = grey && !alpha && layout.kind == SampleKind::U16 && !sink.keepsWideGrey();
    layout.format = layout.narrowsGrey ? FORMAT_I8 : formatFor(layout.kind, grey, alpha);
    const bool bgr = sink.order() == BGR_ORDER;
    // Sample 0 is repeated into the three colour channels and sample 1 becomes alpha: grey 10 with
    // alpha 200 gives 10, 10, 10, 200. Red and blue are equal, so the sink's channel order does
    // not matter.
    if (layout.format == FORMAT_RGBA8 && grey) {  // 8-bit grey with alpha has no format of its own
        layout.channels = 4;
        const int spread[4] = {0, 0, 0, 1};
        std::memcpy(layout.sources, spread, sizeof spread);
    } else {
        layout.channels = colours + (alpha ? 1 : 0);
        for (int c = 0; c < layout.channels; ++c) layout.sources[c] = c;
        if (!grey && bgr) std::swap(layout.sources[0], layout.sources[2]);
    }
    return LoadResult();
}

// Rebuilds a 16-bit float (1 sign, 5 exponent, 10 mantissa bits) as a 32-bit one (1, 8, 23). The
// mantissa moves up 13 bits and the exponent bias changes from 15 to 127, so 0x3C00, exponent 15,
// becomes exponent 127, which is 1.0.
float halfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half >> 15) << 31;
    int exponent = (half >> 10) & 0x1f;
    uint32_t mantissa = half & 0x3ff;
    uint32_t bits;
    // Infinities and NaNs keep the all-ones exponent, and a NaN keeps its mantissa bits; rebiasing
    // would turn them into ordinary numbers.
    if (exponent == 0x1f) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // A subnormal half has no implied leading 1, but as a 32-bit float it is a normal
            // number, so the mantissa is shifted until bit 10 is set and that bit is then dropped.
            // For 0x0001 that takes ten shifts: the exponent goes from 1 to -9, is stored as 103,
            // and the value is 2^-24. The zero case above must come first, or this loop would not
            // end.
            exponent = 1;
            while (!(mantissa & 0x400)) {
                mantissa <<= 1;
                --exponent;
            }
            bits = sign | uint32_t(exponent + 127 - 15) << 23 | ((mantissa & 0x3ff) << 13);
        }
    } else {
        bits = sign | uint32_t(exponent + 127 - 15) << 23 | (mantissa << 13);
    }
    float value;
    // Copies the bits as they are; a cast would convert the number instead.
    std::memcpy(&value, &bits, 4);
    return value;
}

// One sample, stored as the file holds it, into the decoded pixel.
void putSample(const uint8_t* sample, const Layout& layout, bool invert, uint8_t* out)
{
    // Writes 1, 2 or 4 bytes, which must match the channel size of `layout.format`, as decodeRows
    // advances `out` by that size.
    switch (layout.kind) {
    case SampleKind::U8: *out = uint8_t(invert ? 255 - *sample : *sample); return;
    case SampleKind::U16: {
        uint16_t v;
        // memcpy because the sample may not be aligned for its type. libtiff has already put
        // multi-byte samples in the machine's byte order.
        std::memcpy(&v, sample, 2);
        if (invert) v = uint16_t(65535 - v);
        // Keeps the high byte, after any inversion: 0x12FF becomes 0x12, and an inverted 0 becomes
        // 65535, then 255.
        if (layout.narrowsGrey) *out = uint8_t(v >> 8);
        else std::memcpy(out, &v, 2);
        return;
    }
    default: break;
    }
    float value;
    if (layout.kind == SampleKind::U32) {
        uint32_t v;
        std::memcpy(&v, sample, 4);
        // Maps the full integer range onto 0 to 1. The division is done in double, since a float
        // cannot hold 4294967295 exactly.
        value = float(v / 4294967295.0);
    } else if (layout.kind == SampleKind::F16) {
        uint16_t v;
        std::memcpy(&v, sample, 2);
        value = halfToFloat(v);
    } else {
        std::memcpy(&value, sample, 4);
    }
    // Float samples are taken to have white and black at 0 and 1, so 0.25 becomes 0.75. U32 is
    // inverted here too, after its scaling to that range.
    if (invert) value = 1.0f - value;
    std::memcpy(out, &value, 4);
}

// The decoded bands of every plane: rows x stride bytes each.
struct Band {
    std::vector<uint8_t> bytes;
    // `planeBytes` is for a full band and stays the distance between planes when the last band has
    // fewer rows.
    size_t planeBytes = 0, rowBytes = 0;
};

// Fills the first `rows` rows of each plane in `band`. `top` must be the first row of a strip or
// of a row of tiles, as decodeRows' steps ensure.
LoadResult readBand(TIFF* tiff, Client& client, const Layout& layout, int top, int rows, bool tiled, Band& band)
{
    const int planes = layout.separate ? layout.samplesPerPixel : 1;
    const size_t pixelBytes = size_t(layout.sampleBytes()) * size_t(layout.separate ? 1 : layout.samplesPerPixel);
    const auto failed = [&] {
        return LoadResult::damaged(client.error.empty() ? "a TIFF strip cannot be decoded" : "libtiff: " + client.error);
    };
    if (!tiled) {
        for (int plane = 0; plane < planes; ++plane) {
            const uint32_t strip = TIFFComputeStrip(tiff, uint32_t(top), uint16_t(plane));
            // The last strip may be short: 10 rows in strips of 4 leave 2 rows at top 8, so two
            // rows' worth is asked for.
            const tmsize_t want = tmsize_t(band.rowBytes * size_t(rows));
            // libtiff returns -1 on failure, or the bytes decoded. A short count is a failure too,
            // otherwise rows of the previous band would remain in the buffer and pass for this
            // one's.
            if (TIFFReadEncodedStrip(tiff, strip, band.bytes.data() + band.planeBytes * size_t(plane), want) < want)
                return failed();
        }
        return LoadResult();
    }
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    std::vector<uint8_t> tile;
    // The size is positive here, as decodeRows refuses other values before calling. One tile
    // buffer serves the whole band.
    if (!tryResize(tile, size_t(TIFFTileSize(tiff)))) return LoadResult::outOfMemory();
    const size_t tileRowBytes = size_t(tileWidth) * pixelBytes;
    for (int plane = 0; plane < planes; ++plane)
        for (uint32_t left = 0; left < uint32_t(layout.width); left += tileWidth) {
            const uint32_t index = TIFFComputeTile(tiff, left, uint32_t(top), 0, uint16_t(plane));
            // Tiles at the right and bottom edges are stored at full size with padding, so a whole
            // tile is expected even where the picture uses part of it.
            if (TIFFReadEncodedTile(tiff, index, tile.data(), tmsize_t(tile.size())) < tmsize_t(tile.size()))
                return failed();
            // Leaves the padding out of the copy: with a width of 100 and tiles of 64, the second
            // tile starts at 64 and gives 36 columns. Without this, the copy would run into the
            // next row of the band.
            const size_t columns = (uint32_t(layout.width) - left < tileWidth ? uint32_t(layout.width) - left : tileWidth);
            for (int y = 0; y < rows; ++y)
                std::memcpy(band.bytes.data() + band.planeBytes * size_t(plane) + band.rowBytes * size_t(y) +
                                size_t(left) * pixelBytes,
                            tile.data() + tileRowBytes * size_t(y), columns * pixelBytes);
        }
    return LoadResult();
}

// Settles layout, limit and buffer sizes before beginRows, so a picture refused for any of those
// leaves the sink without a begun picture. Then it alternates between reading a band and handing
// over its rows, top to bottom.
LoadResult decodeRows(TIFF* tiff, Client& client, PixelSink& sink)
{
    Layout layout;
    if (LoadResult read = readLayout(tiff, sink, layout); !read) return read;
    // Asks again with the sides libtiff reports, since these, not the ones walked by hand, size
    // the buffers below.
    if (LoadResult admitted = sink.admits(layout.width, layout.height); !admitted) return admitted;
    const bool tiled = TIFFIsTiled(tiff);
    uint32_t bandRows = 0;
    if (tiled) TIFFGetField(tiff, TIFFTAG_TILELENGTH, &bandRows);
    else TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &bandRows);
    // A file without the rows-per-strip tag gets libtiff's default, the largest 32-bit number,
    // meaning one strip for the whole picture. Clamping also keeps the band no larger than the
    // picture and `bandRows` above zero for the division below.
    if (bandRows == 0 || bandRows > uint32_t(layout.height)) bandRows = uint32_t(layout.height);
    if (tiled && TIFFTileSize(tiff) <= 0) return LoadResult::damaged("the TIFF tiles have no size");

    Band band;
    const size_t sampleBytes = size_t(layout.sampleBytes());
    const size_t pixelBytes = sampleBytes * size_t(layout.separate ? 1 : layout.samplesPerPixel);
    band.rowBytes = size_t(layout.width) * pixelBytes;
    // The sample addresses below assume rows of tightly packed whole pixels. Where libtiff counts
    // a row differently, as with subsampled colour, those addresses would be wrong.
    if (!tiled && size_t(TIFFScanlineSize(tiff)) != band.rowBytes)
        return LoadResult::unsupported("this TIFF layout cannot be read");
    band.planeBytes = band.rowBytes * bandRows;
    const int planes = layout.separate ? layout.samplesPerPixel : 1;
    // Dividing back shows whether rowBytes * bandRows wrapped around.
    if (band.planeBytes / bandRows != band.rowBytes || !tryResize(band.bytes, band.planeBytes * size_t(planes)))
        return LoadResult::outOfMemory();

    if (LoadResult begun = sink.beginRows(layout.width, layout.height, layout.format); !begun) return begun;
    const int outBytes = getBytesPerChannel(layout.format);
    for (int top = 0; top < layout.height; top += int(bandRows)) {
        // The last band holds what is left when the height is not a multiple of `bandRows`.
        const int rows = layout.height - top < int(bandRows) ? layout.height - top : int(bandRows);
        if (LoadResult read = readBand(tiff, client, layout, top, rows, tiled, band); !read) return read;
        for (int y = 0; y < rows; ++y) {
            uint8_t* out = sink.rowToFill(top + y);
            for (int x = 0; x < layout.width; ++x)
                for (int c = 0; c < layout.channels; ++c, out += outBytes) {
                    const int source = layout.sources[c];
                    // Separate planes choose the plane by sample and have one sample per pixel;
                    // interleaved files stay in plane 0 and step inside the pixel. For sample 2 of
                    // pixel 5 in 16-bit RGB, interleaved is byte 5 * 6 + 4 = 34 of the row,
                    // separate is byte 5 * 2 = 10 of the row in plane 2.
                    const size_t plane = layout.separate ? size_t(source) : 0;
                    const size_t within = layout.separate ? 0 : size_t(source) * sampleBytes;
                    const uint8_t* sample =
                        band.bytes.data() + band.planeBytes * plane + band.rowBytes * size_t(y) + pixelBytes * size_t(x) + within;
                    putSample(sample, layout, layout.whiteIsZero && source == 0, out);  // grey, not alpha
                }
            sink.rowFilled(top + y);
        }
    }
    return LoadResult();
}

}  // namespace

// Works from the head of the file alone, so success can also mean that the directory lies further
// on and its sides have not been judged.
LoadResult checkTIFFHeader(const FileHead& head, const PixelLimit& limit)
{
    return FirstDirectory(head.bytes, head.size, head.fileSize).judge([&](int width, int height) {
        return admitPixels(width, height, limit);
    });
}

LoadResult readTIFF(const uint8_t* data, size_t size, PixelSink& sink)
{
    // The whole file is at hand, so both sizes are equal and each early success in judge() is
    // ruled out by the refusal before it: the sides are either refused or put to the sink.
    if (LoadResult judged = FirstDirectory(data, size, size).judge([&](int width, int height) {
            return sink.admits(width, height);
        });
        !judged)
        return judged;
    quietenLibtiff();
    // Declared before `open`, and so destroyed after it: TIFFClose still calls back with this
    // pointer.
    Client client{data, size, 0, {}};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return LoadResult::outOfMemory();
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &client);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, nullptr);
    OpenTiff open;
    open.tiff = TIFFClientOpenExt("", "r", &client, readBytes, writeNothing, seekTo, closeNothing, sizeOf, mapWhole,
                                  unmapNothing, options);
    // libtiff copies the handlers out of the options while opening, so they can be freed whether
    // or not the open succeeded.
    TIFFOpenOptionsFree(options);
    if (!open.tiff)
        return LoadResult::damaged(client.error.empty() ? "the TIFF file cannot be opened" : "libtiff: " + client.error);
    // Catches allocations that throw, such as those for message strings; tryResize reports its own
    // failures. Unwinding frees the band and tile buffers, and `open` closes the handle on return.
    try {
        return decodeRows(open.tiff, client, sink);
    } catch (const std::bad_alloc&) {
        return LoadResult::outOfMemory();
    }
}
