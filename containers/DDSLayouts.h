// The one table of DDS pixel layouts: what a header's pixel-format fields
// (or DX10 header) say the pixels are and how they come into a record, and
// the fields the writer stores for the formats it takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bytes/ByteCursor.h"
#include "containers/DdsView.h"
#include "image/BlockOrder.h"

constexpr uint32_t DDS_MAGIC = 0x20534444;  // "DDS "

// Pixel-format flags: a FourCC names the pixels; NVIDIA Texture Tools'
// mark of a normal map, which readers that do not know it pass over.
constexpr uint32_t DDS_PIXEL_FOURCC = 0x4, DDS_PIXEL_NORMAL = 0x80000000;
// The DX10 header's dimension of a plain picture.
constexpr uint32_t DDS_DIMENSION_TEXTURE_2D = 3;

constexpr uint32_t ddsFourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// The header's pixel format: flags, FourCC, bits a pixel, and the masks of
// red, green, blue and alpha. In the writer's rows, also the DXGI format a
// DX10 header names for the same bytes (0: none is written).
struct DdsPixelFormatFields {
    PixelFormat format;  // in the writer's rows: what the fields describe
    uint32_t flags, fourCC, bitCount, masks[4];
    uint32_t dxgiFormat;
};

// A layout, or why the fields describe none this reader takes; for
// two-channel blocks, which channel's half comes first.
struct DescribedLayout {
    DdsLayout layout;
    LoadResult refusal;
    std::optional<BlockOrder> blockOrder;
};

// The layout of the pixel-format fields of a header without a DX10 header.
DescribedLayout ddsLayoutOf(const DdsPixelFormatFields& fields);
// The layout of the DX10 header at `cursor` (`legacy` the pixel-format
// fields before it, which some writers fill instead).
DescribedLayout ddsDx10LayoutOf(ByteCursor& cursor, const DdsPixelFormatFields& legacy);

// The fields the writer stores for a format it takes; null for others.
const DdsPixelFormatFields* ddsFieldsFor(PixelFormat format);

// Bytes of one level of `width` x `height` in the file's layout; 0 when it
// does not fit an int.
size_t ddsFileLevelSize(const DdsLayout& layout, int width, int height);
