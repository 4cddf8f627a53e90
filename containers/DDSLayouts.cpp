#include "containers/DDSLayouts.h"

#include <string>

#include "image/ChannelMask.h"
#include "image/Geometry.h"

namespace {

constexpr uint32_t fourCC(const char (&code)[5]) { return ddsFourCC(code); }

// Pixel-format flags of the published format.
constexpr uint32_t PIXEL_ALPHA = 0x1, PIXEL_ALPHA_ONLY = 0x2, PIXEL_FOURCC = DDS_PIXEL_FOURCC, PIXEL_RGB = 0x40,
                   PIXEL_YUV = 0x200, PIXEL_LUMINANCE = 0x20000, PIXEL_BUMP_LUMINANCE = 0x40000,
                   PIXEL_BUMP_DUDV = 0x80000;
constexpr uint32_t PIXEL_PALETTES = 0x8 | 0x10 | 0x20 | 0x800 | 0x1000;  // 4-, to-8-, 8-, 1- and 2-bit indices

// DX10 extension fields.
constexpr uint32_t DIMENSION_TEXTURE_1D = 2, DIMENSION_TEXTURE_2D = DDS_DIMENSION_TEXTURE_2D, DIMENSION_TEXTURE_3D = 4;
constexpr uint32_t MISC_TEXTURE_CUBE = 0x4;

constexpr uint32_t BGRA_MASKS[4] = {0xff0000, 0xff00, 0xff, 0xff000000};

// The layouts the writer stores, and the reader copies as they stand. Masks
// are those of the bytes B, G, R, A in a little-endian pixel. For block
// formats the FourCC decides and readers pass over the other fields; the bit
// count is that of a decoded pixel (24 for DXT1 without alpha, 16 for the two
// channels of ATI2), the masks are the 32-bit ones. Blocks have the same
// bytes under a DXGI format (BC1, BC2, BC3 and BC5 UNORM); uncompressed rows
// are written in legacy headers only (DXGI format 0).
constexpr DdsPixelFormatFields COPIED_LAYOUTS[] = {
    {FORMAT_I8, PIXEL_LUMINANCE, 0, 8, {0xff, 0, 0, 0}, 0},
    {FORMAT_RGB8, PIXEL_RGB, 0, 24, {BGRA_MASKS[0], BGRA_MASKS[1], BGRA_MASKS[2], BGRA_MASKS[3]}, 0},
    {FORMAT_RGBA8, PIXEL_RGB | PIXEL_ALPHA, 0, 32, {BGRA_MASKS[0], BGRA_MASKS[1], BGRA_MASKS[2], BGRA_MASKS[3]}, 0},
    {FORMAT_RGB565, PIXEL_RGB, 0, 16, {0xf800, 0x7e0, 0x1f, 0}, 0},
    {FORMAT_DXT1, PIXEL_FOURCC, fourCC("DXT1"), 24, {BGRA_MASKS[0], BGRA_MASKS[1], BGRA_MASKS[2], BGRA_MASKS[3]}, 71},
    {FORMAT_DXT3, PIXEL_FOURCC, fourCC("DXT3"), 32, {BGRA_MASKS[0], BGRA_MASKS[1], BGRA_MASKS[2], BGRA_MASKS[3]}, 74},
    {FORMAT_DXT5, PIXEL_FOURCC, fourCC("DXT5"), 32, {BGRA_MASKS[0], BGRA_MASKS[1], BGRA_MASKS[2], BGRA_MASKS[3]}, 77},
    {FORMAT_ATI2, PIXEL_FOURCC, fourCC("ATI2"), 16, {BGRA_MASKS[0], BGRA_MASKS[1], BGRA_MASKS[2], BGRA_MASKS[3]}, 83},
};

using Fields = DdsPixelFormatFields;

DescribedLayout refused(bool damaged, std::string why)
{
    DescribedLayout described;
    described.refusal = damaged ? LoadResult::damaged(std::move(why)) : LoadResult::unsupported(std::move(why));
    return described;
}

DescribedLayout copied(PixelFormat format, DdsSource source = DdsSource::COPY)
{
    DescribedLayout described;
    described.layout.source = source;
    described.layout.format = format;
    return described;
}

DescribedLayout decodedBlocks(BlockKind kind, PixelFormat format)
{
    DescribedLayout described = copied(format, DdsSource::BLOCKS);
    described.layout.blocks = kind;
    return described;
}

DescribedLayout floats(int channels, int sampleBytes)
{
    DescribedLayout described;
    described.layout.source = DdsSource::FLOATS;
    described.layout.floats = {channels, sampleBytes};
    described.layout.format = floatRecordFormat(described.layout.floats);
    return described;
}

DescribedLayout masked(int bytesPerPixel, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha,
                       bool grey = false)
{
    DescribedLayout described;
    DdsLayout& layout = described.layout;
    layout.source = DdsSource::MASKED;
    layout.fileBytesPerPixel = bytesPerPixel;
    layout.masks[0] = red, layout.masks[1] = green, layout.masks[2] = blue, layout.masks[3] = alpha;
    layout.grey = grey;
    // Grey without alpha stays one channel; everything else becomes RGBA.
    layout.format = grey && alpha == 0 ? FORMAT_I8 : FORMAT_RGBA8;
    return described;
}

std::string printableFourCC(uint32_t code)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char(code >> (8 * i));
        text += c >= 0x20 && c < 0x7f ? c : '?';
    }
    return text;
}

DescribedLayout twoChannel(DescribedLayout described, BlockOrder order)
{
    described.blockOrder = order;
    return described;
}

DescribedLayout fourCCLayout(const Fields& f)
{
    const uint32_t code = f.fourCC;
    // "ATI2" puts Y first unless NVIDIA Texture Tools' "A2XY" in the bit
    // count says X; the other flags (DDPF_NORMAL among them) change nothing.
    if (code == fourCC("ATI2"))
        return twoChannel(copied(FORMAT_ATI2),
                          f.bitCount == fourCC("A2XY") ? BlockOrder::X_FIRST : BlockOrder::Y_FIRST);
    for (const DdsPixelFormatFields& row : COPIED_LAYOUTS)
        if (row.fourCC == code) return copied(row.format);
    switch (code) {
    case fourCC("BC5U"): return twoChannel(copied(FORMAT_ATI2), BlockOrder::X_FIRST);
    // Premultiplied alpha is read as stored: the colours are what a height map sees.
    case fourCC("DXT2"): return decodedBlocks(BlockKind::BC2, FORMAT_RGBA8);
    case fourCC("DXT4"): return decodedBlocks(BlockKind::BC3, FORMAT_RGBA8);
    case fourCC("ATI1"):
    case fourCC("BC4U"): return decodedBlocks(BlockKind::BC4_UNSIGNED, FORMAT_I8);
    case fourCC("BC4S"): return decodedBlocks(BlockKind::BC4_SIGNED, FORMAT_I8);
    case fourCC("BC5S"): return twoChannel(decodedBlocks(BlockKind::BC5_SIGNED, FORMAT_RGBA8), BlockOrder::X_FIRST);
    // Direct3D's float formats, named high channel first: the bytes run R, G, B, A.
    case 111: return floats(1, 2);  // R16F
    case 112: return floats(2, 2);  // G16R16F
    case 113: return floats(4, 2);  // A16B16G16R16F
    case 114: return floats(1, 4);  // R32F
    case 115: return floats(2, 4);  // G32R32F
    case 116: return floats(4, 4);  // A32B32G32R32F
    default: break;
    }
    // Small numbers are Direct3D format codes: 16-bit channels and the rest.
    if (code < 256)
        return refused(false, "DDS files of Direct3D format " + std::to_string(code) + " are not supported");
    return refused(false, "DDS files with FourCC \"" + printableFourCC(code) + "\" are not supported");
}

// Layouts without a FourCC: grey, alpha-only or colour pixels, told by flags and masks.
DescribedLayout maskedLayout(const Fields& f)
{
    if (f.flags & PIXEL_PALETTES) return refused(false, "palette DDS files are not supported");
    if (f.flags & PIXEL_YUV) return refused(false, "YUV DDS files are not supported");
    if (f.flags & (PIXEL_BUMP_DUDV | PIXEL_BUMP_LUMINANCE))
        return refused(false, "signed bump-map DDS files are not supported");
    if (f.bitCount != 8 && f.bitCount != 16 && f.bitCount != 24 && f.bitCount != 32)
        return refused(f.bitCount == 0, "DDS pixels of " + std::to_string(f.bitCount) + " bits are not supported");
    const int bytes = int(f.bitCount / 8);
    const uint64_t fits = (uint64_t(1) << f.bitCount) - 1;
    // 24-bit files (the writer's own among them) may carry a 32-bit alpha mask: there is no alpha.
    const uint32_t alpha = bytes == 3 && f.masks[3] > fits ? 0 : f.masks[3];
    const uint32_t red = f.masks[0], green = f.masks[1], blue = f.masks[2];
    for (uint32_t mask : {red, green, blue, alpha})
        if (mask > fits || !ChannelMask(mask).contiguous())
            return refused(false, "DDS channel masks outside the pixel or with gaps are not supported");
    const bool masksUnset = red == 0 && green == 0 && blue == 0;

    if (f.flags & PIXEL_ALPHA_ONLY) {
        if (alpha == 0) return refused(true, "an alpha-only DDS file without an alpha mask");
        return bytes == 1 && alpha == 0xff ? copied(FORMAT_I8) : masked(bytes, alpha, 0, 0, 0, true);
    }
    // The writer's own layouts, and what the same bytes look like with
    // defaults left out: zero masks, an alpha mask on 24 bits.
    for (const DdsPixelFormatFields& row : COPIED_LAYOUTS) {
        const bool sameLuminance = (row.flags & PIXEL_LUMINANCE) == (f.flags & PIXEL_LUMINANCE);
        if (row.fourCC != 0 || row.bitCount != f.bitCount || !sameLuminance) continue;
        const bool sameColours = masksUnset || (red == row.masks[0] && green == row.masks[1] && blue == row.masks[2]);
        const bool sameAlpha = alpha == row.masks[3] || bytes == 3 || masksUnset;
        if (sameColours && sameAlpha) return copied(row.format);
    }
    if (f.flags & PIXEL_LUMINANCE) {
        if (red == 0) return refused(true, "a luminance DDS file without a luminance mask");
        if (bytes == 2 && red == 0xffff && alpha == 0) return copied(FORMAT_I16);
        return masked(bytes, red, 0, 0, (f.flags & PIXEL_ALPHA) ? alpha : 0, true);
    }
    // R, G, B(, A) bytes: copied, red and blue trading places as asked.
    if ((bytes == 3 || (bytes == 4 && alpha == 0xff000000)) && red == 0xff && green == 0xff00 && blue == 0xff0000)
        return copied(bytes == 3 ? FORMAT_RGB8 : FORMAT_RGBA8, DdsSource::COPY_RED_FIRST);
    if (masksUnset)
        return refused(false, std::to_string(f.bitCount) + "-bit DDS files without channel masks are not supported");
    // D3DX writes 10-10-10-2 files with the red and blue masks the wrong way
    // round; readers take red from the low bits either way.
    if (bytes == 4 && red == 0x3ff00000 && green == 0xffc00 && blue == 0x3ff)
        return masked(bytes, blue, green, red, alpha);
    return masked(bytes, red, green, blue, alpha);
}

// The DXGI formats of the kinds users keep height maps in.
DescribedLayout dxgiLayout(uint32_t dxgi)
{
    switch (dxgi) {
    case 28:
    case 29: return copied(FORMAT_RGBA8, DdsSource::COPY_RED_FIRST);  // R8G8B8A8 UNORM, SRGB
    case 87:
    case 91: return copied(FORMAT_RGBA8);  // B8G8R8A8 UNORM, SRGB
    case 88:
    case 93: return masked(4, 0xff0000, 0xff00, 0xff, 0);  // B8G8R8X8 UNORM, SRGB
    case 61:
    case 65: return copied(FORMAT_I8);                                  // R8, A8 UNORM
    case 49: return masked(2, 0xff, 0xff00, 0, 0);                      // R8G8 UNORM
    case 56: return copied(FORMAT_I16);                                 // R16 UNORM
    case 35: return masked(4, 0xffff, 0xffff0000, 0, 0);                // R16G16 UNORM
    case 24: return masked(4, 0x3ff, 0xffc00, 0x3ff00000, 0xc0000000);  // R10G10B10A2 UNORM
    case 85: return copied(FORMAT_RGB565);                              // B5G6R5 UNORM
    case 86: return masked(2, 0x7c00, 0x3e0, 0x1f, 0x8000);             // B5G5R5A1 UNORM
    case 115: return masked(2, 0xf00, 0xf0, 0xf, 0xf000);               // B4G4R4A4 UNORM
    case 54: return floats(1, 2);  // R16 FLOAT
    case 34: return floats(2, 2);  // R16G16 FLOAT
    case 10: return floats(4, 2);  // R16G16B16A16 FLOAT
    case 41: return floats(1, 4);  // R32 FLOAT
    case 16: return floats(2, 4);  // R32G32 FLOAT
    case 6: return floats(3, 4);   // R32G32B32 FLOAT
    case 2: return floats(4, 4);   // R32G32B32A32 FLOAT
    case 70:
    case 71:
    case 72: return copied(FORMAT_DXT1);  // BC1 TYPELESS, UNORM, SRGB
    case 73:
    case 74:
    case 75: return copied(FORMAT_DXT3);  // BC2
    case 76:
    case 77:
    case 78: return copied(FORMAT_DXT5);  // BC3
    case 79:
    case 80: return decodedBlocks(BlockKind::BC4_UNSIGNED, FORMAT_I8);  // BC4 TYPELESS, UNORM
    case 81: return decodedBlocks(BlockKind::BC4_SIGNED, FORMAT_I8);
    case 82:
    case 83: return twoChannel(copied(FORMAT_ATI2), BlockOrder::X_FIRST);  // BC5 TYPELESS, UNORM
    case 84: return twoChannel(decodedBlocks(BlockKind::BC5_SIGNED, FORMAT_RGBA8), BlockOrder::X_FIRST);
    case 94:
    case 95:
    case 96: return refused(false, "BC6H blocks (DX10 header) are not supported");
    case 97:
    case 98:
    case 99: return refused(false, "BC7 blocks (DX10 header) are not supported");
    case 0: return refused(true, "the DX10 header names no format");
    default: return refused(false, "DXGI format " + std::to_string(dxgi) + " (DX10 header) is not supported");
    }
}

}  // namespace

DescribedLayout ddsLayoutOf(const DdsPixelFormatFields& fields)
{
    return fields.fourCC != 0 ? fourCCLayout(fields) : maskedLayout(fields);
}

DescribedLayout ddsDx10LayoutOf(ByteCursor& cursor, const DdsPixelFormatFields& legacy)
{
    const uint32_t dxgi = cursor.u32(), dimension = cursor.u32(), misc = cursor.u32(), arraySize = cursor.u32();
    cursor.u32();  // alpha mode: straight, premultiplied or opaque alpha all read as stored
    if (!cursor.ok()) return refused(true, "the file ends inside the DX10 header");
    if (dimension == DIMENSION_TEXTURE_1D) return refused(false, "1D textures are not supported");
    if (dimension == DIMENSION_TEXTURE_3D) return refused(false, "volume textures are not supported");
    // Some writers leave the dimension at 0; a plain 2D texture is what they mean.
    if (dimension != DIMENSION_TEXTURE_2D && dimension != 0)
        return refused(true, "the DX10 header names no texture dimension");
    if (misc & MISC_TEXTURE_CUBE) return refused(false, "cube maps are not supported");
    // An array size of 0 is read as 1, as other readers do.
    if (arraySize > 1) return refused(false, "texture arrays are not supported");
    // GIMP names no format in the DX10 header and describes the pixels in
    // the old fields instead.
    if (dxgi == 0 && legacy.bitCount != 0) {
        Fields described = legacy;
        described.fourCC = 0;
        const DescribedLayout layout = maskedLayout(described);
        if (layout.refusal) return layout;
    }
    return dxgiLayout(dxgi);
}

const DdsPixelFormatFields* ddsFieldsFor(PixelFormat format)
{
    for (const DdsPixelFormatFields& fields : COPIED_LAYOUTS)
        if (fields.format == format) return &fields;
    return nullptr;
}

size_t ddsFileLevelSize(const DdsLayout& layout, int width, int height)
{
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    const uint64_t blocks = uint64_t(blocksAcross(width)) * uint64_t(blocksAcross(height));
    uint64_t bytes = 0;
    switch (layout.source) {
    case DdsSource::REFUSED: return 0;
    case DdsSource::COPY:
    case DdsSource::COPY_RED_FIRST:
        bytes = (isCompressed(layout.format) ? blocks : pixels) * uint64_t(getBytesPerPixel(layout.format));
        break;
    case DdsSource::MASKED: bytes = pixels * uint64_t(layout.fileBytesPerPixel); break;
    case DdsSource::FLOATS: bytes = pixels * uint64_t(layout.floats.pixelBytes()); break;
    case DdsSource::BLOCKS: bytes = blocks * uint64_t(blockBytes(layout.blocks)); break;
    }
    return bytes > uint64_t(DDS_MOST_LEVEL_BYTES) ? 0 : size_t(bytes);
}
