// Loads the input as a file of one kind (FUZZ_EXTENSION), with the options
// the first byte picks; a refusal must say why, and what loads must have a
// format that describes its bytes and become a height map and a normal map
// as the tool makes them (block files are decoded for that). Then saves what loaded through every writer.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz/FuzzFile.h"
#include "image/FileKinds.h"
#include "image/Image.h"
#include "image/formats/HeightChannels.h"
#include "normals/NormalMapInRows.h"

namespace {

// Building levels and writing files take work that grows with the picture
// while their paths do not (fuzz_mipmaps covers the levels of every size
// class), so larger pictures are only loaded: inputs that declare them would
// otherwise take most of the time.
constexpr int LARGEST_PICTURE_WORKED_ON = 1 << 16;

// Float samples that are not finite numbers load as pixels, but are
// refused as heights.
bool holdsNonFiniteHeights(const Image& image)
{
    if (heightDepthOf(image.format) != HeightDepth::FLOAT32) return false;
    const size_t count = size_t(image.getPixelCount(0, 1));
    for (size_t i = 0; i < count; ++i) {
        float height;
        std::memcpy(&height, image.pixels + 4 * i, 4);
        if (!std::isfinite(height)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const ChannelOrder order = (data[0] & 1) ? RGB_ORDER : BGR_ORDER;
    const MipMode mipMode = MipMode((data[0] >> 1) % 3);  // MIPS_NONE, MIPS_ROOM or MIPS_BUILT
    static const std::string input = scratchName("in", FUZZ_EXTENSION);
    if (!writeScratch(input, data + 1, size - 1)) return 0;

    Image image;
    const LoadResult loaded = loadImageFile(image, input.c_str(), order, MIPS_NONE);
    if (!loaded) {
        if (loaded.failure() == LoadFailure::NONE || loaded.reason().empty() || image.pixels) __builtin_trap();
        return 0;
    }
    if (image.format == FORMAT_NONE) __builtin_trap();
    if (image.getPixelCount(0, 1) > LARGEST_PICTURE_WORKED_ON) return 0;
    if (holdsNonFiniteHeights(image)) {
        Image heights;
        const LoadResult refused = loadImageFile(heights, input.c_str(), order, MIPS_NONE, GREY_HEIGHTS);
        if (refused || refused.reason() != "has heights that are not finite numbers" || heights.pixels)
            __builtin_trap();
    } else {
        // The tool's way: heights at their full depth, read as grey with the
        // normal map derived behind the rows. It must give the bytes of
        // reading the picture whole, reducing it to grey and deriving after.
        Image heights, kept;
        NormalMapInRows normals(order, NormalMapSettings());
        const LoadResult asHeights = loadImageFile(heights, input.c_str(), order, MIPS_NONE, GREY_HEIGHTS, &normals);
        if (!asHeights) {
            // Floats load whatever they hold; as heights, NaNs and infinities are refused.
            const bool floats = getBytesPerChannel(image.format) == 4;
            if (floats && asHeights.failure() == LoadFailure::UNSUPPORTED && !heights.pixels) return 0;
            __builtin_trap();
        }
        if (!holdsHeights(heights.format) && !heights.toGrayScale(order, SHRINK_BUFFER))
            __builtin_trap();
        if (!normals.finish(heights)) __builtin_trap();
        if (!loadImageFile(kept, input.c_str(), order, MIPS_NONE, KEEP_16_BIT_GREY)) __builtin_trap();
        // Float colour has no 8-bit grey: its luma heights are floats, as the grey sink makes them.
        const bool grey = holdsHeights(kept.format);
        const bool floatColour = kept.format == FORMAT_RGB32F || kept.format == FORMAT_RGBA32F;
        if (floatColour && !toHeightChannel(kept, HeightSource::LUMA, order)) __builtin_trap();
        if (!grey && !floatColour && !kept.toGrayScale(order, SHRINK_BUFFER)) __builtin_trap();
        if (!kept.toNormalMap(order, DROP_HEIGHT)) __builtin_trap();
        const size_t bytes = size_t(kept.getPixelCount(0, 1)) * 3;
        if (heights.format != kept.format || std::memcmp(heights.pixels, kept.pixels, bytes) != 0) __builtin_trap();
    }
    if (mipMode != MIPS_NONE && !image.loadImage(input.c_str(), order, mipMode)) __builtin_trap();  // loaded before
    static const std::vector<ImageFileKind> writable = writableFileKinds();
    for (const ImageFileKind& kind : writable) {
        const std::string output = scratchName("out", kind.extensions.front().c_str());
        image.saveImage(output.c_str(), order == RGB_ORDER ? BGR_ORDER : RGB_ORDER, 90);
        std::remove(output.c_str());
    }
    return 0;
}
