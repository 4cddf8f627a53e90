/*
 * Reduces pixels to one height each, by luma, mean or a single channel. heightPickOf settles the
 * rule and the channel indices once; pickHeights then unpacks 5-6-5 words itself or hands whole
 * samples to pickInterleaved by depth. Both reach the loop in pickEach, except that luma and mean
 * of 8-bit colour with green second go to pickColour8. pickBlockHeights decodes blocks a strip at
 * a time and passes each strip to pickHeights as RGBA8. The loops run forward because source and
 * destination may be the same buffer.
 */
#include "image/HeightPicks.h"

#include <new>
#include <vector>

#include "image/ChannelSwap.h"
#include "image/Geometry.h"
#include "image/Luma.h"
#include "image/Packed565.h"
#include "image/SampleDepth.h"

namespace {

// The mean of three samples: integers rounded to nearest (thirds never
// tie), floats unrounded.
inline unsigned meanOf(unsigned a, unsigned b, unsigned c) { return (a + b + c + 1) / 3; }
inline float meanOf(float a, float b, float c) { return (a + b + c) / 3; }

// Under ONE the second and third values are ignored, which is why such a pick can name its channel
// three times and share the loop with the other rules.
template <HeightPick::Rule RULE, typename Value>
Value combined(Value a, Value b, Value c)
{
    if constexpr (RULE == HeightPick::ONE) return a;
    else if constexpr (RULE == HeightPick::MEAN) return meanOf(a, b, c);
    else return lumaOf(a, b, c);
}

// The one loop: heights[i] from read(i, channel) of each pixel i. The
// indices and the reader are copies: a height written through a byte
// pointer could otherwise be any of them, and each would be read again.
template <HeightPick::Rule RULE, typename Out, typename Read>
void pickEach(const int at[3], size_t count, const Read read, Out* heights)
{
    const int first = at[0], second = at[1], third = at[2];
    // A pixel's three reads finish before its height is written, and the index only grows. In
    // place on RGB8, height i lands on byte i while pixel i starts at byte 3i, so no unread pixel
    // is overwritten.
    for (size_t i = 0; i < count; ++i) heights[i] = combined<RULE>(read(i, first), read(i, second), read(i, third));
}

template <typename Out, typename Read>
void pickWith(const HeightPick& pick, size_t count, const Read& read, Out* heights)
{
    // Turns the run-time rule into a template argument here, outside the loop, so the choice is
    // made once per call and not once per pixel.
    switch (pick.rule) {
    case HeightPick::LUMA: pickEach<HeightPick::LUMA>(pick.at, count, read, heights); break;
    case HeightPick::ONE: pickEach<HeightPick::ONE>(pick.at, count, read, heights); break;
    case HeightPick::MEAN: pickEach<HeightPick::MEAN>(pick.at, count, read, heights); break;
    }
}

// 8-bit colour with green at byte 1, by far the commonest case: the pointer
// steps a pixel at a time and green's byte is fixed, which keeps the loop
// as fast as the grey reduction was before it learned other depths.
template <HeightPick::Rule RULE>
void pickColour8(const uint8_t* pixels, size_t count, int step, int red, int blue, uint8_t* heights)
{
    for (size_t i = 0; i < count; ++i, pixels += step) {
        const int r = pixels[red], g = pixels[1], b = pixels[blue];
        // All three bytes are already in locals, so this write may land on the pixel itself. For
        // MEAN, 10, 20 and 32 give (62 + 1) / 3 = 21, the true mean being 20.67.
        if constexpr (RULE == HeightPick::LUMA) heights[i] = greyOf(r, g, b);
        else heights[i] = uint8_t(meanOf(unsigned(r), unsigned(g), unsigned(b)));
    }
}

// Pixels of `channels` samples of one depth back to back, to heights of that depth.
template <HeightDepth DEPTH>
void pickInterleaved(const uint8_t* pixels, int channels, size_t count, const HeightPick& pick, uint8_t* heights)
{
    if constexpr (DEPTH == HeightDepth::UINT8) {
        // pickColour8 reads green from byte 1 without looking at the pick, so both conditions must
        // hold before it is used.
        if (channels >= 3 && pick.at[1] == 1) {
            const int step = channels;
            switch (pick.rule) {
            case HeightPick::LUMA:
                return pickColour8<HeightPick::LUMA>(pixels, count, step, pick.at[0], pick.at[2], heights);
            case HeightPick::MEAN:
                return pickColour8<HeightPick::MEAN>(pixels, count, step, pick.at[0], pick.at[2], heights);
            // A pick of green alone also has 1 at index 1; it leaves the switch and takes the
            // general loop below.
            case HeightPick::ONE: break;
            }
        }
    }
    using Samples = HeightSamples<DEPTH>;
    using Stored = typename Samples::Stored;
    using Value = typename Samples::Value;
    const auto* samples = reinterpret_cast<const Stored*>(pixels);
    const size_t step = size_t(channels);
    // Indices count samples, not bytes: channel 2 of pixel 2 in three-channel data is sample 2 * 3
    // + 2 = 8, at any depth.
    pickWith(
        pick, count, [samples, step](size_t i, int c) { return Value(samples[i * step + size_t(c)]); },
        reinterpret_cast<Stored*>(heights));
}

}  // namespace

HeightPick heightPickOf(HeightSource source, PixelFormat format, ChannelOrder order)
{
    const int channels = format == FORMAT_RGB565 ? 3 : getChannels(format);
    // A 5-6-5 pick must use red 0, green 1, blue 2, because those are the numbers the unpacking in
    // pickHeights answers to.
    const RedBlueOffsets offsets(format == FORMAT_RGB565 ? RGB_ORDER : order);
    const bool grey = channels < 3;
    const int red = grey ? 0 : offsets.red, green = grey ? 0 : 1, blue = grey ? 0 : offsets.blue;
    // With a single channel this is index 0, the grey itself.
    const int alpha = channels - 1;  // the last of grey-alpha and RGBA alike
    switch (source) {
    case HeightSource::RED: return {HeightPick::ONE, {red, red, red}};
    case HeightSource::GREEN: return {HeightPick::ONE, {green, green, green}};
    case HeightSource::BLUE: return {HeightPick::ONE, {blue, blue, blue}};
    case HeightSource::ALPHA: return {HeightPick::ONE, {alpha, alpha, alpha}};
    case HeightSource::LUMA:
    case HeightSource::AVERAGE: break;
    }
    if (grey) return {HeightPick::ONE, {0, 0, 0}};
    return {source == HeightSource::LUMA ? HeightPick::LUMA : HeightPick::MEAN, {red, green, blue}};
}

PixelFormat heightFormatOfPixels(PixelFormat format)
{
    switch (format) {
    case FORMAT_I8:
    case FORMAT_RGB8:
    case FORMAT_RGBA8:
    case FORMAT_RGB565: return FORMAT_I8;
    case FORMAT_I16:
    case FORMAT_IA16:
    case FORMAT_RGB16:
    case FORMAT_RGBA16: return FORMAT_I16;
    case FORMAT_I32F:
    case FORMAT_IA32F:
    case FORMAT_RGB32F:
    case FORMAT_RGBA32F: return FORMAT_I32F;
    default: return FORMAT_NONE;
    }
}

void pickHeights(const uint8_t* pixels, PixelFormat format, size_t count, const HeightPick& pick, uint8_t* heights)
{
    // Taken before the depth switch: this format also gives 8-bit heights, but its channels are
    // bit fields that pickInterleaved could not index as samples.
    if (format == FORMAT_RGB565) {
        pickWith(
            pick, count,
            [pixels](size_t i, int c) {
                // The word is little-endian with red in the top five bits, green in the middle six
                // and blue in the low five: 0xf800 is red 31, green 0, blue 0.
                const unsigned word = unsigned(pixels[2 * i] | pixels[2 * i + 1] << 8);
                return unsigned(c == 0   ? expand5(int(word >> 11))
                                : c == 1 ? expand6(int(word >> 5) & 0x3f)
                                         : expand5(int(word & 0x1f)));
            },
            heights);
        return;
    }
    const int channels = getChannels(format);
    switch (heightDepthOf(heightFormatOfPixels(format))) {
    case HeightDepth::UINT8: pickInterleaved<HeightDepth::UINT8>(pixels, channels, count, pick, heights); break;
    case HeightDepth::UINT16: pickInterleaved<HeightDepth::UINT16>(pixels, channels, count, pick, heights); break;
    case HeightDepth::FLOAT32: pickInterleaved<HeightDepth::FLOAT32>(pixels, channels, count, pick, heights); break;
    case HeightDepth::NONE: break;
    }
}

bool pickBlockHeights(const Image& image, BlockKind kind, int levels, const HeightPick& pick, uint8_t* heights)
{
    // One buffer serves all levels. Widths never grow down the chain, so after level 0 the resize
    // only shrinks it and keeps its storage.
    std::vector<uint8_t> rgba;
    for (int level = 0; level < levels; ++level) {
        const int w = image.getWidth(level), h = image.getHeight(level);
        const size_t blockRowBytes = size_t(blocksAcross(w)) * size_t(blockBytes(kind));
        try {
            rgba.resize(size_t(w) * 4 * 4);
        } catch (const std::bad_alloc&) {
            // Heights of earlier levels may already be written by now, so on false the caller must
            // discard the whole output.
            return false;
        }
        // Null for a level the record does not hold, so `levels` must not exceed image.levelCount.
        const uint8_t* blocks = image.getPixels(level);
        for (int top = 0; top < h; top += 4, blocks += blockRowBytes) {
            // The last strip may be short: a height of 10 gives strips of 4, 4 and 2 rows, though
            // its blocks still fill a whole block row.
            const int rows = h - top < 4 ? h - top : 4;
            decodeBlockLevel(kind, blocks, blockRowBytes, w, rows, rgba.data(), rgba.size());
            const size_t pixels = size_t(w) * size_t(rows);
            pickHeights(rgba.data(), FORMAT_RGBA8, pixels, pick, heights);
            // Advances by real pixels, not block texels, so levels pack without gaps: a 10x10
            // level yields 100 heights from 9 blocks. This matches the count from
            // Image::getPixelCount.
            heights += pixels;
        }
    }
    return true;
}
