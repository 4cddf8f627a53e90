/*
 * Sends each output through its container's writer, to a file or into the output's own bytes. One
 * chain description and one block source serve the whole list. The first failure ends the run, and
 * outputs already written are not undone.
 */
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
    // The container may overrule the settings: KTX2 gives X_FIRST even where Y_FIRST was asked
    // for.
    chain.order = blockOrderIn(settings.container, settings.order);
    chain.green = settings.normals.green;
    chain.normalFlag = settings.normalFlag;
    chain.orderTag = settings.orderTag;
    chain.writer = std::string("bumpweld ") + BUMPWELD_VERSION;
    return chain;
}

ConversionResult writeOutputs(std::vector<Output>& outputs, int width, int height, const EngineSettings& settings,
                              const BlockSource& normalMapBlocks)
{
    const std::string why = cannotHold(settings.container, settings.blocks);
    // An empty list has nothing to refuse and no front to name.
    if (!why.empty() && !outputs.empty())
        return ConversionResult::ofStatus(ConversionStep::WRITING, nameOf(outputs.front()), Status::refused(why));
    const ContainerRow& container = containerRow(settings.container);
    const ContainedChain chain = chainOf(width, height, settings);
    for (Output& output : outputs) {
        // Each role is written its own way; a new role does not compile until it is.
        ContainerWriter write = nullptr;
        switch (output.role) {
        case OutputRole::NORMAL_MAP: write = container.write; break;
        }
        // Takes the base ByteSink, so memory and file share one path. The block source is called
        // afresh for each output.
        const auto written = [&](ByteSink& sink) { return write(sink, chain, normalMapBlocks); };
        Status status;
        if (output.file.empty()) {
            // An Output used before must not keep its old bytes.
            output.bytes.clear();
            MemoryBytes memory(output.bytes);
            status = written(memory);
        } else {
            status = writeOutputFile(output.file, [&](FileWriter& writer) { return written(writer); });
        }
        if (!status) return ConversionResult::ofStatus(ConversionStep::WRITING, nameOf(output), status);
    }
    return ConversionResult();
}
