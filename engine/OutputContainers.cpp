/*
 * Wraps a chain of compressed blocks in a DDS or KTX2 file, and answers what each container
 * allows. One table ties a container to its name, extension and writer, and the lookups and
 * listings read it. A writer pulls its data: it calls the block source with a callback that takes
 * each level's bytes, which DDS passes straight to the sink and KTX2 holds until all have come. No
 * writer swaps the halves of a block, so the blocks must already be in the order blockOrderIn
 * gives.
 */
#include "engine/OutputContainers.h"

#include "containers/Ktx2File.h"
#include "image/Geometry.h"

namespace {

// A DDS file: the header, then the blocks as they come.
Status writeDds(ByteSink& sink, const ContainedChain& chain, DdsHeaderKind kind, const BlockSource& blocks)
{
    // All the header says follows from the sides, the format and the two flags, so it can go out
    // before a single block is made.
    DdsHeaderRequest request;
    request.width = chain.width;
    request.height = chain.height;
    request.levelCount = mipLevelCount(chain.width, chain.height);
    const BlockFormatRow& format = blockFormatRow(chain.format);
    request.blocks = DdsBlockCodes{format.ddsFourCC, format.dxgiFormat, format.blockBytes, format.channels};
    request.kind = kind;
    request.normalFlag = chain.normalFlag;
    request.orderTag = chain.orderTag;
    const DdsHeaderBytes header = buildDDSHeader(request);
    if (!header) return Status::refused("no DDS header has this size");
    // A sink that refuses the header ends the work here, before the source is asked for blocks.
    if (!sink.write(header.bytes, header.size)) return sink.status();
    // The level number is not needed: the source starts at level 0, which is also how a DDS file
    // is laid out. The sink's answer is handed back to the source as the callback's result.
    const ChainOutcome outcome =
        blocks([&sink](int, const unsigned char* bytes, size_t size) { return sink.write(bytes, size); });
    // Only the source knows that it ran out of memory. For any other outcome the sink's status
    // tells whether the bytes arrived.
    return outcome == ChainOutcome::OUT_OF_MEMORY ? Status::outOfMemory() : sink.status();
}

// Fixes the header kind, which ContainerWriter's signature has no place for.
Status writeLegacyDds(ByteSink& sink, const ContainedChain& chain, const BlockSource& blocks)
{
    return writeDds(sink, chain, DdsHeaderKind::LEGACY, blocks);
}

Status writeDx10Dds(ByteSink& sink, const ContainedChain& chain, const BlockSource& blocks)
{
    return writeDds(sink, chain, DdsHeaderKind::DX10, blocks);
}

// A KTX2 file: the blocks are gathered first, as the file keeps level 0
// last, and written whole once every level is there.
Status writeKtx2(ByteSink& sink, const ContainedChain& chain, const BlockSource& blocks)
{
    Ktx2Bc5File file(chain.width, chain.height, mipLevelCount(chain.width, chain.height), chain.green, chain.writer);
    // Room is made before the source is called, so a lack of memory shows before any block is
    // encoded.
    if (const Status room = file.reserve(); !room) return room;
    const ChainOutcome outcome =
        blocks([&file](int level, const unsigned char* bytes, size_t size) { return file.take(level, bytes, size); });
    // Tested before writeTo, which would otherwise refuse the unfilled file and hide the real
    // reason.
    if (outcome == ChainOutcome::OUT_OF_MEMORY) return Status::outOfMemory();
    return file.writeTo(sink);  // refused unless every level was filled
}

// containerRow finds rows by position, so their order must match its indices. Two rows share
// ".dds", so an extension alone does not tell the container.
const ContainerRow CONTAINERS[] = {
    {Container::DDS, "dds", ".dds", writeLegacyDds},
    {Container::DDS_DX10, "dx10", ".dds", writeDx10Dds},
    {Container::KTX2, "ktx2", ".ktx2", writeKtx2},
};

// "a, b or c"
std::string listed(const std::vector<std::string>& words)
{
    std::string list;
    for (size_t i = 0; i < words.size(); ++i) {
        // The last word gets " or ", those between get ", ". Three words give "dds, dx10 or ktx2",
        // two give ".dds or .ktx2", and a single word stands alone.
        if (i > 0) list += i + 1 == words.size() ? " or " : ", ";
        list += words[i];
    }
    return list;
}

}  // namespace

const ContainerRow& containerRow(Container container)
{
    // A switch, so a new value without its row does not compile.
    switch (container) {
    case Container::DDS: return CONTAINERS[0];
    case Container::DDS_DX10: return CONTAINERS[1];
    case Container::KTX2: return CONTAINERS[2];
    }
    return CONTAINERS[0];  // not reached
}

std::vector<Container> everyContainer()
{
    std::vector<Container> every;
    for (const ContainerRow& row : CONTAINERS) every.push_back(row.container);
    return every;
}

// The match is exact, capitals included: "DDS" finds no row. The pointer leads into the static
// table, so the caller does not free it.
const ContainerRow* containerNamed(const std::string& name)
{
    for (const ContainerRow& row : CONTAINERS)
        if (name == row.name) return &row;
    return nullptr;
}

std::string containerNames()
{
    std::vector<std::string> names;
    for (const ContainerRow& row : CONTAINERS) names.push_back(row.name);
    return listed(names);
}

std::string containerExtensions()
{
    std::vector<std::string> extensions;
    for (const ContainerRow& row : CONTAINERS) {
        // Keeps the first of equal extensions: ".dds", ".dds", ".ktx2" becomes ".dds", ".ktx2".
        bool seen = false;
        for (const std::string& earlier : extensions) seen = seen || earlier == row.extension;
        if (!seen) extensions.push_back(row.extension);
    }
    return listed(extensions);
}

BlockOrder blockOrderIn(Container container, BlockOrder asked)
{
    switch (container) {
    case Container::DDS:
    case Container::DDS_DX10: return asked;
    case Container::KTX2: return BlockOrder::X_FIRST;  // BC5's red, X, comes first
    }
    return asked;
}

DdsOrderTag orderTagSaying(Container container, BlockOrder order)
{
    switch (container) {
    case Container::DDS: return order == BlockOrder::X_FIRST ? DdsOrderTag::A2XY : DdsOrderTag::NONE;
    case Container::DDS_DX10:
    case Container::KTX2: return DdsOrderTag::NONE;  // the format says X first
    }
    return DdsOrderTag::NONE;
}

std::string cannotHold(Container container, BlockFormat format)
{
    switch (container) {
    case Container::DDS:
    case Container::DDS_DX10:
    case Container::KTX2:
        // A format not listed here drops out of both switches to the refusal below, so a container
        // holds only what is named for it.
        switch (format) {
        case BlockFormat::BC5_UNORM: return std::string();
        }
    }
    return std::string("the ") + containerRow(container).name + " container cannot hold " +
           blockFormatRow(format).name + " blocks";
}
