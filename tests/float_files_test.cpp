// Float DDS and KTX2 files as heights: every float format read, each
// channel picked as --height picks it, halves widened exactly; a float
// file of v / 65535 converts as the 16-bit grey PNG of v does; heights
// that are not finite refused; float formats still unread named.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "image/BlockDecoding.h"
#include "image/FloatPixels.h"
#include "image/Image.h"
#include "image/Luma.h"
#include "image/formats/ImageBytes.h"
#include "tests/FloatFileBytes.h"
#include "tests/PngBytes.h"

namespace {

// One row per float format a container can hold. The tests build a file from these fields and
// expect the loader to find the same layout from the file alone.
struct FloatFormat {
    const char* name;
    FloatContainer container;
    // The number is in the container's own list (D3DFORMAT, DXGI or Vulkan), so it means nothing
    // without the container beside it.
    uint32_t code;
    // Two bytes per sample are halves, four are ordinary floats; the samples of a pixel lie side
    // by side.
    int channels, sampleBytes;
};

// Rows with one channel also drive the test of values that are not finite. Three channels appear
// only under DX10, since the KTX2 formats of three channels are expected to be refused further
// down.
const FloatFormat FORMATS[] = {
    {"R16F", FloatContainer::DDS_LEGACY, 111, 1, 2},
    {"G16R16F", FloatContainer::DDS_LEGACY, 112, 2, 2},
    {"A16B16G16R16F", FloatContainer::DDS_LEGACY, 113, 4, 2},
    {"R32F", FloatContainer::DDS_LEGACY, 114, 1, 4},
    {"G32R32F", FloatContainer::DDS_LEGACY, 115, 2, 4},
    {"A32B32G32R32F", FloatContainer::DDS_LEGACY, 116, 4, 4},
    {"DXGI R16_FLOAT", FloatContainer::DDS_DX10, 54, 1, 2},
    {"DXGI R16G16_FLOAT", FloatContainer::DDS_DX10, 34, 2, 2},
    {"DXGI R16G16B16A16_FLOAT", FloatContainer::DDS_DX10, 10, 4, 2},
    {"DXGI R32_FLOAT", FloatContainer::DDS_DX10, 41, 1, 4},
    {"DXGI R32G32_FLOAT", FloatContainer::DDS_DX10, 16, 2, 4},
    {"DXGI R32G32B32_FLOAT", FloatContainer::DDS_DX10, 6, 3, 4},
    {"DXGI R32G32B32A32_FLOAT", FloatContainer::DDS_DX10, 2, 4, 4},
    {"VK R16_SFLOAT", FloatContainer::KTX2, 76, 1, 2},
    {"VK R16G16_SFLOAT", FloatContainer::KTX2, 83, 2, 2},
    {"VK R16G16B16A16_SFLOAT", FloatContainer::KTX2, 97, 4, 2},
    {"VK R32_SFLOAT", FloatContainer::KTX2, 100, 1, 4},
    {"VK R32G32_SFLOAT", FloatContainer::KTX2, 103, 2, 4},
    {"VK R32G32B32A32_SFLOAT", FloatContainer::KTX2, 109, 4, 4},
};

// Both DDS containers share one extension, so the name alone does not tell a legacy header from a
// DX10 one.
const char* nameFor(FloatContainer container) { return container == FloatContainer::KTX2 ? "f.ktx2" : "f.dds"; }

LoadResult loadBytes(Image& image, const char* name, const std::string& file, const DecodeOptions& options)
{
    return loadImageBytes(image, name, reinterpret_cast<const uint8_t*>(file.data()), file.size(), options);
}

// Only for images in FORMAT_I32F, so callers check the format first: it takes 4 bytes for each
// pixel, with no padding between rows. The bytes are copied because reading them through a cast
// pointer could break alignment and aliasing rules.
std::vector<float> floatsOf(const Image& image)
{
    std::vector<float> samples(size_t(image.width) * size_t(image.height));
    std::memcpy(samples.data(), image.pixels, samples.size() * 4);
    return samples;
}

// Channel c of pixel i: every channel and pixel differs, halves hold each exactly.
float sampleOf(size_t i, int c) { return float(int(i) * 7 + c * 3 + 1) / 64 - (c == 1 ? 1.0f : 0.0f); }

// Each format is loaded with every height source under both channel orders and both mip modes, 20
// loads in all. The expected value uses neither order nor mips, so a height that changes with
// either fails.
TEST(FloatFiles, EveryFloatFormatGivesTheHeightsOfTheChannelPicked)
{
    const int w = 5, h = 3;  // not square: a row flip or an X-Y swap shows
    const size_t count = size_t(w) * size_t(h);
    for (const FloatFormat& format : FORMATS) {
        std::vector<float> samples;
        // Samples go in pixel by pixel with their channels together. Pixel 0 of a two-channel
        // format gets 1/64 and 4/64 - 1 = -0.9375, so negative heights are covered too.
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < format.channels; ++c) samples.push_back(sampleOf(i, c));
        const std::string file =
            floatFileBytes(format.container, format.code, uint32_t(format.sampleBytes), w, h, samples);
        // The channel each source reads (-1: refused as missing), and luma of red, green and blue.
        const int grey = format.channels == 1;
        // Channel 4 is no channel but a mark for luma. A single channel answers for red, green,
        // blue and luma, though not for alpha. For G16R16F the rows become 0, 1, -1, -1 and 4:
        // blue and alpha are refused, but luma still works.
        const struct {
            HeightSource source;
            int channel;
        } picks[] = {
            {HeightSource::RED, 0},
            {HeightSource::GREEN, grey ? 0 : 1},
            {HeightSource::BLUE, grey ? 0 : format.channels >= 3 ? 2 : -1},
            {HeightSource::ALPHA, format.channels == 4 ? 3 : -1},
            {HeightSource::LUMA, grey ? 0 : 4},
        };
        for (const auto& pick : picks)
            for (const ChannelOrder order : {RGB_ORDER, BGR_ORDER})
                for (const MipMode mips : {MIPS_NONE, MIPS_ROOM}) {
                    SCOPED_TRACE(testing::Message() << format.name << ", height " << int(pick.source) << ", order "
                                                    << int(order) << ", mips " << int(mips));
                    DecodeOptions options{order, mips, GREY_HEIGHTS};
                    options.height = pick.source;
                    Image image;
                    const LoadResult loaded = loadBytes(image, nameFor(format.container), file, options);
                    // A refused load gives no heights to compare; what matters is that the failure
                    // is told apart from an unsupported format.
                    if (pick.channel < 0) {
                        EXPECT_EQ(loaded.failure(), LoadFailure::MISSING_CHANNEL) << loaded.reason();
                        continue;
                    }
                    ASSERT_TRUE(loaded) << loaded.reason();
                    // Luma alone may come back in another format, and its values are then not
                    // compared here; with any other source this is a failure.
                    if (image.format != FORMAT_I32F) {  // luma of levels held whole comes later, as for 8-bit colour
                        ASSERT_EQ(pick.source, HeightSource::LUMA);
                        continue;
                    }
                    ASSERT_EQ(image.width, w);
                    ASSERT_EQ(image.height, h);
                    // With MIPS_ROOM as well, the full-size level must come first in the buffer,
                    // as only the first width times height floats are read.
                    const std::vector<float> heights = floatsOf(image);
                    for (size_t i = 0; i < count; ++i) {
                        // With two channels, luma takes the missing blue as zero instead of
                        // refusing. Files of one channel never use this value, because their luma
                        // pick is channel 0.
                        const float blue = format.channels >= 3 ? sampleOf(i, 2) : 0.0f;
                        const float expected = pick.channel < 4
                                                   ? sampleOf(i, pick.channel)
                                                   : lumaOf(sampleOf(i, 0), sampleOf(i, 1), blue);
                        // Exact equality is fair: the samples are multiples of 1/64 that halves
                        // hold without rounding, and the expected luma comes from lumaOf itself.
                        ASSERT_EQ(heights[i], expected) << "pixel " << i;
                    }
                }
    }
}

// Files written by floatFileBytes could share a misreading of the format with the loader; files
// from other tools guard against that.
TEST(FloatFiles, FixturesOfAnotherWriterHoldTheValuesTheyWereMadeOf)
{
    // tests/fixtures/dds-kinds/make-float-fixtures.py and make-ktx2-fixtures.sh
    // (ktx-parse) wrote them of sampleOf; one is stored bottom up.
    const struct {
        const char* file;
        int width, height, channels;
    } fixtures[] = {
        {"dds-kinds/r16f.dds", 7, 5, 1},
        {"dds-kinds/r32f.dds", 7, 5, 1},
        {"dds-kinds/dx10-r16g16-float.dds", 7, 5, 2},
        {"dds-kinds/dx10-r32g32b32-float.dds", 7, 5, 3},
        {"ktx2/r16-sfloat.ktx2", 7, 3, 1},
        {"ktx2/r32-sfloat-bottom-up.ktx2", 7, 3, 1},
        {"ktx2/rg16-sfloat.ktx2", 7, 3, 2},
        {"ktx2/rgba32-sfloat.ktx2", 7, 3, 4},
    };
    // Indexed by channel number, so the order must stay red, green, blue, alpha to match the c
    // given to sampleOf.
    const HeightSource sources[] = {HeightSource::RED, HeightSource::GREEN, HeightSource::BLUE, HeightSource::ALPHA};
    for (const auto& fixture : fixtures)
        for (int c = 0; c < fixture.channels; ++c) {
            SCOPED_TRACE(testing::Message() << fixture.file << ", channel " << c);
            DecodeOptions options{RGB_ORDER, MIPS_NONE, GREY_HEIGHTS};
            options.height = sources[c];
            Image image;
            const LoadResult loaded =
                loadImageFile(image, (std::string(BUMPWELD_FIXTURES) + "/" + fixture.file).c_str(), options);
            ASSERT_TRUE(loaded) << loaded.reason();
            ASSERT_EQ(image.format, FORMAT_I32F);
            ASSERT_EQ(image.width, fixture.width);
            ASSERT_EQ(image.height, fixture.height);
            const std::vector<float> heights = floatsOf(image);
            // Pixels are expected from the top row down for every file. In the 7 by 3 file stored
            // bottom up, the first stored row holds pixels 14 to 20, so without a flip the first
            // height would be 99/64 instead of 1/64.
            for (size_t i = 0; i < heights.size(); ++i) ASSERT_EQ(heights[i], sampleOf(i, c)) << "pixel " << i;
        }
}

TEST(FloatFiles, HalvesWidenExactly)
{
    const float INF = std::numeric_limits<float>::infinity();
    // The cases sit at the edges of the half format: both zeros, the largest finite value, the
    // smallest normal one (0x0400), the smallest and largest subnormals, and the infinities. For
    // 0x3555 the exponent bits are 13 and the fraction 341, so the value is (1 + 341/1024) / 4 =
    // 0.333251953125.
    const struct {
        uint16_t half;
        float value;
    } cases[] = {
        {0x0000, 0.0f},         {0x8000, -0.0f},        {0x3c00, 1.0f},    {0xc000, -2.0f},
        {0x3555, 0.333251953125f}, {0x7bff, 65504.0f},  {0x0400, 1.0f / 16384},
        {0x0001, 1.0f / 16777216}, {0x03ff, 1023.0f / 16777216}, {0x83ff, -1023.0f / 16777216},
        {0x7c00, INF},          {0xfc00, -INF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.half);
        const float widened = floatOfHalf(c.half);
        EXPECT_EQ(widened, c.value);
        // Zero and minus zero compare equal, so the check above would accept a lost sign; only the
        // sign bit shows it.
        EXPECT_EQ(std::signbit(widened), std::signbit(c.value));
    }
    // NaN equals nothing, itself included, so it cannot go in the table. Any fraction bit beside
    // the full exponent makes a NaN: the highest one here and the lowest in the next line, where
    // 0x7c00 without any is infinity.
    EXPECT_TRUE(std::isnan(floatOfHalf(0x7e00)));
    EXPECT_TRUE(std::isnan(floatOfHalf(0x7c01)));
}

// The normal map's level 0 of an engine conversion, as RGBA texels.
std::vector<uint8_t> convertedTexels(const std::string& name, const std::string& file, int w, int h)
{
    EngineSettings settings;
    std::vector<Output> outputs = outputsInMemory(settings);
    const ConversionResult done =
        convertBytes({reinterpret_cast<const uint8_t*>(file.data()), file.size(), name}, outputs, settings);
    EXPECT_TRUE(done) << done.fragment();
    // ASSERT macros need a function that returns void, so a failed conversion is noted above and
    // an empty result returned; callers must check the size before comparing texels.
    if (!done) return {};
    const DdsView view = parseDds(outputs[0].bytes.data(), outputs[0].bytes.size());
    EXPECT_TRUE(view.readable());
    // Sized for the image, not for its blocks: 9 by 7 texels are stored as 3 by 2 blocks that
    // cover 12 by 8, and the decoder is given the true size to leave out the rest.
    std::vector<uint8_t> texels(size_t(w) * size_t(h) * 4);
    decodeBlockLevel(BlockKind::BC5_UNSIGNED, outputs[0].bytes.data() + view.levels[0].offset, view.levels[0].size, w,
                     h, texels.data(), texels.size());
    return texels;
}

TEST(FloatFiles, FloatHeightsOfTheSixteenBitValuesOver65535ConvertAsTheSixteenBitPng)
{
    const int w = 9, h = 7;
    std::vector<unsigned> wide;
    std::vector<float> floats;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The largest possible value is 32000 + 18000 + 2999 = 52999, which fits 16 bits. The
            // remainder term makes the surface uneven, so the slopes differ from texel to texel
            // instead of being those of a flat plane.
            const unsigned v = unsigned(x * 4000 + y * 3000 + (x * y * 577) % 3000);
            wide.push_back(v);
            // Divided as double and rounded to float once, which keeps the height as near to v /
            // 65535 as a float can be.
            floats.push_back(float(v / 65535.0));
        }
    const std::vector<uint8_t> png = convertedTexels("h.png", pngBytes(w, h, 0, 16, wide), w, h);
    ASSERT_FALSE(png.empty());
    for (const FloatContainer container : {FloatContainer::DDS_LEGACY, FloatContainer::KTX2}) {
        SCOPED_TRACE(nameFor(container));
        const uint32_t code = container == FloatContainer::KTX2 ? 100 : 114;  // R32_SFLOAT, R32F
        const std::vector<uint8_t> fromFloats =
            convertedTexels(nameFor(container), floatFileBytes(container, code, 4, w, h, floats), w, h);
        // This also catches a failed conversion, whose empty result would otherwise pass the loop
        // or be read past its end.
        ASSERT_EQ(fromFloats.size(), png.size());
        // One step in 255 is allowed, since a rounded float height can tip a stored value to its
        // neighbour. The message splits the index: byte 13 is texel 3, channel 1.
        for (size_t i = 0; i < png.size(); ++i)
            ASSERT_LE(std::abs(int(fromFloats[i]) - int(png[i])), 1) << "texel " << i / 4 << ", channel " << i % 4;
    }
}

TEST(FloatFiles, HeightsThatAreNotFiniteAreRefused)
{
    const float NAN_VALUE = std::numeric_limits<float>::quiet_NaN(), INF = std::numeric_limits<float>::infinity();
    for (const FloatFormat& format : FORMATS) {
        // One channel is enough here, and it lets the four samples below stand for the four pixels
        // of a 2 by 2 image.
        if (format.channels != 1) continue;
        for (const float bad : {NAN_VALUE, INF, -INF}) {
            SCOPED_TRACE(testing::Message() << format.name << " " << bad);
            // The bad value is the third pixel, between finite ones, so a check of only the first
            // or last height would miss it.
            const std::string file =
                floatFileBytes(format.container, format.code, uint32_t(format.sampleBytes), 2, 2, {0, 0.5f, bad, 1});
            Image image;
            const LoadResult loaded = loadBytes(image, nameFor(format.container), file, {RGB_ORDER, MIPS_NONE, GREY_HEIGHTS});
            EXPECT_EQ(loaded.failure(), LoadFailure::UNSUPPORTED);
            EXPECT_EQ(loaded.reason(), "has heights that are not finite numbers");
            // The same bytes go through the whole engine, which must fail too and pass the
            // loader's reason on; the text is searched for, as the engine may put words around it.
            std::vector<Output> outputs = outputsInMemory(EngineSettings());
            const ConversionResult done = convertBytes(
                {reinterpret_cast<const uint8_t*>(file.data()), file.size(), nameFor(format.container)}, outputs,
                EngineSettings());
            EXPECT_FALSE(done);
            EXPECT_NE(done.fragment().find("has heights that are not finite numbers"), std::string::npos)
                << done.fragment();
        }
    }
}

// The reason is compared whole, so these messages are part of what the loader promises, and
// rewording one means changing it here.
TEST(FloatFiles, FloatFormatsStillUnreadAreRefusedByName)
{
    // Support differs by container: three 32-bit floats are read from DX10 files (format 6) but
    // refused in KTX2 (format 106). A format that becomes readable moves from this table to
    // FORMATS.
    const struct {
        FloatContainer container;
        uint32_t code;
        const char* reason;
    } cases[] = {
        {FloatContainer::DDS_DX10, 26, "DXGI format 26 (DX10 header) is not supported"},  // R11G11B10_FLOAT
        {FloatContainer::DDS_DX10, 95, "BC6H blocks (DX10 header) are not supported"},
        {FloatContainer::KTX2, 106, "KTX2 files of Vulkan format 106 are not supported"},  // R32G32B32_SFLOAT
        {FloatContainer::KTX2, 90, "KTX2 files of Vulkan format 90 are not supported"},    // R16G16B16_SFLOAT
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        Image image;
        // No samples are given, so the refusal has to come from the format number; a complaint
        // about missing pixel data would not match the reason.
        const LoadResult loaded = loadBytes(image, nameFor(c.container), floatFileBytes(c.container, c.code, 4, 2, 2, {}),
                                            {RGB_ORDER, MIPS_NONE, GREY_HEIGHTS});
        EXPECT_EQ(loaded.failure(), LoadFailure::UNSUPPORTED);
        EXPECT_EQ(loaded.reason(), c.reason);
    }
}

}  // namespace
