// Float pixels as DDS and KTX2 files store them: one to four channels of
// 16-bit halves or 32-bit floats, little-endian, red first. A record holds
// them as 32-bit floats, which hold every half exactly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/ImageSettings.h"
#include "image/PixelFormat.h"

struct FloatSamples {
    int channels = 0;     // 1 to 4: R, RG, RGB, RGBA
    int sampleBytes = 0;  // 2 for halves, 4 for floats
    int pixelBytes() const { return channels * sampleBytes; }
};

// The record format the pixels become: grey floats for one channel, RGB
// for three, RGBA for two and four (red and green get blue 0 and alpha 1,
// as 8-bit red and green get 0 and 255).
PixelFormat floatRecordFormat(const FloatSamples& samples);

// A half as the float of the same value: subnormals, infinities and NaNs too.
float floatOfHalf(uint16_t half);

// `count` pixels from the file's samples to the record's floats, colour in `order`.
void widenFloatPixels(const uint8_t* source, const FloatSamples& samples, size_t count, ChannelOrder order,
                      uint8_t* out);
