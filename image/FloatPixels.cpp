/*
 * Widens a file's half or float samples to the 32-bit floats a record holds. widenFloatPixels
 * sizes its output pixel from floatRecordFormat and fetches samples through sampleAt, which sends
 * halves to floatOfHalf and rebuilds floats from their four bytes. No state is kept between calls.
 */
#include "image/FloatPixels.h"

#include <cstring>

#include "image/ChannelSwap.h"

namespace {

float floatOfBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float sampleAt(const uint8_t* source, int sampleBytes)
{
    if (sampleBytes == 2) return floatOfHalf(uint16_t(source[0] | source[1] << 8));
    return floatOfBits(uint32_t(source[0]) | uint32_t(source[1]) << 8 | uint32_t(source[2]) << 16 |
                       uint32_t(source[3]) << 24);
}

}  // namespace

PixelFormat floatRecordFormat(const FloatSamples& samples)
{
    switch (samples.channels) {
    case 1: return FORMAT_I32F;
    case 3: return FORMAT_RGB32F;
    case 2:
    case 4: return FORMAT_RGBA32F;
    default: return FORMAT_NONE;
    }
}

float floatOfHalf(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1f, mantissa = half & 0x3ff;
    if (exponent == 0x1f) return floatOfBits(sign | 0x7f800000 | mantissa << 13);  // infinity, NaN
    // Moves the exponent bias from 15 to 127, hence 112: half 0x3c00 has exponent 15, which
    // becomes 127, giving 1.0.
    if (exponent != 0) return floatOfBits(sign | (exponent + 112) << 23 | mantissa << 13);
    // Zero and subnormals: mantissa x 2^-24, exact in a float.
    const float magnitude = float(mantissa) * (1.0f / 16777216.0f);
    return sign ? -magnitude : magnitude;
}

void widenFloatPixels(const uint8_t* source, const FloatSamples& samples, size_t count, ChannelOrder order,
                      uint8_t* out)
{
    const int outChannels = getChannels(floatRecordFormat(samples));
    const RedBlueOffsets at(order);
    // Grey goes to slot 0 whatever the order, since only the first float of `pixel` is copied out
    // for it.
    const int stored[4] = {outChannels >= 3 ? at.red : 0, 1, at.blue, 3};  // where file channel c goes
    float pixel[4];
    for (size_t i = 0; i < count; ++i, source += samples.pixelBytes(), out += size_t(outChannels) * 4) {
        // Reset before the samples land, so the defaults last only where the file has no such
        // channel.
        pixel[at.blue] = 0.0f;
        pixel[3] = 1.0f;
        for (int c = 0; c < samples.channels; ++c)
            pixel[stored[c]] = sampleAt(source + c * samples.sampleBytes, samples.sampleBytes);
        std::memcpy(out, pixel, size_t(outChannels) * 4);
    }
}
