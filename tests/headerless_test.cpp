// Headerless height files (.r8, .r16, .raw, .r32) through the library: the
// samples of v give the bytes of the grey PNG of v (floats of v / 65535
// within a level), in either byte order and with sides given or taken from
// the file's size; sizes that fit no picture are refused with the reason,
// by the header check and the decode alike; other kinds ignore the layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "image/Image.h"
#include "image/formats/ImageBytes.h"
#include "image/formats/PictureSides.h"
#include "tests/HeadlessFiles.h"
#include "tests/PngBytes.h"
#include "tests/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Samples = std::vector<unsigned>;

Samples heights16(int w, int h) { return headlessHeights16(w, h); }

// Takes the high byte of each 16-bit height, so it has the same count and order as heights16:
// 0x1234 becomes 0x12.
Samples heights8(int w, int h)
{
    Samples v;
    for (unsigned wide : heights16(w, h)) v.push_back(wide >> 8);
    return v;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The parameter bytes is the width of one sample, 1 or 2 in these tests. With one-byte samples the
// order has nothing to swap, so .r8 files come out the same under either order.
Bytes integerFile(const Samples& v, int bytes, ByteOrder order) { return bytesOf(headlessFile(v, bytes, order)); }

// Hands the bit patterns of the floats to headlessFile as 32-bit integers, so that float files get
// their byte order from the same code as integer files.
Bytes floatFile(const std::vector<float>& v, ByteOrder order)
{
    std::vector<uint32_t> bits(v.size());
    // Copying the bytes keeps each float's exact bits; converting the values would turn 0.5f into
    // 0. The 4 is the size of one float and of one uint32_t, so both buffers have the same length.
    std::memcpy(bits.data(), v.data(), v.size() * 4);
    return bytesOf(headlessFile(bits, 4, order));
}

// Runs the whole conversion in memory and returns the bytes of the first output. A failure is
// recorded but does not stop the test. The caller then gets an empty vector, and two failed
// conversions would compare equal, but the test has already failed by then.
Bytes converted(const Bytes& file, const std::string& name, const EngineSettings& settings)
{
    std::vector<Output> outputs = outputsInMemory(settings);
    const ConversionResult done = convertBytes({file.data(), file.size(), name}, outputs, settings);
    EXPECT_TRUE(done) << name << ": " << done.fragment();
    return done ? outputs[0].bytes : Bytes();
}

// Keeps the true sides of the test picture apart from what the loader is told, because in the
// square cases the loader has to find the sides by itself.
struct Layout {
    const char* what;
    int w, h;
    std::optional<RawLayout> raw;  // what the caller says
};

// Sides of 0 stand for sides not given, which lets a caller state only the byte order. 7 x 5 is 35
// samples, no square, so it needs its sides. The single row has 9 samples, which would also fit 3
// x 3, so it shows that given sides win over the square guess.
const Layout LAYOUTS[] = {
    {"square, nothing said", 6, 6, std::nullopt},
    {"square, big-endian without sides", 6, 6, RawLayout{0, 0, ByteOrder::BIG}},
    {"sides given", 7, 5, RawLayout{7, 5, ByteOrder::LITTLE}},
    {"sides given, big-endian", 7, 5, RawLayout{7, 5, ByteOrder::BIG}},
    {"one row", 9, 1, RawLayout{9, 1, ByteOrder::BIG}},
};

// The order in which a test file has to be written to match its layout. Without a layout that is
// little-endian, the default the tests expect of the loader.
ByteOrder orderOf(const Layout& layout) { return layout.raw ? layout.raw->order : ByteOrder::LITTLE; }

TEST(HeaderlessFiles, IntegerSamplesGiveTheGreyPngsBytes)
{
    for (const Layout& layout : LAYOUTS)
        for (const char* name : {"map.r16", "map.raw", "map.r8"}) {
            SCOPED_TRACE(std::string(layout.what) + ", " + name);
            // Only .r8 holds one-byte samples here; .r16 and .raw both hold two-byte ones, and the
            // reference PNG gets the matching depth of 8 or 16 bits.
            const bool wide = std::string(name) != "map.r8";
            const Samples v = wide ? heights16(layout.w, layout.h) : heights8(layout.w, layout.h);
            EngineSettings settings;
            settings.normals.edges = CLAMP_EDGES;
            const Bytes png = converted(bytesOf(pngBytes(layout.w, layout.h, PNG_GREY, wide ? 16 : 8, v)), "map.png",
                                        settings);
            // Set only after the PNG has been converted, so the reference is made without any
            // layout while all other settings are shared.
            settings.raw = layout.raw;
            EXPECT_EQ(converted(integerFile(v, wide ? 2 : 1, orderOf(layout)), name, settings), png);
        }
}

// The normal map (X, Y, Z bytes) of a file's heights.
Bytes normalsOf(const Bytes& file, const std::string& name, const std::optional<RawLayout>& raw)
{
    // Decodes the file as grey heights without mipmaps and turns the image into normals in place.
    // A failed load or conversion gives an empty vector, so callers check for emptiness before
    // they trust an equal result.
    Image image;
    DecodeOptions options{RGB_ORDER, MIPS_NONE, GREY_HEIGHTS};
    options.raw = raw;
    const LoadResult loaded = loadImageBytes(image, name.c_str(), file.data(), file.size(), options);
    EXPECT_TRUE(loaded) << loaded.reason();
    if (!loaded || !image.toNormalMap(RGB_ORDER, DROP_HEIGHT)) return Bytes();
    // The size asked for is that of one level starting at level 0, which is the whole picture
    // here.
    return Bytes(image.pixels, image.pixels + image.getMipMappedSize(0, 1));
}

// Compares normals rather than heights, because a float file and a 16-bit PNG reach the normal map
// through different sample types and may round differently in the last step.
TEST(HeaderlessFiles, FloatSamplesOfTheSixteenBitOnesOver65535GiveTheirNormalsWithinALevel)
{
    for (const Layout& layout : LAYOUTS) {
        SCOPED_TRACE(layout.what);
        const Samples v = heights16(layout.w, layout.h);
        std::vector<float> floats;
        // The division is done in double and rounded to float once, so 65535 becomes exactly 1.0f
        // and 0 stays 0.
        for (unsigned s : v) floats.push_back(float(s / 65535.0));
        const Bytes png = normalsOf(bytesOf(pngBytes(layout.w, layout.h, PNG_GREY, 16, v)), "map.png", std::nullopt);
        const Bytes r32 = normalsOf(floatFile(floats, orderOf(layout)), "map.r32", layout.raw);
        // Both checks end the test on failure. Equal sizes keep the loop below inside r32, and the
        // emptiness check stops two failed loads from passing as a match.
        ASSERT_EQ(r32.size(), png.size());
        ASSERT_FALSE(png.empty());
        // Widening to int lets the difference go negative before abs, so 127 against 128 counts as
        // 1 and passes.
        for (size_t i = 0; i < png.size(); ++i) EXPECT_LE(std::abs(int(r32[i]) - int(png[i])), 1) << "byte " << i;
    }
}

struct Outcome {
    LoadFailure failure;
    std::string reason;
};

// Meant for files that must be refused: it also expects the image to be left without pixels. The
// failure and reason are returned by value, so they outlive the image and the load result.
Outcome decoded(const std::string& name, const Bytes& file, const std::optional<RawLayout>& raw,
                const PixelLimit& limit)
{
    Image image;
    DecodeOptions options{RGB_ORDER, MIPS_NONE, GREY_HEIGHTS, limit};
    options.raw = raw;
    const LoadResult loaded = loadImageBytes(image, name.c_str(), file.data(), file.size(), options);
    EXPECT_EQ(image.pixels, nullptr);
    return {loaded.failure(), loaded.reason()};
}

TEST(HeaderlessFiles, SizesThatFitNoPictureAreRefusedWithTheReason)
{
    const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
    // Several cases exceed 50 pixels and still expect another reason: 200 one-byte samples are
    // reported as not square, and 10 x 11 as not matching the size. The pixel limit is therefore
    // judged only once the sides are settled, as with 8 x 8.
    const PixelLimit SMALL{50, "the test"};
    // The suggested sides are factor pairs, wider side first and nearest to a square first, with
    // at most four shown. 24 samples have exactly four pairs and no dots follow; 200 have six, so
    // 100x2 and 200x1 give way to the dots. Given sides must match the size exactly: 220 bytes
    // wanted from 200 is refused, and so is 90 wanted from 100.
    const struct {
        const char* name;
        Bytes file;
        std::optional<RawLayout> raw;
        LoadFailure failure;
        std::string reason;
        bool headSettles;  // the header check refuses it too (the samples' values it never sees)
    } cases[] = {
        {"map.r8", Bytes(200), std::nullopt, LoadFailure::UNSUPPORTED,
         "a headerless height file of 200 bytes is not square; give its sides with --raw-size (e.g. 20x10, 25x8, "
         "40x5, 50x4, ...)",
         true},
        {"map.r16", Bytes(2 * 13), std::nullopt, LoadFailure::UNSUPPORTED,
         "a headerless height file of 26 bytes is not square; give its sides with --raw-size (e.g. 13x1)", true},
        {"map.r32", Bytes(4 * 24), RawLayout{0, 0, ByteOrder::BIG}, LoadFailure::UNSUPPORTED,
         "a headerless height file of 96 bytes is not square; give its sides with --raw-size (e.g. 6x4, 8x3, 12x2, "
         "24x1)",
         true},
        {"map.raw", Bytes(2 * 1000 * 1000 + 2 * 1000), std::nullopt, LoadFailure::UNSUPPORTED,
         "a headerless height file of 2,002,000 bytes is not square; give its sides with --raw-size (e.g. 1001x1000, "
         "1100x910, 1144x875, 1300x770, ...)",
         true},
        {"map.r16", Bytes(201), std::nullopt, LoadFailure::DAMAGED,
         "a headerless height file of 201 bytes is not a whole number of 2-byte samples", true},
        {"map.r32", Bytes(4 * 36 + 2), std::nullopt, LoadFailure::DAMAGED,
         "a headerless height file of 146 bytes is not a whole number of 4-byte samples", true},
        {"map.r16", Bytes(200), RawLayout{10, 11, ByteOrder::LITTLE}, LoadFailure::DAMAGED,
         "a headerless height file of 200 bytes does not hold 10 x 11 samples of 2 bytes (220 bytes)", true},
        {"map.r8", Bytes(100), RawLayout{10, 9, ByteOrder::BIG}, LoadFailure::DAMAGED,
         "a headerless height file of 100 bytes does not hold 10 x 9 samples of 1 byte (90 bytes)", true},
        {"map.r8", Bytes(), std::nullopt, LoadFailure::DAMAGED, "the file is empty", true},
        {"map.r16", Bytes(2 * 64), std::nullopt, LoadFailure::TOO_LARGE,
         "8 x 8 is 64 pixels; the test takes at most 50", true},
        {"map.r32", floatFile({0.5f, NOT_A_NUMBER, 0.25f, 0.0f}, ByteOrder::LITTLE), std::nullopt,
         LoadFailure::UNSUPPORTED, "has heights that are not finite numbers", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.file.size()) + " bytes");
        const Outcome outcome = decoded(c.name, c.file, c.raw, SMALL);
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_EQ(outcome.reason, c.reason);
        // Judged from the size alone: a head of a few bytes settles it.
        const FileHead head(c.file.data(), std::min<size_t>(c.file.size(), 4), c.file.size(), c.raw);
        const LoadResult checked = checkImageFileHead(c.name, head, SMALL);
        // An accepted check has an empty reason. The file with the NaN passes here, since its 16
        // bytes make a valid 2 x 2 picture and only decoding reads the values.
        EXPECT_EQ(checked.reason(), c.headSettles ? c.reason : "");
    }
}

TEST(HeaderlessFiles, TheHeaderCheckJudgesTheFilesSizeNotItsHead)
{
    // The same 64 bytes serve as the head for each claimed size. Judged by the head alone, a .r16
    // would have 32 samples and be called not square, instead of 8192 x 8192.
    const Bytes head(64);
    const PixelLimit limit{1000, "the test"};
    EXPECT_EQ(checkImageFileHead("map.r16", FileHead(head.data(), head.size(), 2 * 8192 * 8192), limit).reason(),
              "8192 x 8192 is 67,108,864 pixels; the test takes at most 1,000");
    // 40 x 25 is exactly 1,000 pixels, so this also shows that the limit itself is still allowed.
    EXPECT_TRUE(checkImageFileHead("map.r8", FileHead(head.data(), head.size(), 40 * 25,
                                                      RawLayout{40, 25, ByteOrder::LITTLE}),
                                   limit));
    EXPECT_EQ(checkImageFileHead("map.r8", FileHead(head.data(), head.size(), 40 * 25), limit).reason(),
              "a headerless height file of 1,000 bytes is not square; give its sides with --raw-size (e.g. 40x25, "
              "50x20, 100x10, 125x8, ...)");
}

// The layout given contradicts the PNG in both sides and byte order, so any use of it would change
// the normals or fail the load.
TEST(HeaderlessFiles, OtherKindsIgnoreTheLayout)
{
    const Samples v = heights16(7, 5);
    const Bytes png = bytesOf(pngBytes(7, 5, PNG_GREY, 16, v));
    const Bytes plain = normalsOf(png, "map.png", std::nullopt);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(normalsOf(png, "map.png", RawLayout{3, 3, ByteOrder::BIG}), plain);
}

TEST(HeaderlessFiles, SixteenBitSamplesReadAsEightBitsAreTheirHighBytes)
{
    const Samples v = heights16(7, 5);
    Image image;
    // Grey heights are not asked for here, which is what makes the 16-bit samples arrive as 8-bit
    // FORMAT_I8.
    DecodeOptions options{RGB_ORDER};
    options.raw = RawLayout{7, 5, ByteOrder::BIG};
    const Bytes file = integerFile(v, 2, ByteOrder::BIG);
    ASSERT_TRUE(loadImageBytes(image, "map.raw", file.data(), file.size(), options));
    ASSERT_EQ(image.format, FORMAT_I8);
    Bytes high;
    for (unsigned s : v) high.push_back(uint8_t(s >> 8));
    EXPECT_EQ(Bytes(image.pixels, image.pixels + v.size()), high);
}

// A batch reads a file's sides before it converts it: from the whole file's
// size, not its head, and with the sides given.
TEST(HeaderlessFiles, SidesComeFromTheFilesSizeAndTheLayout)
{
    const TempDir dir;
    const struct {
        const char* name;
        size_t bytes;
        std::optional<RawLayout> raw;
        int w, h;
    } cases[] = {
        {"square.r8", 512 * 512, std::nullopt, 512, 512},
        {"square.r32", 4 * 300 * 300, RawLayout{0, 0, ByteOrder::BIG}, 300, 300},
        {"wide.r16", 2 * 300 * 200, RawLayout{300, 200, ByteOrder::LITTLE}, 300, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        // The content does not matter for the sides; only the length does. 360,000 bytes of .r32
        // are 90,000 samples, hence 300 x 300.
        writeAll(path, std::string(c.bytes, '\x10'));
        PictureSides sides;
        const LoadResult read = readPictureSides(path.c_str(), sides, c.raw);
        ASSERT_TRUE(read) << read.reason();
        EXPECT_EQ(sides.width, c.w);
        EXPECT_EQ(sides.height, c.h);
    }
    // Reads wide.r16 again, which the loop above left in the directory, this time without its
    // layout. Its 60,000 samples lie between 244 and 245 squared, so the sides can't be guessed.
    // Removing that case from the table would break this check.
    PictureSides sides;
    EXPECT_EQ(readPictureSides(dir.file("wide.r16").c_str(), sides).reason(),
              "a headerless height file of 120,000 bytes is not square; give its sides with --raw-size (e.g. 250x240, "
              "300x200, 375x160, 400x150, ...)");
}

}  // namespace
