// Throughput of the tool's and the compressor's stages, in Mpx/s of level 0:
// loading, the pixel work around the alpha encoder, the compressor's whole
// chain, and the tool's channel files and join.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/Image.h"
#include "normals/MeanNormalChain.h"
#include "normals/NormalMapInRows.h"
#include "testsupport/ImageFromBytes.h"
#include "texconv/Dxt5Encoder.h"
#include "texconv/Dxt5File.h"
#include "tool/external/ChannelBytes.h"

namespace {

// A deterministic, non-trivial height pattern.
std::vector<unsigned char> pattern(size_t bytes)
{
    std::vector<unsigned char> data(bytes);
    uint32_t state = 12345;
    for (size_t i = 0; i < bytes; ++i) {
        state = state * 1664525u + 1013904223u;
        data[i] = (unsigned char)((i / 7 + (state >> 28)) & 255);
    }
    return data;
}

void reportMpx(benchmark::State& state, int64_t pixels)
{
    state.counters["Mpx/s"] =
        benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// The derivation from heights of `format` (a pattern of bytes, 16-bit
// ones 257 times them) with `settings`.
void deriveNormalMap(benchmark::State& state, PixelFormat format, const NormalMapSettings& settings)
{
    const int side = int(state.range(0));
    auto heights = pattern(size_t(side) * side);
    if (format == FORMAT_I16) {
        std::vector<unsigned char> wide(heights.size() * 2);
        for (size_t i = 0; i < heights.size(); ++i) wide[2 * i] = wide[2 * i + 1] = heights[i];
        heights.swap(wide);
    }
    for (auto _ : state) {
        state.PauseTiming();
        Image image;
        imageFromBytes(image, side, side, format, heights);
        state.ResumeTiming();
        image.toNormalMap(RGB_ORDER, DROP_HEIGHT, settings);
        benchmark::DoNotOptimize(image.pixels);
    }
    reportMpx(state, int64_t(side) * side);
}

NormalMapSettings strongSobel5()
{
    NormalMapSettings settings;
    settings.strength = 3;
    settings.filter = SlopeFilter::SOBEL5;
    return settings;
}

void BM_ToNormalMap(benchmark::State& state) { deriveNormalMap(state, FORMAT_I8, NormalMapSettings()); }
void BM_ToNormalMap16(benchmark::State& state) { deriveNormalMap(state, FORMAT_I16, NormalMapSettings()); }
// Real numbers: another strength and kernel.
void BM_ToNormalMapSobel5(benchmark::State& state) { deriveNormalMap(state, FORMAT_I8, strongSobel5()); }
void BM_ToNormalMap16Sobel5(benchmark::State& state) { deriveNormalMap(state, FORMAT_I16, strongSobel5()); }

// Level 1 of --mips normalize: the full-precision normals of level 0, averaged.
void BM_MeanNormalChain(benchmark::State& state)
{
    const int side = int(state.range(0));
    Image image;
    imageFromBytes(image, side, side, FORMAT_I8, pattern(size_t(side) * side));
    for (auto _ : state) {
        MeanNormalChain chain;
        if (!chain.start(image, NormalMapSettings())) {
            state.SkipWithError("cannot start the chain");
            break;
        }
    }
    reportMpx(state, int64_t(side) * side);
}

void BM_ToGrayScale(benchmark::State& state)
{
    const int side = int(state.range(0));
    const auto rgb = pattern(size_t(side) * side * 3);
    for (auto _ : state) {
        state.PauseTiming();
        Image image;
        imageFromBytes(image, side, side, FORMAT_RGB8, rgb);
        state.ResumeTiming();
        image.toGrayScale(RGB_ORDER, SHRINK_BUFFER);
        benchmark::DoNotOptimize(image.pixels);
    }
    reportMpx(state, int64_t(side) * side);
}

void BM_BoxFilter8(benchmark::State& state)
{
    const int side = int(state.range(0));
    const auto rgba = pattern(size_t(side) * side * 4);
    std::vector<unsigned char> next(size_t(side / 2) * (side / 2) * 4);
    for (auto _ : state) {
        boxFilter8(next.data(), rgba.data(), side, side, 4);
        benchmark::DoNotOptimize(next.data());
    }
    reportMpx(state, int64_t(side) * side);
}

// The compressor's per-level work: alpha encoder, colour half, gathering.
void BM_EncodeDxt5Level(benchmark::State& state)
{
    const int side = int(state.range(0));
    auto rgba = pattern(size_t(side) * side * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 0xFF;  // white, as the tool sends
    std::vector<unsigned char> blocks(dxt5LevelSize(side, side));
    for (auto _ : state) {
        encodeDxt5Level(rgba.data(), side, side, blocks.data(), int(state.range(1)));
        benchmark::DoNotOptimize(blocks.data());
    }
    reportMpx(state, int64_t(side) * side);
}

// A file of this benchmark's own in the temporary folder, removed at the end.
struct ScratchFile {
    std::string path;
    explicit ScratchFile(const char* extension)
        : path((std::filesystem::temp_directory_path() / ("bumpweld-bench-" + std::to_string(std::rand()) + extension))
                   .string())
    {}
    ~ScratchFile() { std::remove(path.c_str()); }
};

// The tool's first stages: a colour height map read as grey, with the normal
// map derived after it or, where the reader goes row by row, behind it.
void loadWithNormalMap(benchmark::State& state, const char* extension, PixelFormat format)
{
    const int side = int(state.range(0));
    ScratchFile file(extension);
    {
        Image image;
        imageFromBytes(image, side, side, format, pattern(size_t(side) * side * size_t(getBytesPerPixel(format))));
        if (!image.saveImage(file.path.c_str(), RGB_ORDER)) state.SkipWithError("cannot write the height map");
    }
    for (auto _ : state) {
        Image image;
        NormalMapInRows normals(RGB_ORDER, NormalMapSettings());
        if (!loadImageFile(image, file.path.c_str(), RGB_ORDER, MIPS_NONE, GREY_HEIGHTS, &normals) ||
            !normals.finish(image)) {
            state.SkipWithError("cannot read the height map");
            break;
        }
    }
    reportMpx(state, int64_t(side) * side);
}

// RGB rows made grey as they come, the normal map behind them on a second core.
void BM_LoadPngWithNormalMap(benchmark::State& state) { loadWithNormalMap(state, ".png", FORMAT_RGB8); }

// 32-bit pixels made grey a strip at a time, then the normal map on every core.
void BM_LoadDdsWithNormalMap(benchmark::State& state) { loadWithNormalMap(state, ".dds", FORMAT_RGBA8); }

// The compressor's whole chain for one channel file: every level encoded,
// filtered and written.
void BM_WriteDxt5Chain(benchmark::State& state)
{
    const int side = int(state.range(0));
    auto rgba = pattern(size_t(side) * side * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 0xFF;
    ScratchFile file(".dds");
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(file.path.c_str());  // the writer makes its file new
        Image image;
        imageFromBytes(image, side, side, FORMAT_RGBA8, rgba);
        state.ResumeTiming();
        if (!writeDxt5File(image, file.path.c_str(), 0)) {
            state.SkipWithError("cannot write the DXT5 file");
            break;
        }
    }
    reportMpx(state, int64_t(side) * side);
}

// The tool's channel file for the compressor: one channel of the RGB normal
// map into the alpha bytes of white pixels, written in pieces.
void BM_WriteChannelFile(benchmark::State& state)
{
    const int side = int(state.range(0));
    const auto normals = pattern(size_t(side) * side * 3);
    ScratchFile file(".dds");
    for (auto _ : state) {
        FileWriter writer;
        if (!writer.open(file.path.c_str()) || !writeChannelPixels(writer, normals.data(), 3, size_t(side) * side) ||
            !writer.finish()) {
            state.SkipWithError("cannot write the channel file");
            break;
        }
    }
    reportMpx(state, int64_t(side) * side);
}

// The tool's last pixel stage: the alpha halves of both compressed channels
// paired into 3Dc blocks over the whole chain, handed over a piece at a
// time and written, as the output file takes them.
void BM_HandJoinedBlocks(benchmark::State& state)
{
    const int side = int(state.range(0));
    const size_t blocks = size_t(mipMappedSize(side, side, FORMAT_DXT5)) / 16;
    const auto x = pattern(blocks * 16), y = pattern(blocks * 16);
    ScratchFile file(".dds");
    for (auto _ : state) {
        FileWriter writer;
        const auto write = [&writer](int, const unsigned char* bytes, size_t size) {
            return writer.write(bytes, size);
        };
        if (!writer.open(file.path.c_str()) ||
            handJoinedBlocks(x.data(), y.data(), side, side, BlockOrder::Y_FIRST, write) != ChainOutcome::WRITTEN ||
            !writer.finish()) {
            state.SkipWithError("cannot write the joined blocks");
            break;
        }
    }
    reportMpx(state, int64_t(side) * side);
}

}  // namespace

BENCHMARK(BM_WriteChannelFile)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandJoinedBlocks)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPngWithNormalMap)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadDdsWithNormalMap)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteDxt5Chain)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToNormalMap)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToNormalMap16)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToNormalMapSobel5)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToNormalMap16Sobel5)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanNormalChain)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToGrayScale)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxFilter8)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDxt5Level)->Args({1024, 1})->Args({1024, 2})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
