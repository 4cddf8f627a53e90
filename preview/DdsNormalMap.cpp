#include "preview/DdsNormalMap.h"

#include "image/ByteCursor.h"
#include "image/DdsView.h"

namespace {

constexpr uint32_t fourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// Where the pixel format's FourCC and bit count lie, counted from the
// magic; the DX10 header's format comes right after the main header.
constexpr size_t FOURCC_OFFSET = 84, BIT_COUNT_OFFSET = 88;
constexpr uint32_t DXGI_BC5_TYPELESS = 82, DXGI_BC5_UNORM = 83;

// Plain "ATI2" files come from ATI's tools and from bumpweld, Y first.
// Writers that follow BC5 say so: NVIDIA Texture Tools tags its ATI2 files
// "A2XY" in the otherwise unused bit count, others write "BC5U" or a DX10
// header.
BlockHalves statedHalves(ByteCursor& cursor)
{
    cursor.seek(FOURCC_OFFSET);
    const uint32_t code = cursor.u32();
    cursor.seek(BIT_COUNT_OFFSET);
    const uint32_t bitCount = cursor.u32();
    if (code == fourCC("ATI2")) return bitCount == fourCC("A2XY") ? BlockHalves::X_FIRST : BlockHalves::Y_FIRST;
    if (code == fourCC("DX10")) {
        cursor.seek(DDS_MAGIC_AND_HEADER_SIZE);
        const uint32_t dxgi = cursor.u32();
        if (dxgi == DXGI_BC5_TYPELESS || dxgi == DXGI_BC5_UNORM) return BlockHalves::X_FIRST;
    }
    return code == fourCC("BC5U") ? BlockHalves::X_FIRST : BlockHalves::Y_FIRST;
}

}  // namespace

LoadResult describeDdsNormalMap(const uint8_t* data, size_t size, NormalMapFile& file)
{
    const DdsView view = parseDds(data, size);
    if (!view.headerRead()) return view.status;
    if (view.layout.format != FORMAT_ATI2 || view.layout.source != DdsSource::COPY)
        return LoadResult::unsupported("not a 3Dc file: the DDS header names another pixel format");
    if (!view.readable()) return view.status;
    ByteCursor cursor(data, size);
    file.halves = statedHalves(cursor);
    file.yDirection.reset();
    return LoadResult();
}
