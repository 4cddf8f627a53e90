// Small pieces shared by the readers that decode whole files from memory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "../Image.h"

// Ends a decode: a record that failed keeps no pixel buffer, so a refused
// file never leaves half-converted pixels behind.
inline bool finishDecoding(Image& image, bool decoded)
{
    if (!decoded && image.ownsPixels) {
        std::free(image.pixels);
        image.pixels = nullptr;
    }
    return decoded;
}

// Where red and blue go in memory: R, G, B(, A) when useRGB, else B, G, R(, A).
struct ChannelOrder {
    explicit ChannelOrder(bool useRGB) : red(useRGB ? 0 : 2), blue(useRGB ? 2 : 0) {}
    int red, blue;
};

// Sizes a scratch buffer; false rather than an exception when memory runs out.
inline bool tryResize(std::vector<uint8_t>& buffer, size_t size)
{
    try {
        buffer.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
