// The block formats a normal map's X and Y are stored in, one row each:
// what a block holds, how it is made and read back, and the codes the
// containers name it by. A new format is a value of BlockFormat and a row;
// every switch over BlockFormat (no default) then asks what it means there.
#pragma once

#include <cstdint>

#include "encode/ThreeDcChain.h"
#include "image/BlockDecoding.h"

enum class BlockFormat {
    BC5_UNORM,  // 3Dc: X and Y each an interpolated-alpha half, in either order
};

// Encodes a normal map's whole chain, handing the blocks over a band at a time.
using ChainEncoder = ChainOutcome (*)(NormalLevelZero level, BlockOrder order, BlockPadding padding, int threads,
                                      const ChainBlocks& take, const LowerLevelPlanes& lowerLevels);

struct BlockFormatRow {
    BlockFormat format;
    const char* name;       // for messages: "BC5 (3Dc)"
    int blockBytes;         // of one 4 x 4 block
    int channels;           // stored; a shader rebuilds the rest
    BlockKind decoding;     // how decodeBlock reads one back
    uint32_t ddsFourCC;     // in a legacy DDS header
    uint32_t dxgiFormat;    // in a DX10 header
    uint32_t vulkanFormat;  // in a KTX2 header
    ChainEncoder encode;
};

const BlockFormatRow& blockFormatRow(BlockFormat format);
