// What one conversion of a height map makes, each choice its own type; the
// defaults are the original command line's bytes.
#pragma once

#include <optional>

#include "containers/DdsView.h"
#include "engine/BlockFormats.h"
#include "engine/OutputContainers.h"
#include "image/BlockOrder.h"
#include "image/ImageSettings.h"

// How the levels below 0 are made.
enum class MipFilter {
    // X and Y bytes box-filtered, as the DXT5 compressor does: the original bytes.
    BOX,
    // Each texel the renormalised mean of the full-precision level-0
    // normals it covers (normals/MeanNormalChain.h).
    NORMALIZE,
};

struct EngineSettings {
    NormalMapSettings normals;                          // edges, X and green directions, strength, slope filter
    HeightSource height = HeightSource::LUMA;           // the channel the heights come from
    SampleValues samples = SampleValues::AS_DISPLAYED;  // as stored: no gamma, no background
    BlockFormat blocks = BlockFormat::BC5_UNORM;
    BlockOrder order = BlockOrder::Y_FIRST;  // where the container leaves it to the writer
    Container container = Container::DDS;
    DdsNormalFlag normalFlag = DdsNormalFlag::ABSENT;  // DDPF_NORMAL in a DDS header
    DdsOrderTag orderTag = DdsOrderTag::NONE;          // "A2XY" in a legacy X-first header
    BlockPadding padding = BlockPadding::AS_ENCODED;
    MipFilter mips = MipFilter::BOX;
    int threads = 0;  // 0: one per core
    std::optional<RawLayout> raw;  // a headerless file's sides and byte order; without it a little-endian square
};
