// Prints, for generated normal maps of each kind and each channel, the PSNR of
// the alpha-block encoder against the exhaustive optimum on the same level-0
// blocks, and the min/max baseline for comparison.
//
//   alpha_quality [--size N] [--stride K] [--seed S]
//
// --stride K compares every K-th block (the exhaustive search takes about a
// millisecond a block); the encoder's PSNR over all blocks is printed too.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "testsupport/AlphaBlockBatch.h"
#include "testsupport/BlockQuality.h"
#include "testsupport/ExhaustiveAlphaSearch.h"
#include "testsupport/MinMaxAlphaEncoder.h"
#include "testsupport/NormalMapFixtures.h"
#include "testsupport/PlaneBlocks.h"

// Squared errors are summed per map and channel and turned into PSNR only when the row is printed,
// so each figure describes the pooled error and is not a mean of per-block PSNRs.
int main(int argc, char** argv)
{
    int size = 512, stride = 4;
    uint64_t seed = 1234;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size")) size = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--stride")) stride = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seed")) seed = std::strtoull(argv[i + 1], nullptr, 10);
        else {
            std::fprintf(stderr, "usage: %s [--size N] [--stride K] [--seed S]\n", argv[0]);
            return 2;
        }
    }
    // Sides that are multiples of 4 split into whole 4x4 blocks. A stride of 0, which atoi also
    // returns for text that is no number, would make the modulo in the block loop divide by zero.
    if (size < 4 || size % 4 != 0 || stride < 1) {
        std::fprintf(stderr, "size must be a positive multiple of 4, stride positive\n");
        return 2;
    }

    std::printf("%dx%d maps, seed %llu, every %d-th block against the exhaustive search\n", size, size,
                (unsigned long long)seed, stride);
    std::printf("%-11s %-2s %7s %10s %10s %10s %8s %10s\n", "map", "ch", "blocks", "optimum", "encoder", "min/max",
                "gap dB", "all blocks");
    double worstGap = 0;
    for (fixtures::HeightKind kind : fixtures::HEIGHT_KINDS) {
        const fixtures::NormalChannels normals =
            fixtures::toNormalChannels(fixtures::makeHeightMap(kind, size, size, seed));
        for (int channel = 0; channel < 2; ++channel) {
            const std::vector<uint8_t> blocks = planeBlocks(channel == 0 ? normals.x : normals.y, size, size);
            // A block is 16 one-byte values in and 8 bytes out: a 512x512 channel gives 128 * 128
            // = 16384 blocks, encoded to 131072 bytes.
            const size_t count = blocks.size() / 16;
            std::vector<uint8_t> encoded(count * 8);
            encodeAlphaBlocks(blocks.data(), count, encoded.data());

            double all = 0, optimum = 0, ours = 0, minMax = 0;
            size_t sampled = 0;
            for (size_t b = 0; b < count; ++b) {
                const uint8_t* values = &blocks[b * 16];
                const double error = blockSquaredError(&encoded[b * 8], values);
                all += error;
                // The encoder's error is added to `all` before this test, so that sum covers every
                // block. The three sums below it cover the same sampled blocks and can be compared
                // with each other. Block 0 passes for any stride, so `sampled` is at least 1;
                // 16384 blocks at stride 4 give 4096.
                if (b % size_t(stride) != 0) continue;
                ++sampled;
                ours += error;
                optimum += exhaustive::search(values).squaredError();
                uint8_t plain[8];
                baseline::encodeMinMax(values, plain);
                minMax += blockSquaredError(plain, values);
            }
            const double texels = 16.0 * double(sampled);
            // Both PSNRs are over the same texels, so the gap depends only on the ratio of the two
            // errors: twice the optimum's squared error is a gap of about 3.01 dB.
            const double gap = psnr(optimum, texels) - psnr(ours, texels);
            worstGap = std::max(worstGap, gap);
            std::printf("%-11s %-2s %7zu %10.4f %10.4f %10.4f %8.4f %10.4f\n", fixtures::heightKindName(kind),
                        channel == 0 ? "X" : "Y", sampled, psnr(optimum, texels), psnr(ours, texels),
                        psnr(minMax, texels), gap, psnr(all, 16.0 * double(count)));
            // The exhaustive search makes rows slow to come; flushing shows each one at once even
            // when the output goes to a pipe or file.
            std::fflush(stdout);
        }
    }
    std::printf("largest gap to the optimum: %.4f dB\n", worstGap);
    return 0;
}
