// Tiny PNG files built in the test, every sample given: colour types and
// bit depths the fixtures do not have, with the chunks a case is about.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

// PNG colour types.
constexpr int PNG_GREY = 0, PNG_RGB = 2, PNG_GREY_ALPHA = 4, PNG_RGBA = 6;

struct PngChunk {
    std::string type, data;
};

inline void appendU32be(std::string& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) bytes += char((value >> shift) & 0xff);
}

inline void appendChunk(std::string& file, const PngChunk& chunk)
{
    appendU32be(file, uint32_t(chunk.data.size()));
    const std::string typed = chunk.type + chunk.data;
    file += typed;
    appendU32be(file, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// gAMA of `gamma` (1.0: linear samples).
inline PngChunk gammaChunk(double gamma)
{
    std::string data;
    appendU32be(data, uint32_t(gamma * 100000 + 0.5));
    return {"gAMA", data};
}

// A width x height PNG of `colourType` at `bitDepth` (8 or 16), samples in
// file order (grey or R, G, B, then alpha), rows unfiltered, with `chunks`
// before the image data.
inline std::string pngBytes(int width, int height, int colourType, int bitDepth, const std::vector<unsigned>& samples,
                            const std::vector<PngChunk>& chunks = {})
{
    std::string file = "\x89PNG\r\n\x1a\n";
    std::string header;
    appendU32be(header, uint32_t(width));
    appendU32be(header, uint32_t(height));
    header += {char(bitDepth), char(colourType), 0, 0, 0};
    appendChunk(file, {"IHDR", header});
    for (const PngChunk& chunk : chunks) appendChunk(file, chunk);

    const size_t perRow = samples.size() / size_t(height);
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // filter: none
        for (size_t i = 0; i < perRow; ++i) {
            const unsigned v = samples[size_t(y) * perRow + i];
            if (bitDepth == 16) raw += char(v >> 8);
            raw += char(v & 0xff);
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    packed.resize(packedSize);
    appendChunk(file, {"IDAT", packed});
    appendChunk(file, {"IEND", ""});
    return file;
}
