// The tool's conversions on small images: colour to grey, grey to normals,
// with one level or a chain, in either channel order, under any settings.
#include <cstdint>

#include "image/Image.h"
#include "testsupport/ImageFromBytes.h"

namespace {

// Strengths from a signed byte, in eighths; HUGE_STRENGTH on top reaches
// the slopes that lean a normal flat down.
constexpr double STRENGTH_STEP = 1.0 / 8;
constexpr double HUGE_STRENGTH = 1e12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    const int width = 1 + data[0] % 48, height = 1 + data[1] % 48;
    const uint8_t flags = data[2];
    const ChannelOrder order = (flags & 1) ? RGB_ORDER : BGR_ORDER;
    const Levels levels = (flags & 2) ? WITH_MIP_LEVELS : LEVEL_ZERO_ONLY;
    const HeightChannel heightChannel = (flags & 4) ? KEEP_HEIGHT : DROP_HEIGHT;
    const PixelFormat format = (flags & 8) ? FORMAT_RGBA8 : FORMAT_RGB8;
    NormalMapSettings settings;
    settings.edges = (flags & 16) ? CLAMP_EDGES : WRAP_EDGES;
    settings.green = (flags & 32) ? GREEN_UP : GREEN_DOWN;
    if (flags & 64) settings.strength = int8_t(data[3]) * STRENGTH_STEP * ((flags & 128) ? HUGE_STRENGTH : 1.0);

    Image image;
    if (!imageFromBytes(image, width, height, format, data + 4, size - 4, levels)) return 0;

    if (!image.toGrayScale(order, SHRINK_BUFFER) || !image.toNormalMap(order, heightChannel, settings))
        __builtin_trap();
    // Every normal byte lies where the derivation says it can: at strength 1
    // the integer rule's range, at others Z from level (254) down to a wall
    // (127), and at 0 flat ground everywhere.
    const bool integerRule = settings.strength == 1.0, flat = settings.strength == 0.0;
    const int channels = getChannels(image.format);
    for (int i = 0; i < image.getPixelCount(0, image.levelCount); ++i) {
        const unsigned char* p = image.pixels + size_t(i) * channels;
        const bool rgb = order == RGB_ORDER;
        const int x = p[rgb ? 0 : 2], y = p[1], z = p[rgb ? 2 : 0];
        if (integerRule && (x < 3 || x > 251 || y < 3 || y > 251 || z < 149 || z > 254)) __builtin_trap();
        if (z < 127 || z > 254) __builtin_trap();
        if (flat && (x != 127 || y != 127 || z != 254)) __builtin_trap();
    }
    return 0;
}
