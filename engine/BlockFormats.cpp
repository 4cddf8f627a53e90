/*
 * Holds the constant table row of each block format and looks it up by enum value, as a reference
 * that stays valid for the whole run.
 */
#include "engine/BlockFormats.h"

namespace {

// The first character lands in the lowest byte; the array size of 5 counts the terminating null.
constexpr uint32_t fourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

constexpr uint32_t DXGI_FORMAT_BC5_UNORM = 83;
constexpr uint32_t VK_FORMAT_BC5_UNORM_BLOCK = 141;

const BlockFormatRow BC5_UNORM_ROW{
    BlockFormat::BC5_UNORM,    "BC5 (3Dc)",     16, 2, BlockKind::BC5_UNSIGNED, fourCC("ATI2"), DXGI_FORMAT_BC5_UNORM,
    VK_FORMAT_BC5_UNORM_BLOCK, makeThreeDcChain};

}  // namespace

const BlockFormatRow& blockFormatRow(BlockFormat format)
{
    switch (format) {
    case BlockFormat::BC5_UNORM: return BC5_UNORM_ROW;
    }
    return BC5_UNORM_ROW;  // not reached: every value has its case
}
