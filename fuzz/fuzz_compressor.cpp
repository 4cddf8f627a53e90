// The compressor's work on arbitrary pixels: a small RGBA image of the size
// the first two bytes pick, its box-filtered chain and its DXT5 blocks.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Dxt5Encoder.h"
#include "Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    const size_t bytes = size_t(width) * height * 4;
    auto* pixels = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (!pixels) return 0;
    std::memcpy(pixels, data + 2, size - 2 < bytes ? size - 2 : bytes);

    Image image;
    image.adoptPixels(pixels, width, height, FORMAT_RGBA8, true, false);
    if (!image.createMipMaps()) __builtin_trap();
    for (int level = 0; level < image.levelCount; ++level) {
        const int w = image.getWidth(level), h = image.getHeight(level);
        auto* blocks = static_cast<unsigned char*>(std::malloc(dxt5LevelSize(w, h)));
        encodeDxt5Level(image.getPixels(level), w, h, blocks, 1);
        std::free(blocks);
    }
    return 0;
}
