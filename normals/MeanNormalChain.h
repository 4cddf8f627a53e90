// The levels below 0 of a normal map made from its directions rather than
// its bytes. Box-filtering X and Y bytes shortens the averaged normals, so
// a shader that rebuilds Z = sqrt(1 - X^2 - Y^2) sees distant levels
// tilted toward flat. Here every texel of level k is the mean of the
// full-precision level-0 unit normals it covers (the footprint the box
// chain gives it, odd edges included), made unit length again and only
// then rounded with level 0's byte rule.
#pragma once

#include <memory>

#include "image/Image.h"

class MeanNormalChain {
public:
    MeanNormalChain() = default;
    MeanNormalChain(const MeanNormalChain&) = delete;
    MeanNormalChain& operator=(const MeanNormalChain&) = delete;

    // Level 1's mean normals from level 0 of `heights` (8- or 16-bit grey,
    // the normal map's source), with the same settings as the level-0
    // bytes. False for a record that cannot be heights, settings that
    // slopeSettingsUsable refuses, or memory.
    bool start(const Image& heights, const NormalMapSettings& settings);

    // The next level's X and Y bytes, level 1 first, into planes of one
    // byte a texel, width x height each. False when those are not the
    // next level's sides, once the chain has run out, or on memory.
    bool nextLevel(int width, int height, unsigned char* x, unsigned char* y);

private:
    struct Free {
        void operator()(float* means) const;
    };
    // The level's mean normals (not unit length), three floats a texel.
    std::unique_ptr<float[], Free> means_;
    int width_ = 0, height_ = 0;
    bool given_ = false;  // whether nextLevel has given this level already
};
