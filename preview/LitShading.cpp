/*
 * Turns each pixel's X and Y bytes into one grey byte; the Z byte is skipped, as normalOf rebuilds
 * Z.
 */
#include "preview/LitShading.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "preview/NormalBytes.h"

namespace {

// In picture space: +x to the right, +y down the rows, +z toward the viewer.
constexpr double LIGHT_X = -1.0, LIGHT_Y = -1.0, LIGHT_Z = 1.5;

}  // namespace

bool shadeFromUpperLeft(const Image& normals, YDirection yDirection, Image& grey)
{
    if (normals.format != FORMAT_RGB8 || !normals.pixels || normals.width < 1 || normals.height < 1) return false;
    const size_t pixels = size_t(normals.width) * size_t(normals.height);
    auto* out = static_cast<unsigned char*>(std::malloc(pixels));
    if (!out) return false;
    const double length = std::sqrt(LIGHT_X * LIGHT_X + LIGHT_Y * LIGHT_Y + LIGHT_Z * LIGHT_Z);
    // Flipping the light's Y once puts it in the map's own axes, which spares flipping every
    // normal.
    const double downward = yDirection == YDirection::DOWN ? 1.0 : -1.0;
    const double lx = LIGHT_X / length, ly = LIGHT_Y / length * downward, lz = LIGHT_Z / length;
    const unsigned char* in = normals.pixels;
    for (size_t i = 0; i < pixels; ++i, in += 3) {
        const UnitNormal n = normalOf(in[0], in[1]);
        const double lit = n.x * lx + n.y * ly + n.z * lz;
        // Both vectors have unit length, so the product stays within a byte. Flat ground (127,
        // 127) gives 1.5 / sqrt(4.25) = 0.7276, which is written as 186.
        out[i] = (unsigned char)std::lround(lit > 0 ? 255.0 * lit : 0.0);
    }
    grey.adoptPixels(out, normals.width, normals.height, FORMAT_I8, OWNS_PIXELS, LEVEL_ZERO_ONLY);
    return true;
}
