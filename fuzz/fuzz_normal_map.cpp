// The tool's conversions on small images: colour to grey, grey to normals,
// with one level or a chain, in either channel order.
#include <cstdint>

#include "Image.h"
#include "ImageFromBytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const int width = 1 + data[0] % 48, height = 1 + data[1] % 48;
    const bool useRGB = data[2] & 1, withLevels = data[2] & 2, keepHeight = data[2] & 4;
    const PixelFormat format = (data[2] & 8) ? FORMAT_RGBA8 : FORMAT_RGB8;

    Image image;
    if (!imageFromBytes(image, width, height, format, data + 3, size - 3, withLevels)) return 0;

    if (!image.toGrayScale(useRGB, SHRINK_BUFFER) || !image.toNormalMap(useRGB, keepHeight)) __builtin_trap();
    // Every normal byte lies where the derivation says it can.
    const int channels = getChannels(image.format);
    for (int i = 0; i < image.getPixelCount(0, image.levelCount); ++i) {
        const unsigned char* p = image.pixels + size_t(i) * channels;
        const int x = p[useRGB ? 0 : 2], y = p[1], z = p[useRGB ? 2 : 0];
        if (x < 3 || x > 251 || y < 3 || y > 251 || z < 149 || z > 254) __builtin_trap();
    }
    return 0;
}
