// Quality of a 3Dc file the tool wrote, against the exact normal map of its
// height map: PSNR of X and Y at every level (lower levels against the box-
// filtered channels, as the compressor builds them), and, on level-0 blocks,
// the exhaustive optimum of the block format and the gap to it.
//   quality_report <height map> <output3Dc.dds> [exhaustive sample blocks, default 4096]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "image/Image.h"
#include "testsupport/BlockQuality.h"
#include "testsupport/ExhaustiveAlphaSearch.h"
#include "testsupport/PlaneBlocks.h"
#include "testsupport/ThreeDcLevel.h"

namespace {

using Plane = std::vector<unsigned char>;

struct Level {
    int width, height;
    Plane channel[2];  // X, Y
    ChannelView view(int c) const { return {channel[c].data(), width, height}; }
};

// Where each channel's half lies in a 16-byte 3Dc block: Y first, then X.
constexpr int HALF_OFFSET[2] = {8, 0};

// Level 0 from the tool's own conversion; lower levels box-filtered per channel.
std::vector<Level> exactLevels(Image& normals)
{
    std::vector<Level> levels;
    Level top{normals.width, normals.height, {}};
    for (int c = 0; c < 2; ++c) {
        top.channel[c].resize(size_t(top.width) * top.height);
        for (size_t i = 0; i < top.channel[c].size(); ++i) top.channel[c][i] = normals.pixels[i * 3 + c];
    }
    levels.push_back(top);
    while (levels.back().width > 1 || levels.back().height > 1) {
        const Level& above = levels.back();
        Level next{std::max(1, above.width / 2), std::max(1, above.height / 2), {}};
        for (int c = 0; c < 2; ++c) {
            next.channel[c].resize(size_t(next.width) * next.height);
            boxFilter8(next.channel[c].data(), above.channel[c].data(), above.width, above.height, 1);
        }
        levels.push_back(next);
    }
    return levels;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: quality_report <height map> <output3Dc.dds> [sample blocks]\n");
        return 2;
    }
    const long sampleBlocks = argc > 3 ? std::max(1L, std::atol(argv[3])) : 4096;

    Image normals;
    if (!normals.loadImage(argv[1], RGB_ORDER, MIPS_NONE) ||
        (normals.toGrayScale(RGB_ORDER, SHRINK_BUFFER), !normals.toNormalMap(RGB_ORDER, DROP_HEIGHT))) {
        std::fprintf(stderr, "quality_report: cannot make a normal map of %s\n", argv[1]);
        return 1;
    }
    Image output;
    if (!output.loadImage(argv[2], RGB_ORDER, MIPS_ROOM) || output.format != FORMAT_ATI2 ||
        output.width != normals.width || output.height != normals.height ||
        output.levelCount != output.getMipLevelCount()) {
        std::fprintf(stderr, "quality_report: %s is not the full 3Dc chain of %s\n", argv[2], argv[1]);
        return 1;
    }
    const std::vector<Level> levels = exactLevels(normals);

    std::printf("%-6s %-11s %9s %9s\n", "level", "size", "X dB", "Y dB");
    for (int i = 0; i < output.levelCount; ++i) {
        const Level& level = levels[size_t(i)];
        const ThreeDcLevel decoded = decodeThreeDcLevel(output.getPixels(i), level.width, level.height);
        const double squared[2] = {squaredErrorAgainst(decoded.x, level.channel[0].data(), 1),
                                   squaredErrorAgainst(decoded.y, level.channel[1].data(), 1)};
        const double count = double(level.width) * level.height;
        std::printf("%-6d %5dx%-5d %9.3f %9.3f\n", i, level.width, level.height, psnr(squared[0], count),
                    psnr(squared[1], count));
    }

    // Level 0 against the best any encoder could do on the same blocks.
    const Level& top = levels[0];
    const int across = (top.width + 3) / 4, down = (top.height + 3) / 4;
    const long blocks = long(across) * down;
    const long step = std::max(1L, blocks / sampleBlocks);
    double ours[2] = {0, 0}, best[2] = {0, 0};
    long sampled = 0;
    for (long b = 0; b < blocks; b += step, ++sampled) {
        const int bx = int(b % across), by = int(b / across);
        const unsigned char* block = output.pixels + size_t(b) * 16;
        for (int c = 0; c < 2; ++c) {
            unsigned char values[16];
            gatherBlock(top.view(c), bx, by, values);  // edge pixels repeated, as the compressor does
            ours[c] += blockSquaredError(block + HALF_OFFSET[c], values);
            best[c] += exhaustive::search(values).squaredError();
        }
    }
    std::printf("\nlevel 0, %ld of %ld blocks against the exhaustive optimum:\n", sampled, blocks);
    std::printf("%-8s %9s %9s %9s\n", "channel", "ours dB", "best dB", "gap dB");
    for (int c = 0; c < 2; ++c) {
        const double count = double(sampled) * 16;
        const double a = psnr(ours[c], count), b = psnr(best[c], count);
        std::printf("%-8s %9.3f %9.3f %9.3f\n", c == 0 ? "X" : "Y", a, b, b - a);
    }
    return 0;
}
