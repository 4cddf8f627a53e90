// Writing a conversion's outputs, whichever encoder made the blocks: each
// in the container the settings ask for, to its file (replaced whole) or
// into memory.
#pragma once

#include <string>
#include <vector>

#include "engine/ConversionResult.h"
#include "engine/EngineSettings.h"
#include "engine/OutputContainers.h"
#include "engine/Outputs.h"

// The chain of width x height that the settings' container holds, its
// halves in the order blockOrderIn gives.
ContainedChain chainOf(int width, int height, const EngineSettings& settings);

// Writes every output its role's way: the normal map's blocks as
// `normalMapBlocks` hands them over, in the settings' container. Refused,
// before anything is written, for a block format the container cannot hold.
ConversionResult writeOutputs(std::vector<Output>& outputs, int width, int height, const EngineSettings& settings,
                              const BlockSource& normalMapBlocks);
