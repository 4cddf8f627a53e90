// What a DDS file's header says its pixels are, and how they come into a
// record: the one table of DDS pixel layouts, shared by the reader and the
// writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/Image.h"
#include "image/formats/BlockDecoding.h"

constexpr size_t DDS_MAGIC_AND_HEADER_SIZE = 128;
constexpr size_t DDS_EXTENSION_SIZE = 20;  // the DX10 header that may follow

// How the bytes of a level become the record's pixels.
enum class DdsSource {
    REFUSED,         // see the refusal
    COPY,            // as they stand: blocks, grey, 5-6-5, or B, G, R(, A)
    COPY_RED_FIRST,  // 24- or 32-bit stored R, G, B(, A)
    MASKED,          // 8- to 32-bit pixels unpacked through channel masks
    BLOCKS,          // blocks the record has no format for, decoded to plain pixels
};

struct DdsLayout {
    DdsSource source = DdsSource::REFUSED;
    PixelFormat format = FORMAT_NONE;  // what the record holds
    // MASKED: bytes a pixel in the file, and the masks of red, green, blue and
    // alpha; for grey files the red mask is the luminance (or alpha-only) one.
    int fileBytesPerPixel = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    bool grey = false;
    BlockKind blocks = BlockKind::BC1;  // BLOCKS
    // REFUSED: whether the file is damaged (else of a kind not supported), and why.
    bool damaged = false;
    std::string refusal;
};

struct DdsFileHeader {
    int width = 0, height = 0;
    bool hasLevels = false;  // a mip count above zero
    size_t dataOffset = DDS_MAGIC_AND_HEADER_SIZE;
    DdsLayout layout;
};

// Parses and checks the header (and DX10 extension) at the start of a file.
DdsFileHeader parseDDSHeader(const uint8_t* data, size_t size);

// The header fields the writer stores for a format it takes; null for others.
struct DdsPixelFormatFields {
    PixelFormat format;
    uint32_t flags, fourCC, bitCount, masks[4];
};
const DdsPixelFormatFields* ddsFieldsFor(PixelFormat format);

// Bytes of one level of `width` x `height` in the file's layout; 0 when it
// does not fit.
size_t ddsFileLevelSize(const DdsLayout& layout, int width, int height);
