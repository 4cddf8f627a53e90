// The one table of the Vulkan formats the KTX2 reader takes: how large a
// pixel or block is in the file, and how it comes into a record.
#pragma once

#include <cstdint>
#include <string>

#include "image/BlockDecoding.h"
#include "image/PixelFormat.h"

// How the bytes of a level become a record's pixels.
enum class Ktx2Source {
    COPY,             // as they stand: grey, 16-bit grey or blocks the record has a format for
    COPY_RED_FIRST,   // R, G, B, A bytes
    COPY_BLUE_FIRST,  // B, G, R, A bytes
    RED_GREEN,        // R, G bytes, made R, G, 0, 255
    FLOATS,           // one to four half or 32-bit float channels, widened to the record's floats
    BLOCKS,           // blocks the record has no format for, decoded to plain pixels
};

struct Ktx2Format {
    uint32_t vkFormat;
    uint32_t typeSize;   // what the header must say: the bytes of one channel, 1 for blocks
    int blockSide;       // 1 for pixels, 4 for blocks
    int blockBytes;      // bytes of a pixel or block in the file
    PixelFormat format;  // what a record holds
    Ktx2Source source;
    // For blocks: the decoder, and the plain pixels they become when they
    // cannot stay blocks (the rows turned, or BLOCKS).
    BlockKind blocks;
    PixelFormat decodedFormat;
};

// The format's row of the table; null for formats the reader does not take.
const Ktx2Format* ktx2FormatOf(uint32_t vkFormat);
// Why a format the table does not hold is refused, for "<file>: <reason>".
std::string ktx2UnsupportedFormat(uint32_t vkFormat);
