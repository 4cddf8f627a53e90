// The conversion through an external DXT5 compressor: the normal map's X
// and Y each go in the alpha bytes of a temporary channel file, the
// compressor rewrites each in place, and their alpha blocks are paired
// into the output's blocks, the same bytes the engine makes in process.
//
// Success means the outputs are there, complete. Nothing is written through
// a link planted at a temporary name; an interrupted run removes what it
// made; an output replaces the old one only once it is whole.
#pragma once

#include <string>
#include <vector>

#include "engine/EngineSettings.h"
#include "engine/Outputs.h"
#include "tool/external/ConversionReport.h"

// The compressor the tool runs when none is named.
extern const char* const DEFAULT_COMPRESSOR;

// Where the temporary channel files of an external compressor go.
enum class TemporaryPlace {
    // The current folder, under fixed names; runs there take turns with them
    // (TemporaryFilesLock), and a missing compressor leaves them to look at.
    CURRENT_FOLDER,
    // A private folder of this run's own, removed at the end whatever happens.
    PRIVATE_FOLDER,
};

struct CompressorRun {
    std::string compressor = DEFAULT_COMPRESSOR;  // the program run on each channel file
    TemporaryPlace place = TemporaryPlace::CURRENT_FOLDER;
    bool quiet = false;  // failures only, no progress messages
};

// Says what it does and why it failed, to `report`. True when every output
// holds its new file. `settings.threads` goes to the compressor (0: its own choice).
bool convertThroughCompressor(const std::string& inputName, std::vector<Output>& outputs,
                              const EngineSettings& settings, const CompressorRun& run, ConversionReport& report);
