// Speed of the alpha-block encoder on the blocks of generated normal maps,
// one thread, in megapixels a second ("Mpx/s"): the encoder as dispatched
// (the widest vector path this processor runs), each of its paths, and the
// min/max baseline for comparison.
//
//   alpha_encoder_bench [--map-size=N] [--height-map=FILE] [benchmark options]
//
// Maps are 512x512 unless --map-size says otherwise (4096 for a large run).
// --height-map adds a run on the normal map of a real height map (a photo
// of a surface, say), read by the tool's own image loader.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "encode/AlphaBlockEncoderPaths.h"
#include "image/Image.h"
#include "testsupport/AlphaBlockBatch.h"
#include "testsupport/MinMaxAlphaEncoder.h"
#include "testsupport/NormalMapFixtures.h"
#include "testsupport/PlaneBlocks.h"

namespace {

int mapSize = 512;
std::string heightMapFile;
// The benchmark argument that stands for --height-map.
constexpr int HEIGHT_MAP_FILE = -1;

// The grey heights of --height-map, cut to whole blocks; empty if it cannot be read.
fixtures::HeightMap loadHeightMap()
{
    Image image;
    if (!image.loadImage(heightMapFile.c_str(), RGB_ORDER, MIPS_NONE)) return {};
    image.toGrayScale(RGB_ORDER, SHRINK_BUFFER);
    fixtures::HeightMap map{image.width / 4 * 4, image.height / 4 * 4, {}};
    for (int y = 0; y < map.height; ++y)
        map.pixels.insert(map.pixels.end(), image.pixels + size_t(y) * image.width,
                          image.pixels + size_t(y) * image.width + map.width);
    return map;
}

// The X channel's blocks of a map of each kind (or of --height-map), made once.
const std::vector<uint8_t>& blocksOf(int kind)
{
    static std::map<int, std::vector<uint8_t>> cache;
    auto found = cache.find(kind);
    if (found == cache.end()) {
        const fixtures::HeightMap map =
            kind == HEIGHT_MAP_FILE ? loadHeightMap()
                                    : fixtures::makeHeightMap(fixtures::HeightKind(kind), mapSize, mapSize, 1234);
        const fixtures::NormalChannels normals = fixtures::toNormalChannels(map);
        found = cache.emplace(kind, planeBlocks(normals.x, map.width, map.height)).first;
    }
    return found->second;
}

std::string labelOf(int kind)
{
    if (kind != HEIGHT_MAP_FILE) return fixtures::heightKindName(fixtures::HeightKind(kind));
    const size_t slash = heightMapFile.find_last_of("/\\");
    return slash == std::string::npos ? heightMapFile : heightMapFile.substr(slash + 1);
}

template <class Encode>
void runEncoder(benchmark::State& state, Encode encode)
{
    const int kind = int(state.range(0));
    const std::vector<uint8_t>& blocks = blocksOf(kind);
    const size_t count = blocks.size() / 16;
    if (count == 0) {
        state.SkipWithError(("cannot read " + heightMapFile).c_str());
        return;
    }
    std::vector<uint8_t> out(count * 8);
    for (auto _ : state) {
        encode(blocks.data(), count, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(labelOf(kind));
    state.counters["Mpx/s"] =
        benchmark::Counter(double(state.iterations()) * double(count) * 16 / 1e6, benchmark::Counter::kIsRate);
}

void encoder(benchmark::State& state) { runEncoder(state, encodeAlphaBlocks); }

// One code path of the encoder, block by block.
template <void (*encodeBlock)(const uint8_t*, uint8_t*)>
void runPath(benchmark::State& state)
{
    runEncoder(state, [](const uint8_t* values, size_t count, uint8_t* out) {
        for (size_t i = 0; i < count; ++i) encodeBlock(values + 16 * i, out + 8 * i);
    });
}

void portablePath(benchmark::State& state) { runPath<alpha::encodeBlockPortable>(state); }

void avx2Path(benchmark::State& state)
{
    if (!alpha::avx2PathAvailable()) {
        state.SkipWithError("no AVX2 path on this processor");
        return;
    }
    runPath<alpha::encodeBlockAvx2>(state);
}

void avx512Path(benchmark::State& state)
{
    if (!alpha::avx512PathAvailable()) {
        state.SkipWithError("no AVX-512 path on this processor");
        return;
    }
    runPath<alpha::encodeBlockAvx512>(state);
}

void minMaxBaseline(benchmark::State& state)
{
    runEncoder(state, [](const uint8_t* values, size_t count, uint8_t* out) {
        for (size_t i = 0; i < count; ++i) baseline::encodeMinMax(values + 16 * i, out + 8 * i);
    });
}

void kinds(benchmark::internal::Benchmark* b)
{
    for (fixtures::HeightKind kind : fixtures::HEIGHT_KINDS) b->Arg(int(kind));
    if (!heightMapFile.empty()) b->Arg(HEIGHT_MAP_FILE);
    b->Unit(benchmark::kMillisecond);
}

// Registered once the arguments are read, so that --height-map can add its map.
void registerBenchmarks()
{
    benchmark::RegisterBenchmark("encoder", encoder)->Apply(kinds);
    benchmark::RegisterBenchmark("avx512Path", avx512Path)->Apply(kinds);
    benchmark::RegisterBenchmark("avx2Path", avx2Path)->Apply(kinds);
    benchmark::RegisterBenchmark("portablePath", portablePath)->Apply(kinds);
    benchmark::RegisterBenchmark("minMaxBaseline", minMaxBaseline)->Apply(kinds);
}

}  // namespace

int main(int argc, char** argv)
{
    // Takes --map-size=N out of the arguments before the library sees them.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strncmp(argv[i], "--map-size=", 11)) {
            mapSize = std::atoi(argv[i] + 11);
            if (mapSize < 4 || mapSize % 4 != 0) mapSize = 512;
        } else if (!std::strncmp(argv[i], "--height-map=", 13)) {
            heightMapFile = argv[i] + 13;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
