#include "Dxt5File.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <utility>

#include "BoxFilter.h"
#include "Dxt5Encoder.h"
#include "FileBytes.h"
#include "Geometry.h"
#include "formats/DDS.h"
#include "HugePages.h"

namespace {

struct FreeOnExit {
    unsigned char* buffer;
    ~FreeOnExit() { std::free(buffer); }
};

// Calls a level's release when it goes out of scope, once.
struct ReleaseOnExit {
    std::function<void()> release;
    void operator()()
    {
        if (release) release();
        release = nullptr;
    }
    ~ReleaseOnExit() { (*this)(); }
};

// Writes `levelCount` levels, each the box filter of the one above, starting
// from `first` (`channels` bytes a pixel), which it releases once the level
// below is made. encode(level, w, h, blocks) fills one level's blocks.
template <typename Encode>
bool writeChain(FileWriter& writer, const unsigned char* first, ReleaseOnExit& releaseFirst, int w, int h,
                int levelCount, int channels, Encode encode)
{
    const unsigned char* level = first;
    unsigned char* owned = nullptr;  // every level after the first
    for (int i = 0; i < levelCount; ++i) {
        FreeOnExit current{owned};
        {
            FreeOnExit blocks{static_cast<unsigned char*>(allocateLarge(dxt5LevelSize(w, h)))};
            if (!blocks.buffer) return false;  // the writer removes the partial file
            encode(level, w, h, blocks.buffer);
            if (!writer.write(blocks.buffer, dxt5LevelSize(w, h))) return writer.finish();
        }
        if (i + 1 == levelCount) break;

        const int nextW = w > 1 ? w / 2 : 1, nextH = h > 1 ? h / 2 : 1;
        owned = static_cast<unsigned char*>(allocateLarge(size_t(nextW) * nextH * channels));
        if (!owned) return false;
        boxFilter8(owned, level, w, h, channels);
        if (i == 0) releaseFirst();
        level = owned;
        w = nextW;
        h = nextH;
    }
    return writer.finish();
}

}  // namespace

bool writeDxt5File(Image& image, const char* fileName, int threads)
{
    if (image.format != FORMAT_RGBA8 || !image.pixels || !image.ownsPixels) return false;
    // Take the level out of the record; from here on the writer owns it.
    unsigned char* level = image.pixels;
    const int width = image.width, height = image.height;
    image.pixels = nullptr;
    image.clear();
    return writeDxt5File(BorrowedLevelZero{level, width, height, [level] { std::free(level); }}, fileName, threads);
}

bool writeDxt5File(BorrowedLevelZero levelZero, const char* fileName, int threads)
{
    ReleaseOnExit release{std::move(levelZero.release)};
    const unsigned char* level = levelZero.pixels;
    const int width = levelZero.width, height = levelZero.height;
    const int levelCount = width > 0 && height > 0 ? mipLevelCount(width, height) : 0;

    uint8_t header[DDS_HEADER_SIZE];
    if (!level || levelCount == 0 || !buildDDSHeader(header, width, height, levelCount, FORMAT_DXT5)) return false;
    FileWriter writer;
    if (!writer.create(fileName) || !writer.write(header, sizeof header)) return writer.finish();

    unsigned char bgr[3];
    if (!findConstantColour(level, width, height, bgr)) {
        return writeChain(writer, level, release, width, height, levelCount, 4,
                          [threads](const unsigned char* rgba, int w, int h, unsigned char* blocks) {
                              encodeDxt5Level(rgba, w, h, blocks, threads);
                          });
    }

    // One colour throughout (the tool's channel files are all white): the box
    // filter keeps it in every level below, as the mean of equal values is
    // that value, so only the alpha plane is filtered and searched, and the
    // colour half is encoded once.
    const size_t count = size_t(width) * height;
    auto* alpha = static_cast<unsigned char*>(allocateLarge(count));
    if (!alpha) return false;
    for (size_t i = 0; i < count; ++i) alpha[i] = level[i * 4 + 3];
    release();
    unsigned char colourHalf[8];
    encodeConstantColourHalf(bgr, colourHalf);
    ReleaseOnExit freeAlpha{[alpha] { std::free(alpha); }};
    return writeChain(writer, alpha, freeAlpha, width, height, levelCount, 1,
                      [threads, &colourHalf](const unsigned char* plane, int w, int h, unsigned char* blocks) {
                          encodeDxt5AlphaLevel(plane, w, h, colourHalf, blocks, threads);
                      });
}
