#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "image/Image.h"
#include "image/formats/ImageBytes.h"
#include "tests/ReaderChecks.h"
#include "tests/TempDir.h"
#include "tests/WriterChecks.h"
#include "testsupport/ImageFromBytes.h"

namespace {

std::string jpegFixture(const std::string& name) { return fixture("jpeg/" + name); }

// The fixtures are 16x16 in four flat 8x8 blocks; the centre pixel of each.
constexpr int BLOCK_CENTRES[4][2] = {{4, 4}, {12, 4}, {4, 12}, {12, 12}};

Bytes pixelAt(const Image& image, int channels, int x, int y)
{
    const unsigned char* p = image.pixels + (size_t(y) * image.width + x) * channels;
    return Bytes(p, p + channels);
}

void expectNear(const Bytes& actual, const Bytes& expected, int tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "channel " << i;
}

// Offset of the start-of-scan marker, where the entropy-coded data begins.
size_t startOfScan(const std::string& file)
{
    for (size_t at = 2; at + 4 <= file.size();) {
        if (uint8_t(file[at]) != 0xff) return std::string::npos;
        if (uint8_t(file[at + 1]) == 0xda) return at;
        at += 2 + (size_t(uint8_t(file[at + 2])) << 8 | uint8_t(file[at + 3]));
    }
    return std::string::npos;
}

struct ReadCase {
    const char* file;
    PixelFormat format;
    int channels;
    Bytes blocks[4];  // as the library delivers them, blocks in reading order
};

TEST(JpegReader, ComponentCountGivesTheFormatAndUseRGBTheOrder)
{
    const ReadCase cases[] = {
        {"grey.jpg", FORMAT_I8, 1, {{40}, {200}, {120}, {250}}},
        {"colour.jpg", FORMAT_RGB8, 3, {{220, 30, 30}, {30, 200, 40}, {20, 40, 210}, {240, 220, 60}}},
        // Adobe CMYK as stored (inverted inks): red is C 255, M 35, Y 35, K 220.
        {"cmyk.jpg",
         FORMAT_RGBA8,
         4,
         {{255, 35, 35, 220}, {38, 255, 52, 200}, {24, 49, 255, 210}, {255, 234, 64, 240}}},
    };
    for (const ReadCase& c : cases) {
        for (ChannelOrder order : {RGB_ORDER, BGR_ORDER}) {
            SCOPED_TRACE(std::string(c.file) + (order == RGB_ORDER ? " RGB" : " BGR"));
            Image image;
            testing::internal::CaptureStderr();
            ASSERT_TRUE(image.loadJPEG(jpegFixture(c.file).c_str(), order, LEVEL_ZERO_ONLY));
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(image.format, c.format);
            EXPECT_EQ(image.width, 16);
            EXPECT_EQ(image.height, 16);
            EXPECT_EQ(image.levelCount, 0);
            for (int b = 0; b < 4; ++b) {
                Bytes expected = c.blocks[b];
                if (order == BGR_ORDER && c.channels >= 3) std::swap(expected[0], expected[2]);
                expectNear(pixelAt(image, c.channels, BLOCK_CENTRES[b][0], BLOCK_CENTRES[b][1]), expected, 3);
            }
        }
    }
}

TEST(JpegReader, WantLevelsLeavesZeroedRoomForTheChain)
{
    Image image;
    ASSERT_TRUE(image.loadJPEG(jpegFixture("colour.jpg").c_str(), RGB_ORDER, WITH_MIP_LEVELS));
    EXPECT_EQ(image.levelCount, 0);
    // 16x16 RGB: level 0 is 768 bytes, the chain 1023 bytes; the rest is zero.
    EXPECT_EQ(image.getMipMappedSize(0, ALL_LEVELS), 1023);
    for (int i = 768; i < 1023; ++i) ASSERT_EQ(image.pixels[i], 0) << i;

    ASSERT_TRUE(image.loadImage(jpegFixture("grey.jpg").c_str(), RGB_ORDER, MIPS_BUILT));
    EXPECT_EQ(image.levelCount, 5);
    EXPECT_NEAR(image.getPixels(4)[0], (40 + 200 + 120 + 250) / 4, 3);
}

// Writes a JPEG of two components, a count that names no pixel format.
void writeTwoComponentJpeg(const std::string& path, int width, int height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct codec;
    jpeg_error_mgr errors;
    codec.err = jpeg_std_error(&errors);
    jpeg_create_compress(&codec);
    jpeg_stdio_dest(&codec, file);
    codec.image_width = JDIMENSION(width);
    codec.image_height = JDIMENSION(height);
    codec.input_components = 2;
    codec.in_color_space = JCS_UNKNOWN;
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, 100, TRUE);
    jpeg_start_compress(&codec, TRUE);
    Bytes row(size_t(width) * 2);
    for (int x = 0; x < width; ++x) row[2 * x] = 60, row[2 * x + 1] = 180;
    for (int y = 0; y < height; ++y) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&codec, rows, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    std::fclose(file);
}

TEST(JpegReader, TwoComponentsLoadAsGreyWithAlphaInRgba)
{
    TempDir dir;
    const std::string path = dir.file("two.jpg");
    writeTwoComponentJpeg(path, 8, 8);
    for (Levels levels : {LEVEL_ZERO_ONLY, WITH_MIP_LEVELS}) {
        Image image;
        ASSERT_TRUE(image.loadJPEG(path.c_str(), BGR_ORDER, levels));
        EXPECT_EQ(image.format, FORMAT_RGBA8);
        const Bytes pixel = pixelAt(image, 4, 7, 7);
        expectNear(pixel, {60, 60, 60, 180}, 2);
        EXPECT_TRUE(pixel[0] == pixel[1] && pixel[1] == pixel[2]);  // grey, whatever the channel order
        if (levels == WITH_MIP_LEVELS) {
            // 64 + 16 + 4 + 1 pixels of four bytes; the levels past 0 are zero.
            for (int i = 256; i < 340; ++i) ASSERT_EQ(image.pixels[i], 0) << i;
        }
    }
}

TEST(JpegReader, ReachedByBothExtensionsInAnyCase)
{
    TempDir dir;
    for (const char* name : {"a.jpg", "b.JPEG", "c.Jpg", "d.jpeg"}) {
        const std::string path = dir.file(name);
        writeAll(path, readAll(jpegFixture("grey.jpg")));
        Image image;
        EXPECT_TRUE(image.loadImage(path.c_str(), RGB_ORDER, MIPS_NONE)) << name;
        EXPECT_EQ(image.format, FORMAT_I8) << name;
        EXPECT_EQ(image.levelCount, 1) << name;
    }
}

TEST(JpegReader, CutInsideTheImageDataLoadsWithOneWarning)
{
    const std::string good = readAll(jpegFixture("colour.jpg"));
    const size_t scan = startOfScan(good);
    ASSERT_NE(scan, std::string::npos);
    TempDir dir;
    const std::string path = dir.file("cut.jpg");
    writeAll(path, good.substr(0, scan + 14 + (good.size() - scan - 14) / 3));
    Image image;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(image.loadImage(path.c_str(), RGB_ORDER, MIPS_NONE));
    // The library's warning of the missing end, once.
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(printed.size() > 1 && printed.find('\n') == printed.size() - 1) << printed;
    EXPECT_EQ(image.format, FORMAT_RGB8);
    expectNear(pixelAt(image, 3, 4, 4), {220, 30, 30}, 3);  // the first block made it
}

TEST(JpegReader, FatalErrorsRefuseTheFileSayingWhy)
{
    const std::string good = readAll(jpegFixture("colour.jpg"));
    const size_t scan = startOfScan(good);
    ASSERT_NE(scan, std::string::npos);
    std::string forged = readAll(jpegFixture("grey.jpg"));  // sides 65000 x 65000 in 166 bytes
    const size_t frame = forged.find("\xff\xc0");
    ASSERT_NE(frame, std::string::npos);
    std::string twelveBit = forged;
    twelveBit[frame + 4] = 12;
    forged[frame + 5] = forged[frame + 7] = char(0xfd);
    forged[frame + 6] = forged[frame + 8] = char(0xe8);
    std::string forgedMillions = forged;  // 2048 x 2048: millions of empty blocks to decode
    forgedMillions[frame + 5] = forgedMillions[frame + 7] = char(0x08);
    forgedMillions[frame + 6] = forgedMillions[frame + 8] = char(0x00);
    // The same behind 64 KB of comments: only coded image data counts.
    std::string padded = forgedMillions.substr(0, 2);
    for (int i = 0; i < 2; ++i) padded += std::string("\xff\xfe\xff\xff", 4) + std::string(0xfffd, 'c');
    padded += forgedMillions.substr(2);

    // The library's fatal errors print its message; the reader's own size checks are silent.
    const LoadFailure damaged = LoadFailure::DAMAGED;
    const Printed silent = Printed::NOTHING, libjpegSays = Printed::REASON_LINE;
    expectRefusals(".jpg", {
                               {"a PNG file", toBytes(readAll(fixture("png/rgb.png"))), damaged, libjpegSays},
                               {"empty", {}, damaged, libjpegSays},
                               // The library first warns of the missing end, then fails on what it read.
                               {"cut inside the headers", toBytes(good.substr(0, scan - 20)), damaged, libjpegSays},
                               {"only the start marker", toBytes(good.substr(0, 2)), damaged, libjpegSays},
                               {"12-bit samples", toBytes(twelveBit), LoadFailure::UNSUPPORTED, libjpegSays},
                               {"sides of 65000 x 65000, more pixels than a record holds", toBytes(forged),
                                LoadFailure::TOO_LARGE, silent},
                               {"millions of pixels in a few hundred bytes", toBytes(forgedMillions), damaged, silent},
                               {"millions of pixels behind comments", toBytes(padded), damaged, silent},
                           });
    Image image;
    EXPECT_FALSE(image.loadJPEG("/nonexistent-dir/missing.jpg", RGB_ORDER, LEVEL_ZERO_ONLY));
}

TEST(JpegReader, LargeFlatPicturesOfRealEncodersLoad)
{
    // Flat pictures compress best: a few bits a block, above the one-bit floor.
    for (const PixelFormat format : {FORMAT_I8, FORMAT_RGB8}) {
        const int w = 2048, h = 1040, channels = getChannels(format);
        Image flat;
        imageFromBytes(flat, w, h, format, std::vector<unsigned char>(size_t(w) * h * channels, 0x80));
        TempDir dir;
        const std::string path = dir.file("flat.jpg");
        ASSERT_TRUE(flat.saveImage(path.c_str(), RGB_ORDER, 10));
        Image loaded;
        ASSERT_TRUE(loaded.loadImage(path.c_str(), RGB_ORDER, MIPS_NONE)) << readAll(path).size() << " bytes";
        EXPECT_EQ(loaded.width, w);
        EXPECT_EQ(loaded.height, h);
    }
}

TEST(JpegWriter, WritesGreyAndColourFromLevelZero)
{
    struct {
        PixelFormat format;
        int channels;
    } cases[] = {{FORMAT_I8, 1}, {FORMAT_RGB8, 3}};
    TempDir dir;
    for (const auto& c : cases) {
        for (ChannelOrder order : {RGB_ORDER, BGR_ORDER}) {
            SCOPED_TRACE(std::to_string(c.format) + (order == RGB_ORDER ? " RGB" : " BGR"));
            // 16x8, left half one colour and right half another; a chain behind it.
            const Bytes left = c.channels == 1 ? Bytes{50} : Bytes{200, 40, 60};
            const Bytes right = c.channels == 1 ? Bytes{210} : Bytes{30, 90, 220};
            Bytes level0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 16; ++x)
                    level0.insert(level0.end(), (x < 8 ? left : right).begin(), (x < 8 ? left : right).end());
            Image image;
            imageFromBytes(image, 16, 8, c.format, level0, WITH_MIP_LEVELS);
            const std::string path = dir.file("out.jpg");
            ASSERT_TRUE(image.saveImage(path.c_str(), order, 95));
            EXPECT_EQ(Bytes(image.pixels, image.pixels + level0.size()), level0);  // record untouched

            // Read back in the order it was saved with: the same colours.
            Image back;
            ASSERT_TRUE(back.loadImage(path.c_str(), order, MIPS_NONE));
            EXPECT_EQ(back.format, c.format);
            EXPECT_EQ(back.width, 16);
            EXPECT_EQ(back.height, 8);
            expectNear(pixelAt(back, c.channels, 3, 4), left, 4);
            expectNear(pixelAt(back, c.channels, 12, 4), right, 4);
        }
    }
}

TEST(JpegWriter, QualityIsClampedByTheLibraryWithoutBaselineForcing)
{
    Bytes level0(16 * 16 * 3);
    for (size_t i = 0; i < level0.size(); ++i) level0[i] = (unsigned char)(i * 37 + 11);
    Image image;
    imageFromBytes(image, 16, 16, FORMAT_RGB8, level0);
    TempDir dir;
    auto saved = [&](int quality) {
        const std::string path = dir.file("q" + std::to_string(quality) + ".jpg");
        EXPECT_TRUE(image.saveJPEG(path.c_str(), RGB_ORDER, quality));
        return readAll(path);
    };
    EXPECT_EQ(saved(0), saved(1));
    EXPECT_EQ(saved(-5), saved(1));
    EXPECT_EQ(saved(150), saved(100));
    EXPECT_NE(saved(50), saved(100));
    // At quality 1 the tables keep values above 255, so they are 16-bit.
    const std::string low = saved(1);
    const size_t tables = low.find("\xff\xdb");
    ASSERT_NE(tables, std::string::npos);
    EXPECT_EQ(uint8_t(low[tables + 4]) >> 4, 1);
}

TEST(JpegWriter, RefusesOtherFormatsBeforeCreatingAFile)
{
    TempDir dir;
    expectFormatsRefused(dir.file("refused.jpg"), {FORMAT_NONE, FORMAT_RGBA8, FORMAT_RGB565, FORMAT_I16, FORMAT_DXT5});
}

TEST(JpegWriter, LibraryErrorRemovesThePartialFile)
{
    TempDir dir;
    Image image;
    imageFromBytes(image, 65501, 1, FORMAT_I8, Bytes(65501, 7));
    const std::string path = dir.file("wide.jpg");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(image.saveJPEG(path.c_str(), RGB_ORDER, 75));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(!printed.empty() && printed.back() == '\n') << "the library's message is printed: " << printed;
    EXPECT_FALSE(fileExists(path));
    EXPECT_FALSE(image.saveJPEG("/nonexistent-dir/out.jpg", RGB_ORDER, 75));
}

}  // namespace

namespace {

// A width x height grey progressive JPEG, its six scans as libjpeg's
// simple progression writes them.
std::string progressiveGreyJpeg(int width = 16, int height = 16)
{
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_compress_struct codec;
    jpeg_error_mgr errors;
    codec.err = jpeg_std_error(&errors);
    jpeg_create_compress(&codec);
    jpeg_mem_dest(&codec, &bytes, &size);
    codec.image_width = JDIMENSION(width);
    codec.image_height = JDIMENSION(height);
    codec.input_components = 1;
    codec.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&codec);
    jpeg_simple_progression(&codec);
    jpeg_start_compress(&codec, TRUE);
    Bytes row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) row[size_t(x)] = (unsigned char)(x * 13 + y * 3);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&codec, rows, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    std::string file(reinterpret_cast<const char*>(bytes), size);
    std::free(bytes);
    return file;
}

// The file with its last scan repeated until it holds `scans` scans, as a
// hostile file repeats a few bytes to have every block decoded again.
std::string withScans(const std::string& file, int scans)
{
    int written = 0;
    size_t lastScan = std::string::npos;
    for (size_t at = file.find("\xff\xda"); at != std::string::npos; at = file.find("\xff\xda", at + 2)) {
        lastScan = at;
        ++written;
    }
    const size_t end = file.rfind("\xff\xd9");
    std::string repeated = file.substr(0, end);
    for (int i = written; i < scans; ++i) repeated += file.substr(lastScan, end - lastScan);
    return repeated + file.substr(end);
}

// Loads the grey `file` of `width` with its last scan repeated to `scans`
// scans: it loads where `reason` is empty, else is refused for it as
// `failure`, keeping no pixels.
void expectScansLoad(const std::string& file, int width, int scans, LoadFailure failure, const std::string& reason)
{
    SCOPED_TRACE(std::to_string(scans) + " scans");
    const std::string forged = withScans(file, scans);
    Image image;
    testing::internal::CaptureStderr();  // a repeated refinement scan is warned of
    const LoadResult result = loadImageBytes(image, "repeated.jpg", reinterpret_cast<const uint8_t*>(forged.data()),
                                             forged.size(), DecodeOptions(RGB_ORDER));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.reason(), reason);
    if (reason.empty()) {
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.format, FORMAT_I8);
    } else {
        EXPECT_EQ(result.failure(), failure);
        EXPECT_EQ(image.pixels, nullptr);
    }
}

struct ScanCase {
    int scans;
    const char* refusal;  // empty when the file loads
};

}  // namespace

TEST(JpegReader, MoreScansThanTheLimitRefuseTheFileAsHostile)
{
    const std::string file = progressiveGreyJpeg();
    const char* const hostile = "more than 1000 scans, refused as a likely hostile file";
    for (const ScanCase c : {ScanCase{6, ""}, ScanCase{1000, ""}, ScanCase{1001, hostile}, ScanCase{20000, hostile}})
        expectScansLoad(file, 16, c.scans, LoadFailure::UNSUPPORTED, c.refusal);
}

// Each scan of the file walks every block of the picture: past 64 walks a
// picture larger than 1024 x 1024 (whose blocks set the least budget) is
// refused, however few its scans.
TEST(JpegReader, ScansThatWalkThePictureTooOftenRefuseTheFileAsDamaged)
{
    const std::string file = progressiveGreyJpeg(1280, 1024);
    const char* const overworked = "the file's scans ask for more work than a picture of its size needs";
    for (const ScanCase c : {ScanCase{6, ""}, ScanCase{64, ""}, ScanCase{65, overworked}, ScanCase{200, overworked}})
        expectScansLoad(file, 1280, c.scans, LoadFailure::DAMAGED, c.refusal);
}
