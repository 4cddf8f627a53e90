// The files a normal map's blocks are written in, one row each: the name
// --container takes, the extension of the default output name, which block
// formats it holds and in which order, and its writer. A new container is
// a value of Container and a row; every switch over Container (no default)
// then asks what it means there.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "containers/DdsView.h"
#include "encode/ThreeDcChain.h"
#include "engine/BlockFormats.h"
#include "image/ImageSettings.h"
#include "system/ByteSink.h"
#include "system/Status.h"

enum class Container {
    DDS,       // the legacy header with FourCC "ATI2": the original bytes
    DDS_DX10,  // FourCC "DX10" and a DX10 header naming the block format
    KTX2,      // KTX 2.0, the smallest level first
};

// A whole chain of normal-map blocks as a container is asked to hold it.
struct ContainedChain {
    int width = 0, height = 0;
    BlockFormat format = BlockFormat::BC5_UNORM;
    BlockOrder order = BlockOrder::Y_FIRST;            // as blockOrderIn gives it
    GreenDirection green = GreenDirection::UP;         // where the normals' +Y points
    DdsNormalFlag normalFlag = DdsNormalFlag::ABSENT;  // DDPF_NORMAL, in a DDS header
    DdsOrderTag orderTag = DdsOrderTag::NONE;          // "A2XY", in a legacy X-first header
    std::string writer;                                // the program that wrote it, where the file keeps one
};

// Hands every level's blocks to `take`, level 0 first, each level's block
// rows top first.
using BlockSource = std::function<ChainOutcome(const ChainBlocks& take)>;

// Writes the whole file of `chain` to `sink`, the blocks as `blocks` hands
// them over; says why it could not.
using ContainerWriter = Status (*)(ByteSink& sink, const ContainedChain& chain, const BlockSource& blocks);

struct ContainerRow {
    Container container;
    const char* name;       // what --container takes: "dds"
    const char* extension;  // of the default output name: ".dds"
    ContainerWriter write;
};

const ContainerRow& containerRow(Container container);
// Every container, in the table's order.
std::vector<Container> everyContainer();
// Null for a name no row has.
const ContainerRow* containerNamed(const std::string& name);
// The names --container takes, as "dds, dx10 or ktx2".
std::string containerNames();
// The extensions of the rows, as ".dds or .ktx2", each once.
std::string containerExtensions();

// The order of the halves in the file: the order asked for where the
// container keeps it, or the one its format fixes.
BlockOrder blockOrderIn(Container container, BlockOrder asked);
// The order tag a header of `container` carries so that it says `order`:
// "A2XY" in a legacy header of X-first blocks, none anywhere else.
DdsOrderTag orderTagSaying(Container container, BlockOrder order);
// Why `container` cannot hold blocks of `format`; empty when it can.
std::string cannotHold(Container container, BlockFormat format);
