/*
 * Lists the outputs of a conversion and names them. The in-memory and beside-the-input lists hold
 * the same roles and differ only in the file name, where an empty one means memory.
 */
#include "engine/Outputs.h"

namespace {

const OutputRoleRow NORMAL_MAP_ROW{OutputRole::NORMAL_MAP, "normal map", "3Dc"};

}  // namespace

const OutputRoleRow& outputRoleRow(OutputRole role)
{
    switch (role) {
    case OutputRole::NORMAL_MAP: return NORMAL_MAP_ROW;
    }
    return NORMAL_MAP_ROW;  // not reached
}

std::vector<OutputRole> outputRolesOf(const EngineSettings&) { return {OutputRole::NORMAL_MAP}; }

std::string defaultOutputName(const std::string& inputName, OutputRole role, Container container)
{
    std::string name(inputName);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    // The suffix keeps the default name apart from the input even when the extensions agree:
    // "rock.dds" gives "rock3Dc.dds".
    return name + outputRoleRow(role).suffix + containerRow(container).extension;
}

std::vector<Output> outputsInMemory(const EngineSettings& settings)
{
    std::vector<Output> outputs;
    // writeOutputs takes the empty name as the order to fill bytes.
    for (OutputRole role : outputRolesOf(settings)) outputs.push_back({role, std::string(), {}});
    return outputs;
}

std::vector<Output> outputsBeside(const std::string& inputName, const EngineSettings& settings)
{
    std::vector<Output> outputs;
    for (OutputRole role : outputRolesOf(settings))
        outputs.push_back({role, defaultOutputName(inputName, role, settings.container), {}});
    return outputs;
}
