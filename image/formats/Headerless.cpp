/*
 * Turns files of bare samples into pixel rows, taking the sides from the caller's layout or,
 * failing that, from the file's size. The header checks, the side queries and the decodes each fix
 * a sample kind and go through sidesOf, so the three agree on what a file's sides are. The decode
 * also leans on that step for its bounds: the sides it gets account for the data's size exactly,
 * so the row loop tests no offsets.
 */
#include "image/formats/Headerless.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "bytes/Thousands.h"
#include "image/formats/PixelSink.h"

namespace {

// What a sample is: its bytes, and the pixels it is handed over as.
enum class Sample { U8, U16, F32 };
int bytesOf(Sample sample) { return sample == Sample::U8 ? 1 : sample == Sample::U16 ? 2 : 4; }

// Largest whole root whose square is at most n. A double holds 53 bits, so for a large n the
// estimate can land beside the true root; the two loops step it down or up to the exact one.
uint64_t squareRoot(uint64_t n)
{
    uint64_t root = uint64_t(std::sqrt(double(n)));
    while (root * root > n) --root;
    while ((root + 1) * (root + 1) <= n) ++root;
    return root;
}

// The factor pairs nearest a square, widest first: sides the file could have.
std::string possibleSides(uint64_t samples)
{
    constexpr int MOST_SHOWN = 4;
    std::string shown;
    int count = 0;
    // Starting at the root puts the squarest pair first: 12 samples start at h = 3 and give "4x3,
    // 6x2, 12x1". The dots appear only once a fifth pair is found.
    for (uint64_t h = squareRoot(samples); h >= 1; --h) {
        if (samples % h) continue;
        if (count == MOST_SHOWN) return shown + ", ...";
        shown += (count++ ? ", " : "") + std::to_string(samples / h) + "x" + std::to_string(h);
    }
    return shown;
}

// Writes `sides` only on success. The empty file is refused first, since zero samples would
// otherwise pass as a square of side 0.
LoadResult sidesOf(Sample sample, uint64_t fileSize, const std::optional<RawLayout>& layout, PictureSides& sides)
{
    const uint64_t bytes = uint64_t(bytesOf(sample));
    const std::string size = "a headerless height file of " + withThousands(int64_t(fileSize)) + " bytes";
    if (fileSize == 0) return LoadResult::damaged("the file is empty");
    // One positive side is enough to hold the file to the layout, so a width given with a height
    // of 0 wants 0 bytes and is refused. A layout with both sides 0 still gives its byte order and
    // leaves the sides to the square rule.
    if (layout && (layout->width > 0 || layout->height > 0)) {
        const uint64_t wanted = uint64_t(layout->width) * uint64_t(layout->height) * bytes;
        if (wanted != fileSize)
            return LoadResult::damaged(size + " does not hold " + std::to_string(layout->width) + " x " +
                                       std::to_string(layout->height) + " samples of " + std::to_string(bytes) +
                                       (bytes == 1 ? " byte (" : " bytes (") +
                                       withThousands(int64_t(wanted)) + " bytes)");
        sides = {layout->width, layout->height};
        return LoadResult();
    }
    if (fileSize % bytes)
        return LoadResult::damaged(size + " is not a whole number of " + std::to_string(bytes) + "-byte samples");
    // For example, 2097152 bytes of 16-bit samples are 1048576 samples, a square of side 1024.
    const uint64_t samples = fileSize / bytes;
    const uint64_t side = squareRoot(samples);
    if (side * side != samples)
        return LoadResult::unsupported(size + " is not square; give its sides with --raw-size (e.g. " +
                                       possibleSides(samples) + ")");
    if (side > uint64_t(INT_MAX)) return LoadResult::tooLarge("the picture is too large to hold");
    sides = {int(side), int(side)};
    return LoadResult();
}

// Judges by the file's full size, not by how much of it the head holds, and reads none of the
// bytes.
LoadResult checkHeader(Sample sample, const FileHead& head, const PixelLimit& limit)
{
    PictureSides sides;
    if (LoadResult found = sidesOf(sample, head.fileSize, head.raw, sides); !found) return found;
    return admitPixels(sides.width, sides.height, limit);
}

// Puts the sample together by shifts, so the result does not depend on the machine's own byte
// order: bytes 34 12 (hex) give 0x1234 as little-endian and 0x3412 as big-endian.
uint32_t sampleAt(const uint8_t* p, int bytes, ByteOrder order)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint32_t(p[order == ByteOrder::LITTLE ? i : bytes - 1 - i]) << (8 * i);
    return value;
}

LoadResult read(Sample sample, const uint8_t* data, size_t size, PixelSink& sink)
{
    PictureSides sides;
    if (LoadResult found = sidesOf(sample, size, sink.rawLayout(), sides); !found) return found;
    const ByteOrder order = sink.rawLayout() ? sink.rawLayout()->order : ByteOrder::LITTLE;
    // 16-bit samples are read as their high bytes where the caller keeps 8 bits, as PNG's are.
    const bool wide = sink.keepsWideGrey();
    const PixelFormat format = sample == Sample::U8    ? FORMAT_I8
                               : sample == Sample::F32 ? FORMAT_I32F
                               : wide                  ? FORMAT_I16
                                                       : FORMAT_I8;
    if (LoadResult begun = sink.beginRows(sides.width, sides.height, format); !begun) return begun;
    const int bytes = bytesOf(sample);
    const size_t rowSamples = size_t(sides.width);
    for (int y = 0; y < sides.height; ++y) {
        const uint8_t* in = data + size_t(y) * rowSamples * size_t(bytes);
        uint8_t* out = sink.rowToFill(y);
        for (size_t x = 0; x < rowSamples; ++x, in += bytes) {
            const uint32_t value = sampleAt(in, bytes, order);
            // The high byte is cut out, not rounded: 0x12FF becomes 0x12.
            if (format == FORMAT_I8) out[x] = uint8_t(sample == Sample::U8 ? value : value >> 8);
            else if (format == FORMAT_I16) {
                const uint16_t wideValue = uint16_t(value);
                std::memcpy(out + x * 2, &wideValue, 2);
            } else {
                // The four bytes are the float's bit pattern, so they are copied and not
                // converted; a NaN or infinity goes through this loop unchanged.
                float height;
                std::memcpy(&height, &value, 4);
                std::memcpy(out + x * 4, &height, 4);
            }
        }
        // Rows are handed over one by one from the top, each only after its last sample is
        // written.
        sink.rowFilled(y);
    }
    return LoadResult();
}

}  // namespace

LoadResult readR8(const uint8_t* data, size_t size, PixelSink& sink) { return read(Sample::U8, data, size, sink); }
LoadResult readR16(const uint8_t* data, size_t size, PixelSink& sink) { return read(Sample::U16, data, size, sink); }
LoadResult readR32(const uint8_t* data, size_t size, PixelSink& sink) { return read(Sample::F32, data, size, sink); }

LoadResult checkR8Header(const FileHead& head, const PixelLimit& limit) { return checkHeader(Sample::U8, head, limit); }
LoadResult checkR16Header(const FileHead& head, const PixelLimit& limit)
{
    return checkHeader(Sample::U16, head, limit);
}
LoadResult checkR32Header(const FileHead& head, const PixelLimit& limit)
{
    return checkHeader(Sample::F32, head, limit);
}

LoadResult r8Sides(uint64_t fileSize, const std::optional<RawLayout>& layout, PictureSides& sides)
{
    return sidesOf(Sample::U8, fileSize, layout, sides);
}
LoadResult r16Sides(uint64_t fileSize, const std::optional<RawLayout>& layout, PictureSides& sides)
{
    return sidesOf(Sample::U16, fileSize, layout, sides);
}
LoadResult r32Sides(uint64_t fileSize, const std::optional<RawLayout>& layout, PictureSides& sides)
{
    return sidesOf(Sample::F32, fileSize, layout, sides);
}
