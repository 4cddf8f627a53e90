// The OpenEXR reader: the fixtures' channels and sample types to heights,
// the refusals, each with its kind and words, and float and half files of
// v / 65535 against the 16-bit PNG of v through the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <Imath/half.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>

#include "image/Image.h"
#include "image/formats/ImageBytes.h"
#include "tests/HeightsAgainstPng.h"
#include "tests/TempDir.h"

namespace {

// The fixtures' pictures (tests/fixtures/make-exr-tiff-fixtures.sh), 7 x 3.
const int GREY[] = {0, 0, 0, 200, 201, 202, 203, 10, 20, 30, 40, 50, 60, 70, 255, 255, 255, 7, 8, 9, 128};
// Row by row like GREY, seven values to a row, so the pixel at x, y has index y * 7 + x.
const int ALPHA[] = {255, 255, 255, 0, 128, 64, 32, 1, 2, 3, 4, 5, 6, 7, 200, 200, 200, 100, 50, 25, 12};
// The green channel of the colour fixtures, used alone where a test asks for GREEN.
const int GREEN[] = {0, 0, 0, 128, 20, 100, 85, 0, 200, 250, 0, 64, 0, 77, 120, 120, 120, 255, 66, 15, 140};

std::string fixture(const std::string& name) { return std::string(BUMPWELD_FIXTURES) + "/exr/" + name; }

// Loads through the path a conversion to heights takes: one grey channel, no mip levels, and a
// pixel limit only when the caller gives one.
LoadResult loadHeights(Image& image, const std::string& file, HeightSource source, const PixelLimit& limit = {})
{
    DecodeOptions options(RGB_ORDER, MIPS_NONE, GREY_HEIGHTS);
    options.height = source;
    options.limit = limit;
    return loadImageFile(image, file.c_str(), options);
}

// Needs an image with one 32-bit float to a pixel and no gaps between rows. The bytes are copied
// because pixels is not a float pointer.
std::vector<float> floatsOf(const Image& image)
{
    std::vector<float> heights(size_t(image.width) * size_t(image.height));
    std::memcpy(heights.data(), image.pixels, heights.size() * 4);
    return heights;
}

TEST(ExrReader, EachFixtureGivesTheChannelAskedForAsFloatHeights)
{
    // The tolerance follows the sample type: 1e-7 for float and uint files, 1e-3 for halves. The
    // file with only Y and A must give its Y for LUMA and for RED alike.
    const struct {
        const char* file;
        HeightSource source;
        const int* expected;  // 8-bit values, as v / 255
        float within;         // halves hold 11 bits
    } cases[] = {
        {"rgb-half-zip.exr", HeightSource::GREEN, GREEN, 1e-3f},
        {"rgb-float-none.exr", HeightSource::GREEN, GREEN, 1e-7f},
        {"rgba-uint-rle.exr", HeightSource::GREEN, GREEN, 1e-7f},
        {"rgba-uint-rle.exr", HeightSource::ALPHA, ALPHA, 1e-7f},
        {"ya-float-piz-tiled.exr", HeightSource::LUMA, GREY, 1e-7f},
        {"ya-float-piz-tiled.exr", HeightSource::RED, GREY, 1e-7f},
        {"ya-float-piz-tiled.exr", HeightSource::ALPHA, ALPHA, 1e-7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + heightSourceName(c.source));
        Image image;
        ASSERT_TRUE(loadHeights(image, fixture(c.file), c.source));
        EXPECT_EQ(image.format, FORMAT_I32F);
        ASSERT_EQ(image.width, 7);
        ASSERT_EQ(image.height, 3);
        const std::vector<float> heights = floatsOf(image);
        // The fixtures store v / 255, so 128 is expected as about 0.50196. The index is printed so
        // that a failure points to its pixel.
        for (size_t i = 0; i < heights.size(); ++i) EXPECT_NEAR(heights[i], c.expected[i] / 255.0f, c.within) << i;
    }
}

// One file is loaded in both channel orders, and a pixel with different red and blue shows whether
// they were exchanged. The same file then goes through the luma path.
TEST(ExrReader, ColourTakesLumaAndComesInTheOrderAsked)
{
    Image rgb, bgr;
    ASSERT_TRUE(loadImageFile(rgb, fixture("rgb-float-none.exr").c_str(), RGB_ORDER));
    ASSERT_TRUE(loadImageFile(bgr, fixture("rgb-float-none.exr").c_str(), BGR_ORDER));
    ASSERT_EQ(rgb.format, FORMAT_RGB32F);
    float a[3], b[3];
    std::memcpy(a, rgb.pixels + 3 * 12, 12);  // pixel 3: 0, 128, 255
    std::memcpy(b, bgr.pixels + 3 * 12, 12);
    EXPECT_EQ(a[0], 0.0f);
    EXPECT_EQ(a[2], 1.0f);
    EXPECT_EQ(b[0], 1.0f);
    EXPECT_EQ(b[2], 0.0f);

    Image luma;
    ASSERT_TRUE(loadHeights(luma, fixture("rgb-float-none.exr"), HeightSource::LUMA));
    EXPECT_EQ(luma.format, FORMAT_I32F);
    EXPECT_NEAR(floatsOf(luma)[10], 0.0f, 1e-7f);  // black
    // GREEN[9] is 250 and the pixel's luma must come to the same value. The wider tolerance leaves
    // room for the rounding of a weighted sum.
    EXPECT_NEAR(floatsOf(luma)[9], 250 / 255.0f, 1e-6f);
}

// The fixture with bytes changed: the version's flags, a channel's name.
std::string changed(const std::string& name, const std::function<void(std::string&)>& change)
{
    // The change is made to a copy in memory, so the fixture on disk stays as it is for the other
    // tests.
    std::string bytes = readAll(fixture(name));
    change(bytes);
    return bytes;
}

TEST(ExrReader, RefusesWhatItDoesNotTakeSayingWhy)
{
    // The version field takes bytes 4 to 7, lowest byte first, so byte 5 holds bits 8 to 15: 0x10
    // there is the multi-part flag and 0x08 the deep one. The search for the channel name gives
    // its length as 2 to include the ending zero, so it matches a name ending in R and not just
    // any R in the header.
    const struct {
        const char* what;
        std::string bytes;
        HeightSource source;
        LoadFailure failure;
        std::string reason;
    } cases[] = {
        {"multi-part", changed("rgb-half-zip.exr", [](std::string& b) { b[5] |= 0x10; }), HeightSource::LUMA,
         LoadFailure::UNSUPPORTED, "multi-part OpenEXR files are not supported"},
        {"deep", changed("rgb-half-zip.exr", [](std::string& b) { b[5] |= 0x08; }), HeightSource::LUMA,
         LoadFailure::UNSUPPORTED, "deep OpenEXR files are not supported"},
        {"no colour", changed("rgb-half-zip.exr", [](std::string& b) { b[b.find(std::string("R\0", 2))] = 'Z'; }),
         HeightSource::LUMA, LoadFailure::UNSUPPORTED, "has no R, G and B or Y channels (it has B, G, Z)"},
        {"no alpha", readAll(fixture("rgb-half-zip.exr")), HeightSource::ALPHA, LoadFailure::MISSING_CHANNEL,
         "has no alpha channel"},
        {"no magic", changed("rgb-half-zip.exr", [](std::string& b) { b[0] = 'x'; }), HeightSource::LUMA,
         LoadFailure::DAMAGED, "not an OpenEXR file (no OpenEXR magic number)"},
        {"cut header", readAll(fixture("rgb-half-zip.exr")).substr(0, 40), HeightSource::LUMA, LoadFailure::DAMAGED,
         "the OpenEXR header is cut short"},
        {"cut pixels", readAll(fixture("rgb-half-zip.exr")).substr(0, 400), HeightSource::LUMA, LoadFailure::DAMAGED,
         "OpenEXR: the file ends too soon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DecodeOptions options(RGB_ORDER, MIPS_NONE, GREY_HEIGHTS);
        options.height = c.source;
        Image image;
        const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        // Every case goes in under a name ending in .exr, so even the bytes without a magic number
        // reach this reader and are refused in its own words.
        const LoadResult result = loadImageBytes(image, "cut.exr", data, c.bytes.size(), options);
        EXPECT_EQ(result.failure(), c.failure);
        EXPECT_EQ(result.reason(), c.reason);
        // A refused load must leave no pixels behind, even when it fails after the header was
        // accepted, as with the cut pixels.
        EXPECT_EQ(image.pixels, nullptr);
    }
}

TEST(ExrReader, TheDataWindowIsHeldToThePixelLimitBeforeTheLibraryReadsIt)
{
    // A window of 100000 x 100000 in a file of a few hundred bytes.
    std::string bytes = readAll(fixture("rgb-float-none.exr"));
    const size_t window = bytes.find("dataWindow");
    ASSERT_NE(window, std::string::npos);
    // Steps over the attribute's name and its type name, each with an ending zero, and the 4-byte
    // size, to the first of the box's four 32-bit integers.
    const size_t box = window + std::strlen("dataWindow") + 1 + std::strlen("box2i") + 1 + 4;
    // Integers 2 and 3 are the maximum x and y. The bounds are inclusive, so a window from 0 to
    // 99999 is 100000 wide.
    for (int corner = 2; corner < 4; ++corner) std::memcpy(&bytes[box + 4 * corner], "\x9f\x86\x01\x00", 4);  // 99999
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    Image image;
    const LoadResult limited = loadImageBytes(image, "big.exr", data, bytes.size(),
                                              DecodeOptions(RGB_ORDER, MIPS_NONE, GREY_HEIGHTS, {1000, "the test"}));
    EXPECT_EQ(limited.failure(), LoadFailure::TOO_LARGE);
    EXPECT_EQ(limited.reason(), "100000 x 100000 is 10,000,000,000 pixels; the test takes at most 1,000");
    // Without a limit the file must still be refused before pixels are allocated for the claimed
    // size: its few bytes cannot hold that many rows.
    const LoadResult unlimited = loadImageBytes(image, "big.exr", data, bytes.size(), RGB_ORDER);
    EXPECT_EQ(unlimited.failure(), LoadFailure::DAMAGED);
    EXPECT_EQ(unlimited.reason(), "the header claims more rows than the file can hold");
    // The head check gets the same bytes but a claimed file size of 2^30. The limit must be
    // reported from the header alone, in the same words as the full load.
    EXPECT_EQ(checkImageFileHead("big.exr", FileHead{data, bytes.size(), uint64_t(1) << 30}, {1000, "the test"}).reason(),
              limited.reason());
}

// Heights v / 65535 of sixteenBitHeights() as an OpenEXR file of one Y channel.
std::string savedExr(const TempDir& dir, Imf::PixelType type)
{
    // Both vectors are filled whatever the type, and the one that matches it is handed to the
    // library. The half goes through float first, so it is the float file's value rounded once
    // more.
    const std::vector<unsigned> heights = sixteenBitHeights();
    std::vector<float> floats;
    std::vector<half> halves;
    for (unsigned v : heights) {
        floats.push_back(float(v / 65535.0));
        halves.push_back(half(float(v / 65535.0)));
    }
    const std::string name = dir.file(type == Imf::HALF ? "half.exr" : "float.exr");
    Imf::Header header(HEIGHTS_W, HEIGHTS_H);
    header.channels().insert("Y", Imf::Channel(type));
    Imf::FrameBuffer frame;
    const size_t sample = type == Imf::HALF ? 2 : 4;
    char* base = type == Imf::HALF ? reinterpret_cast<char*>(halves.data()) : reinterpret_cast<char*>(floats.data());
    // The last two numbers are the byte steps from pixel to pixel and from row to row; rows are
    // packed, so a row is the sample size times the width.
    frame.insert("Y", Imf::Slice(type, base, sample, sample * HEIGHTS_W));
    Imf::OutputFile file(name.c_str(), header);
    // The frame buffer only points into the vectors and has to be set before writePixels. The file
    // object is local, so it is closed before the caller opens the path.
    file.setFrameBuffer(frame);
    file.writePixels(HEIGHTS_H);
    return name;
}

TEST(ExrReader, FloatAndHalfHeightsOfVOver65535GiveTheSixteenBitPngsNormalsWithinOne)
{
    const TempDir dir;
    const std::string png = savedSixteenBitPng(dir);
    for (const Imf::PixelType type : {Imf::FLOAT, Imf::HALF}) {
        SCOPED_TRACE(type == Imf::HALF ? "half" : "float");
        const std::string exr = savedExr(dir, type);
        // A half keeps about 11 significant bits, so its slopes can differ slightly from those of
        // the PNG; a difference of one step is allowed, for the float file too.
        EXPECT_LE(largestDifference(normalsOfHeights(exr), normalsOfHeights(png)), 1);
        EXPECT_EQ(normalMapBytes(exr).size(), normalMapBytes(png).size());
    }
}

}  // namespace
