// Slopes in world units: a plane tilted by a known angle, in metres, as
// float heights and as a 16-bit PNG with --height-range, decodes to
// normals at that angle; the world-unit settings that mean the rule
// without them give its bytes at every depth; unusable numbers are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "image/Image.h"
#include "normals/NormalMap.h"
#include "tests/ParsedOptions.h"
#include "tests/PngBytes.h"
#include "testsupport/ImageFromBytes.h"
#include "testsupport/ThreeDcLevel.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double TEXEL_METRES = 2.0;
constexpr double RANGE_METRES = 200.0;  // what the 16-bit file's 0..65535 spans
constexpr int SIDE = 32;
// One step of the 8-bit encoding at the steepest angle tested, in degrees.
constexpr double ONE_STEP_DEGREES = 0.55;
// Clamped edges see half the slope; their blocks are left out.
constexpr int BORDER = 4;

double radians(double degrees) { return degrees * PI / 180; }
double degrees(double radians) { return radians * 180 / PI; }

// A plane rising `angle` degrees toward the last column (or the last row
// for `alongY`), in metres over texels of TEXEL_METRES.
std::vector<double> tiltedPlane(double angle, bool alongY)
{
    std::vector<double> heights(size_t(SIDE) * SIDE);
    const double risePerTexel = TEXEL_METRES * std::tan(radians(angle));
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) heights[size_t(y) * SIDE + x] = (alongY ? y : x) * risePerTexel;
    return heights;
}

std::vector<float> asFloats(const std::vector<double>& metres)
{
    return std::vector<float>(metres.begin(), metres.end());
}

std::string asSixteenBitPng(const std::vector<double>& metres)
{
    std::vector<unsigned> samples;
    for (const double h : metres) samples.push_back(unsigned(std::lround(h / RANGE_METRES * 65535)));
    return pngBytes(SIDE, SIDE, PNG_GREY, 16, samples);
}

// Level 0 of a default (ATI2, legacy header) output, decoded exactly.
ThreeDcLevel levelZeroOf(const std::vector<Output>& outputs)
{
    EXPECT_EQ(outputs.size(), 1u);
    const std::vector<uint8_t>& file = outputs.at(0).bytes;
    EXPECT_GT(file.size(), 128u + size_t(SIDE / 4) * (SIDE / 4) * 16);
    return decodeThreeDcLevel(file.data() + 128, SIDE, SIDE);
}

// A decoded byte as the component it was floored from: the middle of its step.
double componentOf(double decoded) { return (decoded + 0.5) / 127.5 - 1; }

// Every texel away from the border leans `along` degrees in the direction
// the plane rises (negative: away from higher ground) and none across it.
void expectLean(const ThreeDcLevel& level, double angle, bool alongY)
{
    double worst = 0;
    for (int y = BORDER; y < SIDE - BORDER; ++y)
        for (int x = BORDER; x < SIDE - BORDER; ++x) {
            const size_t at = size_t(y) * SIDE + x;
            const double along = componentOf(alongY ? level.y[at] : level.x[at]);
            const double across = componentOf(alongY ? level.x[at] : level.y[at]);
            worst =
                std::max({worst, std::fabs(degrees(std::asin(along)) + angle), std::fabs(degrees(std::asin(across)))});
        }
    EXPECT_LE(worst, ONE_STEP_DEGREES);
}

EngineSettings worldSettings(std::vector<std::string> extra = {})
{
    std::vector<std::string> words = {"--clamp", "--texel-size", std::to_string(TEXEL_METRES)};
    words.insert(words.end(), extra.begin(), extra.end());
    const Parsed parsed = parse(words);
    EXPECT_TRUE(parsed.ok) << parsed.error;
    return parsed.options.conversion;
}

TEST(WorldUnits, APlaneInMetresDecodesToItsAngleFromFloatsAndSixteenBits)
{
    for (const bool alongY : {false, true})
        for (const double angle : {10.0, 30.0, 60.0}) {
            SCOPED_TRACE(testing::Message() << angle << " degrees along " << (alongY ? "Y" : "X"));
            const std::vector<double> plane = tiltedPlane(angle, alongY);

            const EngineSettings floats = worldSettings();
            const std::vector<float> samples = asFloats(plane);
            std::vector<Output> fromFloats = outputsInMemory(floats);
            ASSERT_TRUE(convertPixels({samples.data(), SIDE, SIDE, SIDE * 4, HeightLayout::GREY_FLOAT32, "plane"},
                                      fromFloats, floats));
            expectLean(levelZeroOf(fromFloats), angle, alongY);

            const EngineSettings wide = worldSettings({"--height-range", std::to_string(RANGE_METRES)});
            const std::string png = asSixteenBitPng(plane);
            std::vector<Output> fromPng = outputsInMemory(wide);
            ASSERT_TRUE(
                convertBytes({reinterpret_cast<const uint8_t*>(png.data()), png.size(), "plane.png"}, fromPng, wide));
            expectLean(levelZeroOf(fromPng), angle, alongY);
        }
}

TEST(WorldUnits, TheStrengthScalesTheTrueSlope)
{
    // tan 60 is three times tan 30.
    const EngineSettings settings = worldSettings({"--strength", "3"});
    const std::vector<float> samples = asFloats(tiltedPlane(30, false));
    std::vector<Output> outputs = outputsInMemory(settings);
    ASSERT_TRUE(convertPixels({samples.data(), SIDE, SIDE, SIDE * 4, HeightLayout::GREY_FLOAT32}, outputs, settings));
    expectLean(levelZeroOf(outputs), 60, false);
}

using Bytes = std::vector<unsigned char>;

// Random heights filling a depth's range, in its stored bytes.
Bytes randomSamples(PixelFormat format, size_t count)
{
    uint32_t seed = 12345;
    Bytes bytes;
    for (size_t i = 0; i < count; ++i) {
        const unsigned v = ((seed = seed * 1664525u + 1013904223u) >> 8) & 0xffff;
        if (format == FORMAT_I8) bytes.push_back(uint8_t(v));
        if (format == FORMAT_I16) bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)});
        if (format == FORMAT_I32F) {
            const float f = float(v / 65535.0);
            bytes.resize(bytes.size() + 4);
            std::memcpy(bytes.data() + bytes.size() - 4, &f, 4);
        }
    }
    return bytes;
}

Bytes normalsOf(PixelFormat format, const Bytes& samples, const NormalMapSettings& settings, bool& made)
{
    const int w = 19, h = 13;
    Image image;
    imageFromBytes(image, w, h, format, samples, WITH_MIP_LEVELS);
    made = image.toNormalMap(RGB_ORDER, DROP_HEIGHT, settings);
    return made ? Bytes(image.pixels, image.pixels + image.getMipMappedSize(0, image.levelCount)) : Bytes();
}

TEST(WorldUnits, SettingsThatMeanTheRuleWithoutThemGiveItsBytesAtEveryDepth)
{
    // 32 steps a texel is 45 degrees: 255 units over texels of 32 for an
    // integer file, texels of 32 / 255 for floats (1.0 a unit).
    const struct {
        PixelFormat format;
        double texelSize, heightRange;
    } cases[] = {
        {FORMAT_I8, 32, 255},           {FORMAT_I16, 32, 255}, {FORMAT_I32F, 32.0 / 255, 1},
        {FORMAT_I32F, 32.0 / 255, 1e6}, {FORMAT_I8, 64, 510},  {FORMAT_I16, 1.0 / 255, 1.0 / 32},
    };
    for (const auto& c : cases)
        for (const NormalMapSettings plain :
             {NormalMapSettings{}, NormalMapSettings{CLAMP_EDGES, GREEN_UP, -2.5, SlopeFilter::SCHARR, X_LEFT}}) {
            SCOPED_TRACE(testing::Message() << "format " << c.format << " texel " << c.texelSize << " range "
                                            << c.heightRange << " strength " << plain.strength);
            const Bytes samples = randomSamples(c.format, 19 * 13 * 2);
            NormalMapSettings world = plain;
            world.texelSize = c.texelSize;
            world.heightRange = c.heightRange;
            bool madePlain = false, madeWorld = false;
            const Bytes expected = normalsOf(c.format, samples, plain, madePlain);
            const Bytes got = normalsOf(c.format, samples, world, madeWorld);
            ASSERT_TRUE(madePlain && madeWorld);
            ASSERT_EQ(got.size(), expected.size());
            int most = 0;
            for (size_t i = 0; i < got.size(); ++i) most = std::max(most, std::abs(int(got[i]) - int(expected[i])));
            // The integer rule's whole k against the scaled rule's fraction.
            EXPECT_LE(most, 1);
        }
}

TEST(WorldUnits, NumbersThatAreNoLengthAreRefused)
{
    const double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
    const double INF = std::numeric_limits<double>::infinity();
    const struct {
        double texelSize, heightRange;
        bool usable;
    } cases[] = {
        {0, 1, true},   {0, -5, true},   {2, 100, true},        {1e-300, 1e300, true},
        {-2, 1, false}, {INF, 1, false}, {NAN_VALUE, 1, false}, {2, 0, false},
        {2, -1, false}, {2, INF, false}, {2, NAN_VALUE, false},
    };
    const Bytes samples = randomSamples(FORMAT_I16, 19 * 13 * 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "texel " << c.texelSize << " range " << c.heightRange);
        NormalMapSettings settings;
        settings.texelSize = c.texelSize;
        settings.heightRange = c.heightRange;
        EXPECT_EQ(slopeSettingsUsable(settings), c.usable);
        bool made = false;
        const Bytes normals = normalsOf(FORMAT_I16, samples, settings, made);
        EXPECT_EQ(made, c.usable);
        // The steepest product still gives bytes, flat ground included.
        if (made) {
            EXPECT_FALSE(normals.empty());
        }

        EngineSettings engine;
        engine.normals = settings;
        std::vector<Output> outputs = outputsInMemory(engine);
        const ConversionResult done =
            convertPixels({samples.data(), 19, 13, 19 * 2, HeightLayout::GREY16, "terrain"}, outputs, engine);
        EXPECT_EQ(bool(done), c.usable);
        if (!c.usable) {
            EXPECT_EQ(done.fragment(), "terrain: the strength, texel size or height range is not a usable number");
        }
    }
}

}  // namespace
