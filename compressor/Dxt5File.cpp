#include "Dxt5File.h"

#include <cstdint>
#include <cstdlib>

#include "Dxt5Encoder.h"
#include "FileBytes.h"
#include "formats/DDS.h"

namespace {

struct FreeOnExit {
    unsigned char* buffer;
    ~FreeOnExit() { std::free(buffer); }
};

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

    int w = width, h = height;
    for (int i = 0; i < levelCount; ++i) {
        FreeOnExit current{level};
        {
            FreeOnExit blocks{static_cast<unsigned char*>(std::malloc(dxt5LevelSize(w, h)))};
            if (!blocks.buffer) return false;  // the writer removes the partial file
            encodeDxt5Level(level, w, h, blocks.buffer, threads);
            if (!writer.write(blocks.buffer, dxt5LevelSize(w, h))) return writer.finish();
        }
        if (i + 1 == levelCount) break;

        const int nextW = w > 1 ? w / 2 : 1, nextH = h > 1 ? h / 2 : 1;
        level = static_cast<unsigned char*>(std::malloc(size_t(nextW) * nextH * 4));
        if (!level) return false;
        boxFilter8(level, current.buffer, w, h, 4);
        w = nextW;
        h = nextH;
    }
    return writer.finish();
}
