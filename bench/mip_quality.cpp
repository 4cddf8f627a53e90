// Per mip level of a 3Dc/BC5 file: the mean tilt bias, and the mean and
// 99th-percentile angle between each decoded texel and the renormalised mean
// of the level-0 normals it covers, all in degrees.
//   mip_quality [options] <3Dc or BC5 file (.dds, .ktx2)>
//     --heights MAP     reference from the height map, by the tool's rule
//     --strength S      its strength (default 1)
//     --clamp-edges     its edges clamped rather than wrapped
//     --own-level-zero  reference from the file's own decoded level 0, for
//                       a file whose level 0 came from another derivation
//     --negate-x, --negate-y   the file's X or Y leans the other way
//     --levels N        levels 0 to N - 1 only (default: all)
//     --label TEXT      printed ahead of each row
//     --header          prints the column names first
// One row a level: label, level, size, bias, mean, p99.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/mipquality/AngleStats.h"
#include "bench/mipquality/DecodedChain.h"
#include "bench/mipquality/HeightMapFile.h"
#include "bench/mipquality/HeightNormals.h"
#include "bench/mipquality/ReferenceChain.h"

namespace {

struct Arguments {
    const char* file = nullptr;
    const char* heights = nullptr;
    double strength = 1.0;
    int levels = 0;  // 0: every level
    HeightEdges edges = HeightEdges::WRAP;
    bool ownLevelZero = false, header = false;
    ChannelSigns signs;
    std::string label;
};

bool parse(int argc, char** argv, Arguments& a)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--heights" && hasValue) a.heights = argv[++i];
        else if (arg == "--strength" && hasValue) a.strength = std::atof(argv[++i]);
        else if (arg == "--label" && hasValue) a.label = argv[++i];
        else if (arg == "--levels" && hasValue) a.levels = std::atoi(argv[++i]);
        else if (arg == "--clamp-edges") a.edges = HeightEdges::CLAMP;
        else if (arg == "--own-level-zero") a.ownLevelZero = true;
        else if (arg == "--negate-x") a.signs.negateX = true;
        else if (arg == "--negate-y") a.signs.negateY = true;
        else if (arg == "--header") a.header = true;
        else if (arg[0] != '-' && !a.file) a.file = argv[i];
        else return false;
    }
    return a.file && (a.heights != nullptr) != a.ownLevelZero;
}

}  // namespace

int main(int argc, char** argv)
{
    Arguments a;
    if (!parse(argc, argv, a)) {
        std::fprintf(stderr, "usage: mip_quality (--heights MAP [--strength S] [--clamp-edges] | --own-level-zero)\n"
                             "                   [--negate-x] [--negate-y] [--levels N] [--label TEXT] [--header]\n"
                             "                   <3Dc file>\n");
        return 2;
    }
    std::string error;
    const NormalChain decoded = decodeNormalFile(a.file, a.signs, error);
    if (decoded.empty()) {
        std::fprintf(stderr, "mip_quality: %s: %s\n", a.file, error.c_str());
        return 1;
    }

    NormalLevel levelZero;
    if (a.ownLevelZero) {
        levelZero = decoded[0];
    } else {
        Image heights;
        if (!loadHeights(a.heights, heights, error)) {
            std::fprintf(stderr, "mip_quality: %s: %s\n", a.heights, error.c_str());
            return 1;
        }
        levelZero = heightNormals(heights, a.strength, a.edges);
    }
    if (levelZero.width != decoded[0].width || levelZero.height != decoded[0].height) {
        std::fprintf(stderr, "mip_quality: %s is not the size of its height map\n", a.file);
        return 1;
    }
    const NormalChain reference = referenceChain(levelZero);

    if (a.header)
        std::printf("%-*s %5s %11s %8s %8s %8s\n", int(a.label.size()), "", "level", "size", "bias", "mean", "p99");
    const size_t shown = a.levels > 0 ? std::min(decoded.size(), size_t(a.levels)) : decoded.size();
    for (size_t i = 0; i < shown; ++i) {
        const AngleStats stats = compareLevel(decoded[i], reference[i]);
        const std::string size = std::to_string(decoded[i].width) + "x" + std::to_string(decoded[i].height);
        std::printf("%s %5zu %11s %8.3f %8.3f %8.3f\n", a.label.c_str(), i, size.c_str(), stats.tiltBias,
                    stats.meanAngle, stats.p99Angle);
    }
    return 0;
}
