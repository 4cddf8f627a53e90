// The one place red and blue trade places: between R, G, B(, A) in memory and
// the B, G, R(, A) that most file formats store.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/ImageSettings.h"

inline void swapRedBlue(uint8_t* pixels, size_t pixelCount, int bytesPerPixel)
{
    for (size_t i = 0; i < pixelCount; ++i, pixels += bytesPerPixel) {
        const uint8_t first = pixels[0];
        pixels[0] = pixels[2];
        pixels[2] = first;
    }
}

// Where red and blue go in memory: R, G, B(, A) in RGB_ORDER, else B, G, R(, A).
struct RedBlueOffsets {
    explicit RedBlueOffsets(ChannelOrder order) : red(order == RGB_ORDER ? 0 : 2), blue(order == RGB_ORDER ? 2 : 0) {}
    int red, blue;
};
