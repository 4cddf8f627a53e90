// A level of normals in double precision, row by row: what the mip-quality
// report compares, both the decoded file and the reference it is held to.
#pragma once

#include <cstddef>
#include <vector>

struct NormalLevel {
    int width = 0, height = 0;
    std::vector<double> x, y, z;

    NormalLevel() = default;
    NormalLevel(int w, int h) : width(w), height(h), x(size_t(w) * h), y(x.size()), z(x.size()) {}
    size_t size() const { return x.size(); }
};

// One level per mip level, level 0 first, down to 1 x 1.
using NormalChain = std::vector<NormalLevel>;
