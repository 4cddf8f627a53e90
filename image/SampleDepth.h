// Sample depth conversions shared by the greyscale and normal-map rules,
// and the samples of each depth of heights as a record stores them.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/PixelFormat.h"

// A 16-bit sample as 8 bits, rounded: v * 255 / 65535.
inline unsigned char eightBitsOfSixteen(unsigned sample) { return (unsigned char)((sample * 255 + 32767) / 65535); }

// A 16-bit sample as the record stores it, little-endian, read and written
// in place byte by byte, so a record's bytes serve at any offset.
struct StoredUint16 {
    unsigned char bytes[2];
    operator int() const { return bytes[0] | bytes[1] << 8; }
    StoredUint16& operator=(unsigned value)
    {
        bytes[0] = uint8_t(value);
        bytes[1] = uint8_t(value >> 8);
        return *this;
    }
};

// A 32-bit float sample, likewise.
struct StoredFloat32 {
    unsigned char bytes[4];
    operator float() const
    {
        float value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    StoredFloat32& operator=(float value)
    {
        std::memcpy(bytes, &value, sizeof value);
        return *this;
    }
};
static_assert(sizeof(StoredUint16) == 2 && sizeof(StoredFloat32) == 4, "samples lie back to back");

// The stored sample of each depth, and the type it is reckoned in:
// integers in unsigned, rounded; floats in float, unrounded.
template <HeightDepth DEPTH>
struct HeightSamples;
template <>
struct HeightSamples<HeightDepth::UINT8> {
    using Stored = uint8_t;
    using Value = unsigned;
};
template <>
struct HeightSamples<HeightDepth::UINT16> {
    using Stored = StoredUint16;
    using Value = unsigned;
};
template <>
struct HeightSamples<HeightDepth::FLOAT32> {
    using Stored = StoredFloat32;
    using Value = float;
};

// Whether `count` heights of `depth` are all finite numbers: integers
// always are; a float may be NaN or infinite, and no slope can be taken
// across one.
inline bool heightsAreFinite(const unsigned char* samples, HeightDepth depth, size_t count)
{
    if (depth != HeightDepth::FLOAT32) return true;
    const auto* floats = reinterpret_cast<const StoredFloat32*>(samples);
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(float(floats[i]))) return false;
    return true;
}
