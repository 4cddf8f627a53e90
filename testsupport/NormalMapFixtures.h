// Test and benchmark support: generated height maps of different character,
// turned into the X and Y bytes of a normal map by the tool's own conversion.
#pragma once

#include <cstdint>
#include <vector>

namespace fixtures {

enum class HeightKind { Smooth, Shapes, FineNoise, Bumps };

// The kinds the encoder's tests and benchmarks take.
constexpr HeightKind HEIGHT_KINDS[] = {HeightKind::Smooth, HeightKind::Shapes, HeightKind::FineNoise};
// Those and bumps, the noise of small hills a few pixels across whose normals
// a box-filtered mip chain flattens most: the bench set's maps.
constexpr HeightKind BENCH_HEIGHT_KINDS[] = {HeightKind::Smooth, HeightKind::Shapes, HeightKind::FineNoise,
                                             HeightKind::Bumps};

const char* heightKindName(HeightKind kind);

struct HeightMap {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// The same map for the same kind, size and seed on every platform.
HeightMap makeHeightMap(HeightKind kind, int width, int height, uint64_t seed);

// The X and Y bytes of the normal map of a height map, each as its own plane.
struct NormalChannels {
    int width = 0, height = 0;
    std::vector<uint8_t> x, y;
};

NormalChannels toNormalChannels(const HeightMap& map);

}  // namespace fixtures
