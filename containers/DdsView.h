// One parsed description of a DDS file, for every program that reads one:
// the sides, the pixel layout the header describes (from the one table of
// DDS layouts), and where each level's bytes lie, checked against the
// file's size before anyone touches them. Also the headers the writers put
// ahead of their levels, from the same table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "image/BlockDecoding.h"
#include "image/BlockOrder.h"
#include "image/FloatPixels.h"
#include "image/Image.h"
#include "image/LoadResult.h"

constexpr size_t DDS_MAGIC_AND_HEADER_SIZE = 128;
constexpr size_t DDS_EXTENSION_SIZE = 20;  // the DX10 header that may follow
constexpr int DDS_HEADER_SIZE = int(DDS_MAGIC_AND_HEADER_SIZE);
constexpr size_t DDS_MOST_HEADER_SIZE = DDS_MAGIC_AND_HEADER_SIZE + DDS_EXTENSION_SIZE;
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
    FLOATS,          // half or 32-bit float channels, widened to the record's floats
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
    FloatSamples floats;                // FLOATS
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
    // Which channel's half comes first in each block of a two-channel block
    // file (3Dc, BC5): Y in a legacy "ATI2" file (this tool's own order), X
    // in an "A2XY"-tagged "ATI2", a "BC5U" or "BC5S", or a DX10 BC5 file.
    // Empty for every other layout.
    std::optional<BlockOrder> blockOrder;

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

// Where a header describes the pixels.
enum class DdsHeaderKind {
    LEGACY,  // the pixel-format fields of the 128-byte header ("ATI2" for 3Dc)
    DX10,    // FourCC "DX10" and the 20-byte header after it naming a DXGI format
};

// DDPF_NORMAL in the pixel-format flags: NVIDIA Texture Tools' mark of a
// normal map, which some engines look for.
enum class DdsNormalFlag { ABSENT, PRESENT };

// "A2XY" in the bit count of a legacy "ATI2" header, as NVIDIA Texture
// Tools writes it: the X half comes first in each block. Readers that know
// it (FFmpeg, NVIDIA Texture Tools) read X-first files right only with it.
enum class DdsOrderTag { NONE, A2XY };

// Blocks described by their codes alone, as a block-format table gives
// them: the FourCC of a legacy header, the DXGI format of a DX10 one, and
// the bytes and channels of a block.
struct DdsBlockCodes {
    uint32_t fourCC = 0, dxgiFormat = 0;
    int blockBytes = 16, channels = 2;
};

// The header a writer asks for: the sides, the levels that follow, the
// format (a record's, or blocks by their codes), and where and with what
// marks the header describes it.
struct DdsHeaderRequest {
    int width = 0, height = 0, levelCount = 1;
    PixelFormat format = FORMAT_NONE;
    std::optional<DdsBlockCodes> blocks;  // when set, the levels are these blocks, whatever `format` says
    DdsHeaderKind kind = DdsHeaderKind::LEGACY;
    DdsNormalFlag normalFlag = DdsNormalFlag::ABSENT;
    DdsOrderTag orderTag = DdsOrderTag::NONE;
};

struct DdsHeaderBytes {
    uint8_t bytes[DDS_MOST_HEADER_SIZE] = {};
    size_t size = 0;  // 128, 148 with a DX10 header; 0 when no header has the request
    explicit operator bool() const { return size > 0; }
};

// The header (magic included) written ahead of the levels. Empty for a
// format the writer does not take (or has no DXGI format for, in a DX10
// header), an order tag anywhere but a legacy 3Dc header, or no size.
DdsHeaderBytes buildDDSHeader(const DdsHeaderRequest& request);

// The legacy header without marks: 128 bytes (magic included) written
// ahead of `levelCount` levels of `format`. False for a format the writer
// does not take.
bool buildDDSHeader(uint8_t header[DDS_HEADER_SIZE], int width, int height, int levelCount, PixelFormat format);

// Decodes a whole DDS file into `image`, a cleared record, as plain pixels
// in the order asked for, with the levels the file holds beyond MIPS_NONE
// (room for the whole chain for plain pixels). On failure the
// result says why, and the record holds no pixels.
LoadResult decodeDDS(const uint8_t* data, size_t size, const DecodeOptions& options, Image& image);
