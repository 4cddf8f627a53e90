/*
 * Looks up a Vulkan format number in a constant table and gives back the row that says how its
 * bytes are measured and turned into a record's pixels. parseKtx2Header asks ktx2FormatOf first,
 * and on null takes its refusal text from ktx2UnsupportedFormat. It then compares the file's type
 * size with the row and works out each level's byte length from the row's block side and block
 * bytes, so a wrong number in a row can make good files fail as damaged.
 */
#include "containers/KTX2Formats.h"

namespace {

// Divisors for rounding a side up to whole blocks. A 5 x 5 level of format 131 needs (5 + 3) / 4 =
// 2 blocks each way, 2 * 2 * 8 = 32 bytes; format 37 needs 5 * 5 * 4 = 100.
constexpr int PIXEL = 1, BLOCK = 4;
constexpr uint32_t ONE_BYTE_CHANNELS = 1, TWO_BYTE_CHANNELS = 2, FOUR_BYTE_CHANNELS = 4;

// The kinds users keep height maps in, and the 3Dc blocks of the writer. sRGB
// variants hold the same bytes: heights are read as stored, as from DDS files.
constexpr Ktx2Format FORMATS[] = {
    {9, ONE_BYTE_CHANNELS, PIXEL, 1, FORMAT_I8, Ktx2Source::COPY, BlockKind::BC1, FORMAT_NONE},           // R8 UNORM
    {15, ONE_BYTE_CHANNELS, PIXEL, 1, FORMAT_I8, Ktx2Source::COPY, BlockKind::BC1, FORMAT_NONE},          // R8 SRGB
    {16, ONE_BYTE_CHANNELS, PIXEL, 2, FORMAT_RGBA8, Ktx2Source::RED_GREEN, BlockKind::BC1, FORMAT_NONE},  // R8G8 UNORM
    {37, ONE_BYTE_CHANNELS, PIXEL, 4, FORMAT_RGBA8, Ktx2Source::COPY_RED_FIRST, BlockKind::BC1, FORMAT_NONE},
    {43, ONE_BYTE_CHANNELS, PIXEL, 4, FORMAT_RGBA8, Ktx2Source::COPY_RED_FIRST, BlockKind::BC1, FORMAT_NONE},
    {44, ONE_BYTE_CHANNELS, PIXEL, 4, FORMAT_RGBA8, Ktx2Source::COPY_BLUE_FIRST, BlockKind::BC1, FORMAT_NONE},
    {50, ONE_BYTE_CHANNELS, PIXEL, 4, FORMAT_RGBA8, Ktx2Source::COPY_BLUE_FIRST, BlockKind::BC1, FORMAT_NONE},
    {70, TWO_BYTE_CHANNELS, PIXEL, 2, FORMAT_I16, Ktx2Source::COPY, BlockKind::BC1, FORMAT_NONE},  // R16 UNORM
    // Half and 32-bit floats of one, two and four channels (SFLOAT).
    {76, TWO_BYTE_CHANNELS, PIXEL, 2, FORMAT_I32F, Ktx2Source::FLOATS, BlockKind::BC1, FORMAT_NONE},
    {83, TWO_BYTE_CHANNELS, PIXEL, 4, FORMAT_RGBA32F, Ktx2Source::FLOATS, BlockKind::BC1, FORMAT_NONE},
    {97, TWO_BYTE_CHANNELS, PIXEL, 8, FORMAT_RGBA32F, Ktx2Source::FLOATS, BlockKind::BC1, FORMAT_NONE},
    {100, FOUR_BYTE_CHANNELS, PIXEL, 4, FORMAT_I32F, Ktx2Source::FLOATS, BlockKind::BC1, FORMAT_NONE},
    {103, FOUR_BYTE_CHANNELS, PIXEL, 8, FORMAT_RGBA32F, Ktx2Source::FLOATS, BlockKind::BC1, FORMAT_NONE},
    {109, FOUR_BYTE_CHANNELS, PIXEL, 16, FORMAT_RGBA32F, Ktx2Source::FLOATS, BlockKind::BC1, FORMAT_NONE},
    // BC1 RGB and RGBA, UNORM and SRGB; BC2, BC3 UNORM and SRGB.
    {131, ONE_BYTE_CHANNELS, BLOCK, 8, FORMAT_DXT1, Ktx2Source::COPY, BlockKind::BC1, FORMAT_RGBA8},
    {132, ONE_BYTE_CHANNELS, BLOCK, 8, FORMAT_DXT1, Ktx2Source::COPY, BlockKind::BC1, FORMAT_RGBA8},
    {133, ONE_BYTE_CHANNELS, BLOCK, 8, FORMAT_DXT1, Ktx2Source::COPY, BlockKind::BC1, FORMAT_RGBA8},
    {134, ONE_BYTE_CHANNELS, BLOCK, 8, FORMAT_DXT1, Ktx2Source::COPY, BlockKind::BC1, FORMAT_RGBA8},
    {135, ONE_BYTE_CHANNELS, BLOCK, 16, FORMAT_DXT3, Ktx2Source::COPY, BlockKind::BC2, FORMAT_RGBA8},
    {136, ONE_BYTE_CHANNELS, BLOCK, 16, FORMAT_DXT3, Ktx2Source::COPY, BlockKind::BC2, FORMAT_RGBA8},
    {137, ONE_BYTE_CHANNELS, BLOCK, 16, FORMAT_DXT5, Ktx2Source::COPY, BlockKind::BC3, FORMAT_RGBA8},
    {138, ONE_BYTE_CHANNELS, BLOCK, 16, FORMAT_DXT5, Ktx2Source::COPY, BlockKind::BC3, FORMAT_RGBA8},
    {139, ONE_BYTE_CHANNELS, BLOCK, 8, FORMAT_I8, Ktx2Source::BLOCKS, BlockKind::BC4_UNSIGNED, FORMAT_I8},      // BC4
    {141, ONE_BYTE_CHANNELS, BLOCK, 16, FORMAT_ATI2, Ktx2Source::COPY, BlockKind::BC5_UNSIGNED, FORMAT_RGBA8},  // BC5
};

}  // namespace

// Searches from the top; no number occurs twice, so the order of the rows does not affect the
// answer. The pointer leads into the static table: it stays valid, and the caller must not free
// it.
const Ktx2Format* ktx2FormatOf(uint32_t vkFormat)
{
    for (const Ktx2Format& row : FORMATS)
        if (row.vkFormat == vkFormat) return &row;
    return nullptr;
}

// Does not consult the table: a number that has a row would still be called unsupported, so ask
// ktx2FormatOf first. A format that gains a row should lose its case here.
std::string ktx2UnsupportedFormat(uint32_t vkFormat)
{
    switch (vkFormat) {
    case 140: return "signed BC4 blocks (KTX2) are not supported";
    case 142: return "signed BC5 blocks (KTX2) are not supported";
    case 143:
    case 144: return "BC6H blocks (KTX2) are not supported";
    case 145:
    case 146: return "BC7 blocks (KTX2) are not supported";
    default: return "KTX2 files of Vulkan format " + std::to_string(vkFormat) + " are not supported";
    }
}
