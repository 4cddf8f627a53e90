// One height map in, its outputs out, by either route, with the same bytes:
// the engine's, inside this process, or the one through an external DXT5
// compressor (tool/external/ThroughCompressor.h). Prints what it does and
// why it failed, as the tool always has.
#pragma once

#include <string>
#include <vector>

#include "engine/EngineSettings.h"
#include "engine/Outputs.h"
#include "tool/external/ConversionReport.h"
#include "tool/external/ThroughCompressor.h"

// Where the alpha blocks are made.
enum class Encoder {
    // Inside this process: no temporary files and no other process.
    IN_PROCESS,
    // By an external DXT5 compressor, run once a channel on a channel file.
    EXTERNAL_COMPRESSOR,
};

// The defaults are the original command line's conversion. `threads` is
// the encoder's: 0 is one per core, or the compressor's own choice.
struct ConversionSettings : EngineSettings {
    Encoder encoder = Encoder::EXTERNAL_COMPRESSOR;
    std::string compressor = DEFAULT_COMPRESSOR;  // the program an external encoder runs
    TemporaryPlace place = TemporaryPlace::CURRENT_FOLDER;
    bool quiet = false;  // failures only, no progress messages
};

// Says what it does and why it failed, on the console or to `report`.
// True when every output holds its new file.
bool convertHeightMap(const std::string& inputName, std::vector<Output>& outputs, const ConversionSettings& settings);
bool convertHeightMap(const std::string& inputName, std::vector<Output>& outputs, const ConversionSettings& settings,
                      ConversionReport& report);
