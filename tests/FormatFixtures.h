// Helpers for the TGA, BMP and PCX tests: byte building, and the pictures the
// fixtures made by fixtures/make-tga-bmp-pcx.sh hold.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "image/Image.h"

using Bytes = std::vector<unsigned char>;

inline Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Bytes repeat(const Bytes& part, size_t times)
{
    Bytes all;
    for (size_t i = 0; i < times; ++i) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Bytes le16(unsigned v) { return {uint8_t(v), uint8_t(v >> 8)}; }
inline Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

inline Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
inline std::string toString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Level 0 of a loaded record.
inline Bytes level0(const Image& image)
{
    if (!image.pixels) return {};
    return Bytes(image.pixels, image.pixels + image.getMipMappedSize(0, 1));
}

inline std::string fixture(const std::string& name) { return std::string(BUMPWELD_FIXTURES) + "/" + name; }

struct Rgb {
    unsigned char r, g, b;
};

constexpr int FIXTURE_WIDTH = 7, FIXTURE_HEIGHT = 3;

// 17 colours, with runs at the start of the top and bottom rows.
inline std::vector<Rgb> colourPicture()
{
    const Rgb red{255, 0, 0}, steel{60, 120, 180};
    return {red,
            red,
            red,
            {0, 128, 255},
            {10, 20, 30},
            {200, 100, 50},
            {170, 85, 0},
            {0, 0, 255},
            {40, 200, 90},
            {250, 250, 250},
            {0, 0, 0},
            {128, 64, 32},
            {90, 0, 160},
            {7, 77, 177},
            steel,
            steel,
            steel,
            {255, 255, 0},
            {33, 66, 99},
            {240, 15, 120},
            {130, 140, 150}};
}

inline Bytes greyPicture()
{
    return {0, 0, 0, 200, 201, 202, 203, 10, 20, 30, 40, 50, 60, 70, 255, 255, 255, 7, 8, 9, 128};
}

inline Bytes alphaPicture()
{
    return {255, 255, 255, 0, 128, 64, 32, 1, 2, 3, 4, 5, 6, 7, 200, 200, 200, 100, 50, 25, 12};
}

// Channels of 0 and 255 only.
inline std::vector<Rgb> primariesPicture()
{
    const Rgb R{255, 0, 0}, G{0, 255, 0}, B{0, 0, 255}, C{0, 255, 255}, M{255, 0, 255}, Y{255, 255, 0}, K{0, 0, 0},
        W{255, 255, 255};
    return {R, R, R, B, K, W, Y, G, C, M, K, R, B, G, W, W, K, Y, C, M, R};
}

// A picture in memory order: R, G, B(, A) in RGB_ORDER, else B, G, R(, A).
inline Bytes memoryBytes(const std::vector<Rgb>& picture, ChannelOrder order, const Bytes& alpha = {})
{
    Bytes out;
    for (size_t i = 0; i < picture.size(); ++i) {
        const Rgb& p = picture[i];
        const bool rgb = order == RGB_ORDER;
        out.insert(out.end(), {rgb ? p.r : p.b, p.g, rgb ? p.b : p.r});
        if (!alpha.empty()) out.push_back(alpha[i]);
    }
    return out;
}

inline std::vector<Rgb> greyAsRgb(const Bytes& grey)
{
    std::vector<Rgb> out;
    for (unsigned char v : grey) out.push_back({v, v, v});
    return out;
}

inline Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// The PNG chunk check value, bit by bit: fixtures are a few bytes long.
inline uint32_t pngCrc(const Bytes& typeAndData)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : typeAndData) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The signature, an 8-bit grey header of width x height, and an empty
// image-data chunk: a file that claims a picture it does not hold.
inline Bytes pngHeaderOnly(uint32_t width, uint32_t height)
{
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const Bytes header = join({toBytes("IHDR"), be32(width), be32(height), {8, 0, 0, 0, 0}});
    const Bytes data = toBytes("IDAT"), end = toBytes("IEND");
    return join({signature, be32(13), header, be32(pngCrc(header)), be32(0), data, be32(pngCrc(data)), be32(0), end,
                 be32(pngCrc(end))});
}
