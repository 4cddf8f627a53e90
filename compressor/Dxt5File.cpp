#include "Dxt5File.h"

#include <cstdint>
#include <cstdlib>

#include "BoxFilter.h"
#include "Dxt5Encoder.h"
#include "FileBytes.h"
#include "formats/DDS.h"
#include "HugePages.h"

namespace {

struct FreeOnExit {
    unsigned char* buffer;
    ~FreeOnExit() { std::free(buffer); }
};

// Writes `levelCount` levels, each the box filter of the one above, starting
// from `level` (`channels` bytes a pixel), which it takes over and frees.
// encode(level, w, h, blocks) fills one level's blocks.
template <typename Encode>
bool writeChain(FileWriter& writer, unsigned char* level, int w, int h, int levelCount, int channels, Encode encode)
{
    for (int i = 0; i < levelCount; ++i) {
        FreeOnExit current{level};
        {
            FreeOnExit blocks{static_cast<unsigned char*>(allocateLarge(dxt5LevelSize(w, h)))};
            if (!blocks.buffer) return false;  // the writer removes the partial file
            encode(level, w, h, blocks.buffer);
            if (!writer.write(blocks.buffer, dxt5LevelSize(w, h))) return writer.finish();
        }
        if (i + 1 == levelCount) break;

        const int nextW = w > 1 ? w / 2 : 1, nextH = h > 1 ? h / 2 : 1;
        level = static_cast<unsigned char*>(allocateLarge(size_t(nextW) * nextH * channels));
        if (!level) return false;
        boxFilter8(level, current.buffer, w, h, channels);
        w = nextW;
        h = nextH;
    }
    return writer.finish();
}

}  // namespace

bool writeDxt5File(Image& image, const char* fileName, int threads)
{
    if (image.format != FORMAT_RGBA8 || !image.pixels || !image.ownsPixels) return false;
    const int width = image.width, height = image.height;
    const int levelCount = image.getMipLevelCount();

    uint8_t header[DDS_HEADER_SIZE];
    if (!buildDDSHeader(header, width, height, levelCount, FORMAT_DXT5)) return false;
    FileWriter writer;
    if (!writer.create(fileName) || !writer.write(header, sizeof header)) return writer.finish();

    // Take the level out of the record; from here on this function owns it.
    unsigned char* level = image.pixels;
    image.pixels = nullptr;
    image.clear();

    unsigned char bgr[3];
    if (!findConstantColour(level, width, height, bgr)) {
        return writeChain(writer, level, width, height, levelCount, 4,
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
    if (!alpha) {
        std::free(level);
        return false;
    }
    for (size_t i = 0; i < count; ++i) alpha[i] = level[i * 4 + 3];
    std::free(level);
    unsigned char colourHalf[8];
    encodeConstantColourHalf(bgr, colourHalf);
    return writeChain(writer, alpha, width, height, levelCount, 1,
                      [threads, &colourHalf](const unsigned char* plane, int w, int h, unsigned char* blocks) {
                          encodeDxt5AlphaLevel(plane, w, h, colourHalf, blocks, threads);
                      });
}
