// The steps every conversion takes before its blocks are made, whichever
// encoder makes them: the heights read (from a file, a file's bytes or
// pixels), the outputs checked against the input, and the normal map derived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ConversionResult.h"
#include "engine/EngineSettings.h"
#include "engine/Outputs.h"
#include "image/Image.h"
#include "normals/MeanNormalChain.h"
#include "normals/NormalMapInRows.h"

// A height map already in memory: a file's bytes, its kind told by the
// extension of `name` ("rock.png"), which also names it in a failure.
struct HeightMapBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::string name;
};

// How the samples of a height map in pixels lie: one grey sample a pixel
// (8 or 16 bits, or a 32-bit float where 1.0 is the whole range, in the
// machine's byte order), or 8-bit colour, red first, which becomes heights
// as the settings' height source says.
enum class HeightLayout { GREY8, GREY16, GREY_FLOAT32, RGB8, RGBA8 };

// Height-map pixels: width x height of `layout`, rows `rowBytes` apart,
// top row first; `name` names them in a failure.
struct HeightMapPixels {
    const void* pixels = nullptr;
    int width = 0, height = 0;
    size_t rowBytes = 0;
    HeightLayout layout = HeightLayout::GREY8;
    std::string name = "pixels";
};

// The heights of a file, of a file's bytes, or of pixels, into `heights`;
// with rows told to `normalsAhead` as they are read, where the reader goes
// row by row. A picture of more pixels than `limit` is refused.
ConversionResult readHeights(const std::string& fileName, const EngineSettings& settings, const PixelLimit& limit,
                             Image& heights, NormalMapInRows& normalsAhead);
ConversionResult readHeights(const HeightMapBytes& bytes, const EngineSettings& settings, const PixelLimit& limit,
                             Image& heights, NormalMapInRows& normalsAhead);
ConversionResult readHeights(const HeightMapPixels& pixels, const EngineSettings& settings, const PixelLimit& limit,
                             Image& heights);

// Refuses outputs that cannot all be made: none at all, a role asked for
// twice (each output's blocks are made once), or, where the input is the
// file `inputName`, an output file that is the input under another name,
// which the run would overwrite.
enum class InputKind { FILE, IN_MEMORY };
ConversionResult checkOutputs(const std::string& inputName, InputKind input, const std::vector<Output>& outputs);

// Makes the loaded heights a normal map, or says why not: pixels that
// cannot be heights, a map too large to hold, or memory. With
// `lowerLevels`, the levels below 0 are started from the heights too,
// before they give way to the normal map. `inputName` names the input.
ConversionResult deriveNormals(const std::string& inputName, Image& heights, NormalMapInRows& normalsAhead,
                               const EngineSettings& settings, MeanNormalChain* lowerLevels);
