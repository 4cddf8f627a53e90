// The headers the writers put ahead of their levels: the legacy 128 bytes,
// or those with a DX10 header after them, the pixel fields from the layout
// table (DDSLayouts) and the marks a request asks for.
#include <cstring>

#include "bytes/ByteOrder.h"
#include "containers/DDSLayouts.h"
#include "containers/DdsView.h"
#include "image/Geometry.h"

namespace {

// Header flags: the fields every reader needs (caps, height, width, pixel
// format), then pitch or linear size, and the mip count when there are levels.
constexpr uint32_t HEADER_FLAGS = 0x1007;  // caps, height, width, pixel format
constexpr uint32_t HEADER_FLAG_PITCH = 0x8, HEADER_FLAG_MIP_COUNT = 0x20000, HEADER_FLAG_LINEAR_SIZE = 0x80000;
// Caps: every file is a texture; one with levels is also complex (it holds
// more than one surface) and mip-mapped.
constexpr uint32_t CAPS_TEXTURE = 0x1000;
constexpr uint32_t CAPS_MIP_MAPPED = 0x400008;  // mip map, complex
constexpr uint32_t HEADER_SIZE_AFTER_MAGIC = 124, PIXEL_FORMAT_SIZE = 32;
// The DX10 header of a single picture: no flags, one array element, and
// alpha mode 0 (unknown; 3Dc has no alpha).
constexpr uint32_t DX10_NO_MISC_FLAGS = 0, DX10_ARRAY_SIZE = 1, DX10_ALPHA_MODE_UNKNOWN = 0;
// What DirectXTex writes in the depth of a flat picture with a DX10 header;
// the legacy header leaves it 0. Readers go by the depth flag, set in neither.
constexpr uint32_t DX10_FLAT_DEPTH = 1;

// Readers size rows from the pitch (rows are not padded: a row of pixels is
// width times the bytes of one), or the first level from the linear size
// (every block of level 0).
uint32_t pitchOrLinearSize(const DdsHeaderRequest& r)
{
    if (r.blocks)
        return uint32_t(uint64_t(blocksAcross(r.width)) * uint64_t(blocksAcross(r.height)) *
                        uint64_t(r.blocks->blockBytes));
    const uint64_t unitsAcross =
        isCompressed(r.format) ? uint64_t(blocksAcross(r.width)) * uint64_t(blocksAcross(r.height)) : uint64_t(r.width);
    return uint32_t(unitsAcross * uint64_t(getBytesPerPixel(r.format)));
}

uint32_t sizeFlag(const DdsHeaderRequest& r)
{
    return r.blocks || isCompressed(r.format) ? HEADER_FLAG_LINEAR_SIZE : HEADER_FLAG_PITCH;
}

// Blocks by their codes get the fields the layout table gives every block
// format: the FourCC decides, the bit count is a decoded pixel's, the masks
// the 32-bit ones.
DdsPixelFormatFields blockFields(const DdsBlockCodes& codes)
{
    return {FORMAT_NONE,
            DDS_PIXEL_FOURCC,
            codes.fourCC,
            uint32_t(codes.channels * 8),
            {0xff0000, 0xff00, 0xff, 0xff000000},
            codes.dxgiFormat};
}

void putPixelFormat(uint8_t* header, uint32_t flags, uint32_t fourCC, uint32_t bitCount, const uint32_t masks[4])
{
    putU32le(header + 76, PIXEL_FORMAT_SIZE);
    putU32le(header + 80, flags);
    putU32le(header + 84, fourCC);
    putU32le(header + 88, bitCount);
    for (int i = 0; i < 4; ++i) putU32le(header + 92 + 4 * i, masks[i]);
}

uint32_t normalFlagOf(const DdsHeaderRequest& r)
{
    return r.normalFlag == DdsNormalFlag::PRESENT ? DDS_PIXEL_NORMAL : 0;
}

// The pixel format in the header itself, as the layout table has it. A mip
// count of 0 means level 0 only; depth (24) stays 0: a flat texture.
void buildLegacy(uint8_t* header, const DdsHeaderRequest& r, const DdsPixelFormatFields& pf)
{
    const bool mipMapped = r.levelCount > 1;
    putU32le(header + 8, HEADER_FLAGS | sizeFlag(r) | (mipMapped ? HEADER_FLAG_MIP_COUNT : 0));
    putU32le(header + 28, mipMapped ? uint32_t(r.levelCount) : 0);
    const uint32_t bitCount = r.orderTag == DdsOrderTag::A2XY ? ddsFourCC("A2XY") : pf.bitCount;
    putPixelFormat(header, pf.flags | normalFlagOf(r), pf.fourCC, bitCount, pf.masks);
    putU32le(header + 108, mipMapped ? CAPS_TEXTURE | CAPS_MIP_MAPPED : CAPS_TEXTURE);
}

// The fields as DirectXTex's texconv writes them with -dx10: the mip count
// always (with its flag), only FourCC "DX10" in the pixel format, and the
// DXGI format in the 20 bytes after the header.
void buildDx10(uint8_t* header, const DdsHeaderRequest& r, const DdsPixelFormatFields& pf)
{
    const bool mipMapped = r.levelCount > 1;
    putU32le(header + 8, HEADER_FLAGS | sizeFlag(r) | HEADER_FLAG_MIP_COUNT);
    putU32le(header + 24, DX10_FLAT_DEPTH);
    putU32le(header + 28, uint32_t(r.levelCount));
    const uint32_t noMasks[4] = {0, 0, 0, 0};
    putPixelFormat(header, DDS_PIXEL_FOURCC | normalFlagOf(r), ddsFourCC("DX10"), 0, noMasks);
    putU32le(header + 108, mipMapped ? CAPS_TEXTURE | CAPS_MIP_MAPPED : CAPS_TEXTURE);
    uint8_t* extension = header + DDS_MAGIC_AND_HEADER_SIZE;
    putU32le(extension + 0, pf.dxgiFormat);
    putU32le(extension + 4, DDS_DIMENSION_TEXTURE_2D);
    putU32le(extension + 8, DX10_NO_MISC_FLAGS);
    putU32le(extension + 12, DX10_ARRAY_SIZE);
    putU32le(extension + 16, DX10_ALPHA_MODE_UNKNOWN);
}

}  // namespace

DdsHeaderBytes buildDDSHeader(const DdsHeaderRequest& request)
{
    DdsHeaderBytes header;
    const std::optional<DdsPixelFormatFields> codes =
        request.blocks ? std::optional<DdsPixelFormatFields>(blockFields(*request.blocks)) : std::nullopt;
    const DdsPixelFormatFields* pf = codes ? &*codes : ddsFieldsFor(request.format);
    const bool dx10 = request.kind == DdsHeaderKind::DX10;
    if (!pf || request.width < 1 || request.height < 1 || request.levelCount < 1 ||
        request.levelCount > DDS_MOST_LEVELS)
        return header;
    if (dx10 && pf->dxgiFormat == 0) return header;
    // The tag says which half of a 3Dc block comes first; only a legacy header carries it.
    const bool twoChannelBlocks = request.blocks ? request.blocks->channels == 2 : request.format == FORMAT_ATI2;
    if (request.orderTag == DdsOrderTag::A2XY && (dx10 || !twoChannelBlocks)) return header;

    uint8_t* bytes = header.bytes;
    putU32le(bytes + 0, DDS_MAGIC);
    putU32le(bytes + 4, HEADER_SIZE_AFTER_MAGIC);
    putU32le(bytes + 12, uint32_t(request.height));
    putU32le(bytes + 16, uint32_t(request.width));
    putU32le(bytes + 20, pitchOrLinearSize(request));
    if (dx10) buildDx10(bytes, request, *pf);
    else buildLegacy(bytes, request, *pf);
    header.size = dx10 ? DDS_MOST_HEADER_SIZE : DDS_MAGIC_AND_HEADER_SIZE;
    return header;
}

bool buildDDSHeader(uint8_t header[DDS_HEADER_SIZE], int width, int height, int levelCount, PixelFormat format)
{
    DdsHeaderRequest request;
    request.width = width;
    request.height = height;
    request.levelCount = levelCount;
    request.format = format;
    const DdsHeaderBytes built = buildDDSHeader(request);
    if (built) std::memcpy(header, built.bytes, DDS_MAGIC_AND_HEADER_SIZE);
    return bool(built);
}
