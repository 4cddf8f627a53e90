#include "engine/Engine.h"

#include <climits>
#include <exception>
#include <functional>

#include "encode/ThreeDcChain.h"
#include "engine/WriteOutputs.h"
#include "image/formats/LibraryMessages.h"
#include "system/CaughtFailure.h"

namespace {

// The most pixels the engine takes: the normal map is one record of three
// bytes a pixel, whose size is an int; the blocks and a DDS header's 32-bit
// size of level 0 (about a byte a pixel) have room to spare. A larger
// picture is refused from its header.
constexpr int NORMAL_MAP_BYTES_PER_PIXEL = 3;
constexpr PixelLimit ENGINE_LIMIT{INT_MAX / NORMAL_MAP_BYTES_PER_PIXEL, "the in-process encoder"};

// The blocks of `normals` made here, into the outputs; the normal map is
// freed once its second level is made.
ConversionResult encodeAndWrite(Image& normals, MeanNormalChain* lowerLevels, std::vector<Output>& outputs,
                                const EngineSettings& settings)
{
    const int width = normals.getWidth(0), height = normals.getHeight(0);
    LowerLevelPlanes meanPlanes;
    if (lowerLevels)
        meanPlanes = [lowerLevels](int, int w, int h, unsigned char* x, unsigned char* y) {
            return lowerLevels->nextLevel(w, h, x, y);
        };
    const BlockFormatRow& format = blockFormatRow(settings.blocks);
    const BlockOrder order = blockOrderIn(settings.container, settings.order);
    const auto chain = [&](const ChainBlocks& take) {
        const NormalLevelZero level{normals.getPixels(0), getChannels(normals.format), width, height,
                                    [&normals] { normals.clear(); }};
        return format.encode(level, order, settings.padding, settings.threads, take, meanPlanes);
    };
    return writeOutputs(outputs, width, height, settings, chain);
}

// The steps after the heights are read, the same for every kind of input.
ConversionResult normalMapInto(const std::string& inputName, Image& heights, NormalMapInRows& normalsAhead,
                               std::vector<Output>& outputs, const EngineSettings& settings,
                               ConversionProgress* progress)
{
    MeanNormalChain meanLevels;
    MeanNormalChain* const lowerLevels = settings.mips == MipFilter::NORMALIZE ? &meanLevels : nullptr;
    if (ConversionResult derived = deriveNormals(inputName, heights, normalsAhead, settings, lowerLevels); !derived)
        return derived;
    if (progress) progress->writing(outputs);
    ConversionResult written = encodeAndWrite(heights, lowerLevels, outputs, settings);
    if (written && progress) progress->written();
    return written;
}

// Memory that runs out where nothing else catches it fails this input,
// with its reason, rather than ending the caller's process. What the
// picture libraries say goes to `progress`, never to a standard stream.
ConversionResult caught(const std::string& inputName, ConversionProgress* progress,
                        const std::function<ConversionResult()>& convert)
{
    const LibraryMessagesTo messages([progress](const std::string& line) {
        if (progress) progress->libraryMessage(line);
    });
    try {
        return convert();
    } catch (const std::exception& failure) {
        const std::string reason = reasonForCaught(failure);
        const bool memory = reason == Status::outOfMemory().message();
        return ConversionResult(ConversionStep::DERIVING, memory ? FailureKind::OUT_OF_MEMORY : FailureKind::REFUSED,
                                inputName, reason);
    }
}

// The one thread count the caller gives, for the derivation as for the encoder.
EngineSettings withThreads(const EngineSettings& settings)
{
    EngineSettings given = settings;
    given.normals.threads = settings.threads;
    return given;
}

}  // namespace

ConversionResult convertFile(const std::string& inputName, std::vector<Output>& outputs, const EngineSettings& asked,
                             ConversionProgress* progress)
{
    const EngineSettings settings = withThreads(asked);
    return caught(inputName, progress, [&] {
        Image heights;
        NormalMapInRows normalsAhead(RGB_ORDER, settings.normals);
        if (ConversionResult read = readHeights(inputName, settings, ENGINE_LIMIT, heights, normalsAhead); !read)
            return read;
        if (progress) progress->read();
        if (ConversionResult checked = checkOutputs(inputName, InputKind::FILE, outputs); !checked) return checked;
        return normalMapInto(inputName, heights, normalsAhead, outputs, settings, progress);
    });
}

namespace {

// A conversion of a height map already in memory: the outputs are checked
// first, as there is no input file for them to be.
template <typename ReadHeights>
ConversionResult convertInMemory(const std::string& name, std::vector<Output>& outputs, const EngineSettings& asked,
                                 ConversionProgress* progress, const ReadHeights& readInto)
{
    const EngineSettings settings = withThreads(asked);
    return caught(name, progress, [&] {
        if (ConversionResult checked = checkOutputs(name, InputKind::IN_MEMORY, outputs); !checked) return checked;
        Image heights;
        NormalMapInRows normalsAhead(RGB_ORDER, settings.normals);
        if (ConversionResult read = readInto(settings, heights, normalsAhead); !read) return read;
        if (progress) progress->read();
        return normalMapInto(name, heights, normalsAhead, outputs, settings, progress);
    });
}

}  // namespace

ConversionResult convertBytes(const HeightMapBytes& input, std::vector<Output>& outputs, const EngineSettings& asked,
                              ConversionProgress* progress)
{
    return convertInMemory(input.name, outputs, asked, progress,
                           [&](const EngineSettings& settings, Image& heights, NormalMapInRows& normalsAhead) {
                               return readHeights(input, settings, ENGINE_LIMIT, heights, normalsAhead);
                           });
}

ConversionResult convertPixels(const HeightMapPixels& input, std::vector<Output>& outputs, const EngineSettings& asked,
                               ConversionProgress* progress)
{
    return convertInMemory(input.name, outputs, asked, progress,
                           [&](const EngineSettings& settings, Image& heights, NormalMapInRows&) {
                               return readHeights(input, settings, ENGINE_LIMIT, heights);
                           });
}
