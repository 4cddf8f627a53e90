// One parsed description of a DDS file, for every program that reads one:
// the sides, the pixel layout the header describes (from the one table of
// DDS layouts), and where each level's bytes lie, checked against the
// file's size before anyone touches them. Also the header the writers put
// ahead of their levels, from the same table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/BlockDecoding.h"
#include "image/Image.h"
#include "image/LoadResult.h"

constexpr size_t DDS_MAGIC_AND_HEADER_SIZE = 128;
constexpr size_t DDS_EXTENSION_SIZE = 20;  // the DX10 header that may follow
constexpr int DDS_HEADER_SIZE = int(DDS_MAGIC_AND_HEADER_SIZE);
// The most bytes a level may take, whatever its layout: sizes stay within
// an int on every platform.
constexpr int64_t DDS_MOST_LEVEL_BYTES = INT32_MAX;
// Sides below 2^31 halve down to 1 in at most 31 steps.
constexpr int DDS_MOST_LEVELS = 32;

// How the bytes of a level become a record's pixels.
enum class DdsSource {
    REFUSED,         // see the view's status
    COPY,            // as they stand: blocks, grey, 5-6-5, or B, G, R(, A)
    COPY_RED_FIRST,  // 24- or 32-bit stored R, G, B(, A)
    MASKED,          // 8- to 32-bit pixels unpacked through channel masks
    BLOCKS,          // blocks a record has no format for, decoded to plain pixels
};

struct DdsLayout {
    DdsSource source = DdsSource::REFUSED;
    PixelFormat format = FORMAT_NONE;  // what a record holds
    // MASKED: bytes a pixel in the file, and the masks of red, green, blue and
    // alpha; for grey files the red mask is the luminance (or alpha-only) one.
    int fileBytesPerPixel = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    bool grey = false;
    BlockKind blocks = BlockKind::BC1;  // BLOCKS
};

// Where one level's bytes lie in the file.
struct DdsSpan {
    size_t offset = 0, size = 0;
};

struct DdsView {
    // Why the file cannot be read (damaged, of a kind not supported, or
    // too large); success when every field below holds.
    LoadResult status;
    int width = 0, height = 0;
    bool namesLevels = false;  // a mip count above zero
    DdsLayout layout;
    size_t dataOffset = DDS_MAGIC_AND_HEADER_SIZE;
    // The levels held in full from level 0: up to the whole chain when the
    // header names levels, else level 0 alone. At least one when readable.
    int levelCount = 0;
    DdsSpan levels[DDS_MOST_LEVELS];

    bool readable() const { return bool(status); }
    // Whether the header and pixel layout were understood (the levels may
    // still be missing or too large).
    bool headerRead() const { return layout.source != DdsSource::REFUSED; }
};

// Parses a whole file in memory.
DdsView parseDds(const uint8_t* data, size_t size);
// Parses the first `headSize` bytes of a file of `fileSize` bytes: enough
// to know where the levels lie without reading them.
DdsView parseDds(const uint8_t* head, size_t headSize, uint64_t fileSize);

// The 128 bytes (magic included) written ahead of `levelCount` levels of
// `format`. False for a format the writer does not take.
bool buildDDSHeader(uint8_t header[DDS_HEADER_SIZE], int width, int height, int levelCount, PixelFormat format);

// Decodes a whole DDS file into `image`, a cleared record, as plain pixels
// in the order asked for, with the levels the file holds beyond MIPS_NONE
// (room for the whole chain for plain pixels). On failure the
// result says why, and the record holds no pixels.
LoadResult decodeDDS(const uint8_t* data, size_t size, const DecodeOptions& options, Image& image);
