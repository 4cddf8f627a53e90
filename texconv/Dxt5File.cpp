#include "texconv/Dxt5File.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "containers/DdsView.h"
#include "encode/LevelBuffers.h"
#include "image/BoxFilter.h"
#include "image/Geometry.h"
#include "system/FileBytes.h"
#include "system/HugePages.h"
#include "texconv/Dxt5Encoder.h"

namespace {

// Blocks made and written at a time: a band of block rows, so that a
// level's blocks are never held whole and one buffer serves every band of
// every level.
constexpr size_t BAND_BYTES = size_t(2) << 20;

// Encodes a w x h level band by band into `band` (`bandBytes` long, at
// least one row of blocks) and writes it. encode(rows, blocks) fills the
// blocks of `rows`.
template <typename EncodeRows>
bool writeLevel(FileWriter& writer, int w, int h, unsigned char* band, size_t bandBytes, EncodeRows encode)
{
    const size_t rowBytes = dxt5LevelSize(w, 4);
    const int rowsPerBand = int(std::min<size_t>(bandBytes / rowBytes, size_t(blockRowsOf(h))));
    for (int first = 0; first < blockRowsOf(h); first += rowsPerBand) {
        const BlockRows rows{first, std::min(first + rowsPerBand, blockRowsOf(h))};
        encode(rows, band);
        if (!writer.write(band, rowBytes * size_t(rows.end - rows.first))) return false;
    }
    return true;
}

// Writes `levelCount` levels, each the box filter of the one above,
// starting from `first`, which it releases once the level below is made.
// Every level below is held in a buffer of `channels` bytes a pixel; two
// buffers take turns. encode(level, index, w, h, rows, blocks) fills the
// blocks of a band of level `index`; filter(next, level, index, w, h) makes
// the level below it.
template <typename Encode, typename Filter>
Status writeChain(FileWriter& writer, const unsigned char* first, ReleaseOnExit& releaseFirst, int w, int h,
                  int levelCount, int channels, Encode encode, Filter filter)
{
    const size_t bandBytes = std::min(dxt5LevelSize(w, h), std::max(BAND_BYTES, dxt5LevelSize(w, 4)));
    FreeOnExit band{static_cast<unsigned char*>(allocateLarge(bandBytes))};
    FreeOnExit below[2] = {{nullptr}, {nullptr}};
    if (!band.buffer) return Status::outOfMemory();  // the writer removes the partial file
    const unsigned char* level = first;
    for (int i = 0; i < levelCount; ++i) {
        const bool written =
            writeLevel(writer, w, h, band.buffer, bandBytes,
                       [&](BlockRows rows, unsigned char* blocks) { encode(level, i, w, h, rows, blocks); });
        if (!written) {
            writer.finish();
            return writer.status();
        }
        if (i + 1 == levelCount) break;

        const int nextW = w > 1 ? w / 2 : 1, nextH = h > 1 ? h / 2 : 1;
        FreeOnExit& next = below[i % 2];
        if (!next.buffer) next.buffer = static_cast<unsigned char*>(allocateLarge(size_t(nextW) * nextH * channels));
        if (!next.buffer) return Status::outOfMemory();
        filter(next.buffer, level, i, w, h);
        if (i == 0) releaseFirst();
        level = next.buffer;
        w = nextW;
        h = nextH;
    }
    writer.finish();
    return writer.status();
}

}  // namespace

Status writeDxt5File(Image& image, const char* fileName, int threads)
{
    if (image.format != FORMAT_RGBA8 || !image.pixels || !image.ownsPixels)
        return Status::refused("only owned 32-bit pixels are written as DXT5");
    // Take the level out of the record; from here on the writer owns it.
    unsigned char* level = image.pixels;
    const int width = image.width, height = image.height;
    image.pixels = nullptr;
    image.clear();
    return writeDxt5File(BorrowedLevelZero{level, width, height, [level] { std::free(level); }}, fileName, threads);
}

Status writeDxt5File(BorrowedLevelZero levelZero, const char* fileName, int threads)
{
    ReleaseOnExit release{std::move(levelZero.release)};
    const unsigned char* level = levelZero.pixels;
    const int width = levelZero.width, height = levelZero.height;
    const int levelCount = width > 0 && height > 0 ? mipLevelCount(width, height) : 0;

    uint8_t header[DDS_HEADER_SIZE];
    if (!level || levelCount == 0 || !buildDDSHeader(header, width, height, levelCount, FORMAT_DXT5))
        return Status::refused("no DXT5 file has this size");
    FileWriter writer;
    if (!writer.create(fileName) || !writer.write(header, sizeof header)) {
        writer.finish();
        return writer.status();
    }

    // One colour throughout (the tool's channel files are all white): the box
    // filter keeps it in every level below, as the mean of equal values is
    // that value, so only the alpha is filtered and searched, and the colour
    // half is encoded once. Level 0's alpha is read where it stands, in its
    // B, G, R, A pixels; the levels below are planes of alpha alone.
    unsigned char bgr[3];
    if (!hasConstantColour(level, size_t(width) * height, bgr, threads)) {
        return writeChain(
            writer, level, release, width, height, levelCount, 4,
            [threads](const unsigned char* bgra, int, int w, int h, BlockRows rows, unsigned char* blocks) {
                encodeDxt5Rows(bgra, w, h, rows, blocks, threads);
            },
            [](unsigned char* next, const unsigned char* bgra, int, int w, int h) { boxFilter8(next, bgra, w, h, 4); });
    }
    constexpr int ALPHA_BYTE = 3;
    unsigned char colourHalf[8];
    encodeConstantColourHalf(bgr, colourHalf);
    return writeChain(
        writer, level, release, width, height, levelCount, 1,
        [threads, &colourHalf](const unsigned char* pixels, int index, int w, int h, BlockRows rows,
                               unsigned char* blocks) {
            const AlphaPlane alpha = index == 0 ? AlphaPlane{pixels + ALPHA_BYTE, 4} : AlphaPlane{pixels, 1};
            encodeDxt5AlphaRows(alpha, w, h, rows, colourHalf, blocks, threads);
        },
        [](unsigned char* next, const unsigned char* pixels, int index, int w, int h) {
            if (index == 0) boxFilter8Channel(next, pixels, w, h, 4, ALPHA_BYTE);
            else boxFilter8(next, pixels, w, h, 1);
        });
}
