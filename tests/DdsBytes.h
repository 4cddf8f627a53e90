// Hand-built DDS headers for reader tests.
#pragma once

#include <cstdint>
#include <string>

#include "bytes/ByteOrder.h"

// The defaults describe a 4 x 4 picture, a single block in the block-compressed formats. Nothing
// derives pixelFlags from the other fields, so a test sets them to match its code or masks.
struct DdsHeader {
    uint32_t width = 4, height = 4, mipCount = 0, fourCC = 0, bitCount = 32;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    uint32_t pixelFlags = 0;
};

inline std::string ddsHeader(const DdsHeader& h)
{
    // Four bytes of magic, then the 124-byte header; fields not written below stay zero.
    std::string bytes(128, '\0');
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    putU32le(p, 0x20534444);
    putU32le(p + 4, 124);
    putU32le(p + 12, h.height);
    putU32le(p + 16, h.width);
    putU32le(p + 28, h.mipCount);
    putU32le(p + 76, 32);
    putU32le(p + 80, h.pixelFlags);
    putU32le(p + 84, h.fourCC);
    putU32le(p + 88, h.bitCount);
    for (int i = 0; i < 4; ++i) putU32le(p + 92 + 4 * i, h.masks[i]);
    return bytes;
}

// Needs at least four characters. The first lands in the lowest byte, so "DX10" gives 0x30315844.
inline uint32_t fourCCOf(const char* text)
{
    return uint32_t(uint8_t(text[0])) | (uint32_t(uint8_t(text[1])) << 8) | (uint32_t(uint8_t(text[2])) << 16) |
           (uint32_t(uint8_t(text[3])) << 24);
}
