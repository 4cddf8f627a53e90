// A level of normals in double precision, row by row: what the mip-quality
// report compares, both the decoded file and the reference it is held to.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

struct NormalLevel {
    int width = 0, height = 0;
    std::vector<double> x, y, z;

    NormalLevel() = default;
    NormalLevel(int w, int h) : width(w), height(h), x(size_t(w) * h), y(x.size()), z(x.size()) {}
    size_t size() const { return x.size(); }
    // Texel i is (nx, ny, nz) made unit length.
    void setUnit(size_t i, double nx, double ny, double nz)
    {
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        x[i] = nx / length;
        y[i] = ny / length;
        z[i] = nz / length;
    }
};

// One level per mip level, level 0 first, down to 1 x 1.
using NormalChain = std::vector<NormalLevel>;
