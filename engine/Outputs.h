// What one conversion makes: a list of outputs, each in a role of its own,
// so a companion file (another map beside the normal map) is one more row.
// Batch planning, clash checks and output naming all work on this list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineSettings.h"

enum class OutputRole {
    NORMAL_MAP,  // the tangent-space normal map's blocks
};

struct OutputRoleRow {
    OutputRole role;
    const char* name;    // for messages: "normal map"
    const char* suffix;  // after the input's stem in the default name: "3Dc"
};

const OutputRoleRow& outputRoleRow(OutputRole role);

// The outputs the settings ask for, the normal map first.
std::vector<OutputRole> outputRolesOf(const EngineSettings& settings);

// The default name of an output: the input name less its extension, then
// the role's suffix and the container's extension ("rock.png" -> "rock3Dc.dds").
std::string defaultOutputName(const std::string& inputName, OutputRole role, Container container);

// One output of a conversion: to the file `file` (replaced whole, or
// standard output for "-"), or, with no name, into `bytes`.
struct Output {
    OutputRole role = OutputRole::NORMAL_MAP;
    std::string file;
    std::vector<uint8_t> bytes;
};

// The outputs of `settings`, each into memory.
std::vector<Output> outputsInMemory(const EngineSettings& settings);
// The outputs of `settings`, each to its default file beside `inputName`.
std::vector<Output> outputsBeside(const std::string& inputName, const EngineSettings& settings);
