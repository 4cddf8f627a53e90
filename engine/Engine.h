// Bumpweld's conversion as a library: a height map in (a file, a file's
// bytes in memory, or pixels with their layout), its normal map out as
// two-channel blocks with the whole mip chain, in the container the
// settings ask for, to files or into memory. Nothing here prints, exits or
// installs a signal handler; the settings give the encoder's threads.
//
//     EngineSettings settings;                     // the default conversion
//     std::vector<Output> outputs = outputsInMemory(settings);
//     ConversionResult done = convertBytes({data, size, "rock.png"}, outputs, settings);
//     if (!done) std::cerr << done.fragment() << "\n";  // "rock.png: the file is cut short"
//     // else outputs[0].bytes holds the DDS file
#pragma once

#include <string>
#include <vector>

#include "engine/ConversionResult.h"
#include "engine/EngineSettings.h"
#include "engine/HeightsToNormals.h"
#include "engine/Outputs.h"

// Told of a conversion's progress, for a caller that reports it.
class ConversionProgress {
public:
    virtual ~ConversionProgress() = default;
    // The heights are read.
    virtual void read() {}
    // The normal map is derived; the outputs' blocks are made and written next.
    virtual void writing(const std::vector<Output>& outputs) { (void)outputs; }
    // Every output is written.
    virtual void written() {}
    // A line a picture library said while reading or writing (libpng's
    // warnings, libjpeg's "Premature end of JPEG file"), ending in "\n".
    virtual void libraryMessage(const std::string& line) { (void)line; }
};

// Converts the height map in the file `inputName` into `outputs` (from
// outputsInMemory or outputsBeside, or named by the caller). A file output
// is replaced whole or left as it was; one that is the input is refused.
ConversionResult convertFile(const std::string& inputName, std::vector<Output>& outputs, const EngineSettings& settings,
                             ConversionProgress* progress = nullptr);
// The same for a file's bytes already in memory.
ConversionResult convertBytes(const HeightMapBytes& input, std::vector<Output>& outputs, const EngineSettings& settings,
                              ConversionProgress* progress = nullptr);
// The same for height-map pixels.
ConversionResult convertPixels(const HeightMapPixels& input, std::vector<Output>& outputs,
                               const EngineSettings& settings, ConversionProgress* progress = nullptr);
