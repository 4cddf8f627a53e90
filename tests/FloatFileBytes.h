// Hand-built float DDS and KTX2 files for reader and engine tests: level 0
// alone, the samples given as floats and stored as halves or floats.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bytes/ByteOrder.h"
#include "tests/DdsBytes.h"

// Where a file names its float format.
enum class FloatContainer { DDS_LEGACY, DDS_DX10, KTX2 };

// The half of a float that has one: a finite value of at most 11
// significant bits within the half's range, or an infinity or NaN.
inline uint16_t halfOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    if (std::isnan(value)) return uint16_t(sign | 0x7e00);
    if (std::isinf(value)) return uint16_t(sign | 0x7c00);
    const float magnitude = std::fabs(value);
    if (magnitude < 1.0f / 16384) return uint16_t(sign | uint16_t(magnitude * 16777216.0f));  // subnormal
    const int exponent = int((bits >> 23) & 0xff) - 127 + 15;
    return uint16_t(sign | exponent << 10 | ((bits >> 13) & 0x3ff));
}

// The samples as a level's bytes: halves or floats, little-endian.
inline std::string floatSampleBytes(const std::vector<float>& samples, int sampleBytes)
{
    std::string bytes;
    for (const float value : samples) {
        uint8_t stored[4];
        if (sampleBytes == 2) {
            putU16le(stored, halfOf(value));
        } else {
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            putU32le(stored, bits);
        }
        bytes.append(reinterpret_cast<const char*>(stored), size_t(sampleBytes));
    }
    return bytes;
}

// A file of `width` x `height` pixels of `samples` (channels interleaved,
// red first) under `code`: a Direct3D format code, a DXGI format or a
// Vulkan format as the container asks.
inline std::string floatFileBytes(FloatContainer container, uint32_t code, uint32_t sampleBytes, int width,
                                  int height, const std::vector<float>& samples)
{
    const std::string level = floatSampleBytes(samples, int(sampleBytes));
    if (container != FloatContainer::KTX2) {
        DdsHeader header;
        header.width = uint32_t(width), header.height = uint32_t(height), header.bitCount = 0;
        header.pixelFlags = 0x4;  // FourCC
        header.fourCC = container == FloatContainer::DDS_LEGACY ? code : fourCCOf("DX10");
        std::string file = ddsHeader(header);
        if (container == FloatContainer::DDS_DX10) {
            uint8_t dx10[20] = {};
            putU32le(dx10, code);
            putU32le(dx10 + 4, 3);  // a 2D texture
            putU32le(dx10 + 12, 1);
            file.append(reinterpret_cast<const char*>(dx10), sizeof dx10);
        }
        return file + level;
    }
    // Header, one level's index entry, a descriptor of its length word alone, then the level.
    constexpr size_t HEADER = 80, INDEX = 24, DESCRIPTOR = 4, DATA = 112;
    std::string file(DATA, '\0');
    auto* p = reinterpret_cast<uint8_t*>(file.data());
    const uint8_t identifier[12] = {0xAB, 'K', 'T', 'X', ' ', '2', '0', 0xBB, '\r', '\n', 0x1A, '\n'};
    std::memcpy(p, identifier, sizeof identifier);
    const uint32_t fields[] = {code, sampleBytes, uint32_t(width), uint32_t(height), 0, 0, 1, 1, 0,
                               uint32_t(HEADER + INDEX), uint32_t(DESCRIPTOR), 0, 0};
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) putU32le(p + 12 + 4 * i, fields[i]);
    putU64le(p + HEADER, DATA);
    putU64le(p + HEADER + 8, level.size());
    putU64le(p + HEADER + 16, level.size());
    putU32le(p + HEADER + INDEX, uint32_t(DESCRIPTOR));
    return file + level;
}
