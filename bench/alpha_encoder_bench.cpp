// Speed of the alpha-block encoder on the blocks of generated normal maps,
// one thread, in megapixels a second ("Mpx/s"): the encoder as dispatched
// (the widest vector path this processor runs), each of its paths, and the
// min/max baseline for comparison.
//
//   alpha_encoder_bench [--map-size=N] [benchmark options]
//
// Maps are 512x512 unless --map-size says otherwise (4096 for a large run).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "AlphaBlockBatch.h"
#include "AlphaBlockEncoderPaths.h"
#include "MinMaxAlphaEncoder.h"
#include "NormalMapFixtures.h"
#include "PlaneBlocks.h"

namespace {

int mapSize = 512;

// The X channel's blocks of a map of each kind, made once.
const std::vector<uint8_t>& blocksOf(fixtures::HeightKind kind)
{
    static std::map<fixtures::HeightKind, std::vector<uint8_t>> cache;
    auto found = cache.find(kind);
    if (found == cache.end()) {
        const fixtures::NormalChannels normals =
            fixtures::toNormalChannels(fixtures::makeHeightMap(kind, mapSize, mapSize, 1234));
        found = cache.emplace(kind, planeBlocks(normals.x, mapSize, mapSize)).first;
    }
    return found->second;
}

template <class Encode>
void runEncoder(benchmark::State& state, Encode encode)
{
    const auto kind = fixtures::HeightKind(state.range(0));
    const std::vector<uint8_t>& blocks = blocksOf(kind);
    const size_t count = blocks.size() / 16;
    std::vector<uint8_t> out(count * 8);
    for (auto _ : state) {
        encode(blocks.data(), count, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(fixtures::heightKindName(kind));
    state.counters["Mpx/s"] =
        benchmark::Counter(double(state.iterations()) * double(count) * 16 / 1e6, benchmark::Counter::kIsRate);
}

void encoder(benchmark::State& state)
{
    runEncoder(state, encodeAlphaBlocks);
}

// One code path of the encoder, block by block.
template <void (*encodeBlock)(const uint8_t*, uint8_t*)>
void runPath(benchmark::State& state)
{
    runEncoder(state, [](const uint8_t* values, size_t count, uint8_t* out) {
        for (size_t i = 0; i < count; ++i) encodeBlock(values + 16 * i, out + 8 * i);
    });
}

void portablePath(benchmark::State& state)
{
    runPath<alpha::encodeBlockPortable>(state);
}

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
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(encoder)->Apply(kinds);
BENCHMARK(avx512Path)->Apply(kinds);
BENCHMARK(avx2Path)->Apply(kinds);
BENCHMARK(portablePath)->Apply(kinds);
BENCHMARK(minMaxBaseline)->Apply(kinds);

} // namespace

int main(int argc, char** argv)
{
    // Takes --map-size=N out of the arguments before the library sees them.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strncmp(argv[i], "--map-size=", 11)) {
            mapSize = std::atoi(argv[i] + 11);
            if (mapSize < 4 || mapSize % 4 != 0) mapSize = 512;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
