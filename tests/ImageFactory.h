// Small records for tests, over owned C-heap buffers.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Image.h"

// Fills `image` with one level (or `levels` levels) of the given bytes; the
// buffer has room for the whole chain so mip operations can use it.
inline void makeImage(Image& image, int width, int height, PixelFormat format,
                      const std::vector<unsigned char>& level0, bool computeLevelCount = false)
{
    image.clear();
    image.width = width;
    image.height = height;
    image.format = format;
    const int chain = image.getMipMappedSize(0, ALL_LEVELS);
    auto* buffer = static_cast<unsigned char*>(std::calloc(size_t(chain), 1));
    if (!level0.empty()) std::memcpy(buffer, level0.data(), level0.size());  // data() may be null
    image.adoptPixels(buffer, width, height, format, true, computeLevelCount);
}

inline std::vector<unsigned char> levelBytes(const Image& image, int level)
{
    const unsigned char* start = image.getPixels(level);
    return std::vector<unsigned char>(start, start + image.getMipMappedSize(level, 1));
}
