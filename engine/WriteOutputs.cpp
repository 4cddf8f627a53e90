#include "engine/WriteOutputs.h"

#include "engine/OutputFile.h"

namespace {

// The name a failure to write an output gives: its file, or what it is
// when it has none.
std::string nameOf(const Output& output)
{
    return output.file.empty() ? std::string(outputRoleRow(output.role).name) + " in memory" : output.file;
}

}  // namespace

ContainedChain chainOf(int width, int height, const EngineSettings& settings)
{
    ContainedChain chain;
    chain.width = width;
    chain.height = height;
    chain.format = settings.blocks;
    chain.order = blockOrderIn(settings.container, settings.order);
    chain.green = settings.normals.green;
    chain.normalFlag = settings.normalFlag;
    chain.orderTag = settings.orderTag;
    chain.writer = std::string("bumpweld ") + BUMPWELD_VERSION;
    return chain;
}

ConversionResult writeNormalMapOutputs(std::vector<Output>& outputs, int width, int height,
                                       const EngineSettings& settings, const BlockSource& blocks)
{
    const ContainerRow& container = containerRow(settings.container);
    const ContainedChain chain = chainOf(width, height, settings);
    for (Output& output : outputs) {
        if (output.role != OutputRole::NORMAL_MAP) continue;
        Status written;
        if (const std::string why = cannotHold(settings.container, settings.blocks); !why.empty())
            written = Status::refused(why);
        else if (output.file.empty()) {
            output.bytes.clear();
            MemoryBytes memory(output.bytes);
            written = container.write(memory, chain, blocks);
        } else {
            written = writeOutputFile(output.file,
                                      [&](FileWriter& writer) { return container.write(writer, chain, blocks); });
        }
        if (!written) return ConversionResult::ofStatus(ConversionStep::WRITING, nameOf(output), written);
    }
    return ConversionResult();
}
