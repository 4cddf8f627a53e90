// The 16-bit grey PNG of heights v beside another file of the same heights:
// the normal maps the engine writes of them, and their normals texel by
// texel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "image/formats/ImageBytes.h"
#include "tests/PngBytes.h"
#include "tests/TempDir.h"

// Not square, with gentle and steep slopes, every sample in 0..65535.
constexpr int HEIGHTS_W = 44, HEIGHTS_H = 28;
inline std::vector<unsigned> sixteenBitHeights()
{
    std::vector<unsigned> heights;
    for (int y = 0; y < HEIGHTS_H; ++y)
        for (int x = 0; x < HEIGHTS_W; ++x)
            heights.push_back(unsigned(32767.5 + 30000 * std::sin(x * 0.31 + y * 0.07) * std::cos(y * 0.23) +
                                       (x * 37 + y * 11) % 700));
    return heights;
}

inline std::string savedSixteenBitPng(const TempDir& dir)
{
    const std::string name = dir.file("heights16.png");
    writeAll(name, pngBytes(HEIGHTS_W, HEIGHTS_H, PNG_GREY, 16, sixteenBitHeights()));
    return name;
}

// The normal map the engine makes of a file, with the default settings.
inline std::vector<uint8_t> normalMapBytes(const std::string& file)
{
    EngineSettings settings;
    std::vector<Output> outputs = outputsInMemory(settings);
    if (!convertFile(file, outputs, settings)) return {};
    return outputs[0].bytes;
}

// The normals the derivation makes of a file's heights as the loader reads
// them, level 0 before its blocks are made: a one-level difference in a
// texel can move a block's end points, so blocks are no measure of it.
inline std::vector<uint8_t> normalsOfHeights(const std::string& file)
{
    Image heights;
    if (!loadImageFile(heights, file.c_str(), DecodeOptions(RGB_ORDER, MIPS_NONE, GREY_HEIGHTS))) return {};
    if (!heights.toNormalMap(RGB_ORDER, DROP_HEIGHT)) return {};
    return std::vector<uint8_t>(heights.pixels, heights.pixels + heights.getMipMappedSize(0, 1));
}

// The largest difference of a channel between two normal maps; 1000 when
// they differ in size or are empty.
inline int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty()) return 1000;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}
