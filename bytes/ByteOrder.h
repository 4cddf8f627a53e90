// Little-endian field access. Every multi-byte header field goes through these.
#pragma once

#include <cstdint>

inline uint16_t u16le(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

inline uint32_t u32le(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift, since a byte of 0x80 or more moved up 24
    // places would reach the sign bit of a plain int. Bytes 78 56 34 12 give 0x12345678.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint64_t u64le(const uint8_t* p) { return uint64_t(u32le(p)) | uint64_t(u32le(p + 4)) << 32; }

inline void putU16le(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void putU32le(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline void putU64le(uint8_t* p, uint64_t v)
{
    putU32le(p, uint32_t(v));
    putU32le(p + 4, uint32_t(v >> 32));
}
