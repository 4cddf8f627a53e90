// Writes the KTX2 file of the 3Dc normal map of a generated height map,
// through the chain and the writer the tool uses, for scripts/ktx2-check.sh
// to hand to other readers:
//
//   ktx2_sample <output.ktx2> <side> <down|up>
//
// `down` and `up` are the normals' +Y (the tool's default and --flip-y).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compressor/ThreeDcChain.h"
#include "image/Geometry.h"
#include "image/Image.h"
#include "image/Ktx2File.h"
#include "testsupport/ImageFromBytes.h"
#include "testsupport/NormalMapFixtures.h"

namespace {

constexpr int FAILED = 255;
constexpr uint64_t SEED = 1;

int fail(const std::string& why)
{
    std::fprintf(stderr, "ktx2_sample: %s\n", why.c_str());
    return FAILED;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) return fail("usage: ktx2_sample <output.ktx2> <side> <down|up>");
    const int side = std::atoi(argv[2]);
    const bool up = std::strcmp(argv[3], "up") == 0;
    if (side < 1 || side > 8192 || (!up && std::strcmp(argv[3], "down") != 0))
        return fail("a side of 1 to 8192, and down or up");

    const fixtures::HeightMap map = fixtures::makeHeightMap(fixtures::HeightKind::Shapes, side, side, SEED);
    Image normals;
    NormalMapSettings settings;
    settings.green = up ? GREEN_UP : GREEN_DOWN;
    if (!imageFromBytes(normals, side, side, FORMAT_I8, map.pixels) ||
        !normals.toNormalMap(RGB_ORDER, DROP_HEIGHT, settings))
        return fail("out of memory");

    Ktx2Bc5File file(side, side, mipLevelCount(side, side), settings.green, "bumpweld ktx2_sample");
    if (const Status reserved = file.reserve(); !reserved) return fail(reserved.message());
    const ChainOutcome outcome = makeThreeDcChain(
        {normals.pixels, 3, side, side, nullptr}, BlockOrder::X_FIRST, 0,
        [&file](int level, const unsigned char* blocks, size_t bytes) { return file.take(level, blocks, bytes); });
    if (outcome != ChainOutcome::WRITTEN) return fail("the chain stopped");
    FileWriter writer;
    if (!writer.create(argv[1])) return fail(std::string(argv[1]) + ": " + writer.status().message());
    const Status written = file.writeTo(writer);
    writer.finish();
    if (!written || !writer.status())
        return fail(std::string(argv[1]) + ": " + (written ? writer.status() : written).message());
    return 0;
}
