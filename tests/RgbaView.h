// Level 0 of a record as R, G, B, A bytes, whatever its format: grey is
// spread over the colours, 16-bit grey and 5-6-5 are scaled to 8 bits,
// floats clamped to 0..1 and scaled, and blocks are decoded. For comparing with reference decodes.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bytes/ByteOrder.h"
#include "image/BlockDecoding.h"
#include "image/Image.h"

inline std::vector<unsigned char> asRgba(const Image& image)
{
    const int channels = getChannels(image.format);
    const size_t count = size_t(image.width) * size_t(image.height);
    // Starting at 255 makes each texel opaque, so the branches for formats without alpha write
    // only the colours.
    std::vector<unsigned char> out(count * 4, 255);
    switch (image.format) {
    case FORMAT_DXT1:
    case FORMAT_DXT3:
    case FORMAT_DXT5:
    case FORMAT_ATI2: {
        const BlockKind kind = image.format == FORMAT_DXT1   ? BlockKind::BC1
                               : image.format == FORMAT_DXT3 ? BlockKind::BC2
                               : image.format == FORMAT_DXT5 ? BlockKind::BC3
                                                             : BlockKind::BC5_UNSIGNED;
        decodeBlockLevel(kind, image.pixels, size_t(image.getMipMappedSize(0, 1)), image.width, image.height,
                         out.data(), out.size());
        return out;
    }
    case FORMAT_I16:
        // 65535 / 257 is exactly 255, and adding 128 first rounds to the nearest level: 128 gives
        // 0, 129 gives 1.
        for (size_t i = 0; i < count; ++i)
            out[i * 4] = out[i * 4 + 1] = out[i * 4 + 2] = uint8_t((u16le(image.pixels + 2 * i) + 128) / 257);
        return out;
    case FORMAT_RGB565:
        for (size_t i = 0; i < count; ++i) {
            // Red is the top five bits, green the middle six, blue the low five. Adding about half
            // the divisor rounds instead of truncating: a red of 16 gives (4080 + 15) / 31 = 132,
            // not 131.
            const unsigned word = u16le(image.pixels + 2 * i);
            out[i * 4] = uint8_t(((word >> 11) * 255 + 15) / 31);
            out[i * 4 + 1] = uint8_t((((word >> 5) & 63) * 255 + 31) / 63);
            out[i * 4 + 2] = uint8_t(((word & 31) * 255 + 15) / 31);
        }
        return out;
    case FORMAT_I32F:
    case FORMAT_RGB32F:
    case FORMAT_RGBA32F:
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < 4; ++c) {
                if (c == 3 && channels < 4) continue;
                float value;
                // A single channel is read again for each of the three colours. The offset counts
                // floats, then bytes: channel 1 of texel 2 in RGB32F starts at (2 * 3 + 1) * 4 =
                // 28. memcpy spares the byte buffer any alignment requirement.
                std::memcpy(&value, image.pixels + (i * size_t(channels) + size_t(channels == 1 ? 0 : c)) * 4, 4);
                // fmax returns its other operand for a NaN, so NaN becomes 0 before lround sees
                // it; 0.5 scales to 127.5 and rounds up to 128.
                out[i * 4 + size_t(c)] = uint8_t(std::lround(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255));
            }
        return out;
    default: break;
    }
    // Formats without a case above are read as one byte per channel in stored order, so the first
    // byte of a colour texel lands in red whatever order it was loaded in.
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = image.pixels + i * channels;
        for (int c = 0; c < 3; ++c) out[i * 4 + c] = channels == 1 ? p[0] : p[c];
        if (channels == 4) out[i * 4 + 3] = p[3];
    }
    return out;
}
