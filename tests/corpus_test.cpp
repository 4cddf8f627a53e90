// Every file of the public conformance corpus through loadImage (both channel
// orders, level 0 alone and with built levels) and every writer: nothing may
// crash or read outside a buffer; damaged files are refused; valid files of
// the kinds the readers take load with their header's size and, where the
// reader promises it, the pixels of the reference decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "image/FileKinds.h"
#include "image/Image.h"
#include "tests/CorpusExpectations.h"
#include "tests/CorpusIndex.h"
#include "tests/RgbaView.h"
#include "tests/TempDir.h"

namespace {

using Bytes = std::vector<unsigned char>;

bool writerTakes(const std::string& extension, PixelFormat format)
{
    const bool eightBit = format == FORMAT_I8 || format == FORMAT_RGB8 || format == FORMAT_RGBA8;
    if (extension == ".dds") return eightBit || format == FORMAT_RGB565 || isCompressed(format);
    if (extension == ".jpg") return format == FORMAT_I8 || format == FORMAT_RGB8;
    return eightBit;
}

// The formats a reader of each file kind may produce.
bool readerMakes(const std::string& kind, PixelFormat format)
{
    switch (format) {
    case FORMAT_I8: return kind == "tga" || kind == "jpeg" || kind == "png" || kind == "dds";
    case FORMAT_RGB8:
    case FORMAT_RGBA8: return true;
    case FORMAT_I16:
    case FORMAT_RGB565:
    case FORMAT_DXT1:
    case FORMAT_DXT3:
    case FORMAT_DXT5:
    case FORMAT_ATI2:
    case FORMAT_I32F:
    case FORMAT_RGB32F:
    case FORMAT_RGBA32F: return kind == "dds";
    default: return false;  // FORMAT_NONE among them: no record holds bytes its format cannot describe
    }
}

// Every byte of every level the record holds, so a buffer shorter than its
// levels shows under AddressSanitizer.
Bytes allLevels(const Image& image)
{
    const int size = image.getMipMappedSize(0, image.levelCount);
    return size > 0 ? Bytes(image.pixels, image.pixels + size) : Bytes();
}

Bytes levelZero(const Image& image)
{
    const int size = image.getMipMappedSize(0, 1);
    return size > 0 ? Bytes(image.pixels, image.pixels + size) : Bytes();
}

// Level 0 as R, G, B, A bytes (grey widened, alpha 255 where there is none)
// from a record loaded in RGB_ORDER.
class CorpusFiles : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (corpusRoot().empty()) GTEST_SKIP() << corpusMissing();
    }

    std::string pathOf(const std::string& relative) const { return corpusRoot() + "/" + relative; }

    void expectSoundRecord(const CorpusEntry& entry, const Image& image, MipMode mipMode)
    {
        ASSERT_NE(image.pixels, nullptr);
        EXPECT_TRUE(readerMakes(entry.format, image.format)) << "format " << image.format;
        ASSERT_GT(image.width, 0);
        ASSERT_GT(image.height, 0);
        allLevels(image);  // reads every byte the record claims
        if (mipMode == MIPS_NONE) {
            EXPECT_EQ(image.levelCount, 1);
            if (entry.width > 0) {
                EXPECT_EQ(image.width, entry.width);
                EXPECT_EQ(image.height, entry.height);
            }
            return;
        }
        const bool resized = image.format == FORMAT_I8 || image.format == FORMAT_RGB8 || image.format == FORMAT_RGBA8;
        if (entry.width > 0) {
            EXPECT_EQ(image.width, resized ? nearestPowerOfTwo(entry.width) : entry.width);
            EXPECT_EQ(image.height, resized ? nearestPowerOfTwo(entry.height) : entry.height);
        }
        if (isCompressed(image.format)) {  // a block file keeps the levels it brought
            EXPECT_TRUE(image.levelCount >= 1 && image.levelCount <= image.getMipLevelCount());
        } else {
            EXPECT_EQ(image.levelCount, image.getMipLevelCount());
        }
    }

    // Every writer that takes the format writes a file and leaves the record
    // as it was; the others refuse before creating one. With built levels
    // only the DDS writer, the one that writes them; the others write level 0
    // as they do after a plain load.
    void saveThroughWriters(const Image& image, ChannelOrder order, bool withLevels)
    {
        const Bytes before = allLevels(image);
        for (const ImageFileKind& kind : writableFileKinds()) {
            const std::string& extension = kind.extensions.front();
            if (withLevels && extension != ".dds") continue;
            const std::string out = scratch.file("out" + extension);
            const bool saved = image.saveImage(out.c_str(), order, 75);
            EXPECT_EQ(saved, writerTakes(extension, image.format)) << extension << " of format " << image.format;
            if (!saved) {
                EXPECT_FALSE(fileExists(out)) << extension;
            }
            std::remove(out.c_str());
        }
        EXPECT_TRUE(allLevels(image) == before) << "a writer changed the record";
    }

    // Lossless writers give back the same level 0.
    void expectRoundTrips(const Image& image)
    {
        const bool eightBit = image.format == FORMAT_I8 || image.format == FORMAT_RGB8 || image.format == FORMAT_RGBA8;
        const bool colour = image.format == FORMAT_RGB8 || image.format == FORMAT_RGBA8;
        const std::pair<const char*, bool> writers[] = {
            {".png", eightBit}, {".dds", writerTakes(".dds", image.format)}, {".tga", colour}, {".bmp", colour}};
        for (const auto& [extension, applies] : writers) {
            if (!applies) continue;
            const std::string out = scratch.file(std::string("round") + extension);
            ASSERT_TRUE(image.saveImage(out.c_str(), RGB_ORDER, 75)) << extension;
            Image back;
            ASSERT_TRUE(back.loadImage(out.c_str(), RGB_ORDER, MIPS_NONE)) << extension;
            EXPECT_EQ(back.format, image.format) << extension;
            EXPECT_TRUE(levelZero(back) == levelZero(image)) << extension << " changed the pixels";
            std::remove(out.c_str());
        }
    }

    // Same size and bytes in both channel orders, red and blue traded.
    void expectChannelOrdersAgree(const Image& rgb, const Image& bgr)
    {
        ASSERT_EQ(rgb.format, bgr.format);
        ASSERT_EQ(rgb.width, bgr.width);
        ASSERT_EQ(rgb.height, bgr.height);
        Bytes swapped = levelZero(bgr);
        const int pixelBytes = getBytesPerPixel(rgb.format);
        const bool colour = getChannels(rgb.format) >= 3 && !isCompressed(rgb.format) && rgb.format != FORMAT_RGB565;
        if (colour) {
            const size_t sample = size_t(getBytesPerChannel(rgb.format));
            for (size_t i = 0; i + 3 * sample <= swapped.size(); i += size_t(pixelBytes))
                std::swap_ranges(swapped.begin() + long(i), swapped.begin() + long(i + sample),
                                 swapped.begin() + long(i + 2 * sample));
        }
        EXPECT_TRUE(swapped == levelZero(rgb)) << "BGR_ORDER is not RGB_ORDER with red and blue traded";
    }

    void expectReferencePixels(const CorpusEntry& entry, const Image& image, const std::string& reference,
                               int& compared)
    {
        Image expected;
        ASSERT_TRUE(expected.loadImage(pathOf(reference).c_str(), RGB_ORDER, MIPS_NONE)) << reference;
        // A reference of another size than the header's is a stretched view
        // (non-square pixels), not a decode to compare with.
        if (expected.width != entry.width || expected.height != entry.height) return;
        ++compared;
        ASSERT_EQ(image.width, expected.width) << reference;
        ASSERT_EQ(image.height, expected.height) << reference;
        const Bytes ours = asRgba(image), theirs = asRgba(expected);
        const bool alpha = getChannels(image.format) == 4 && getChannels(expected.format) == 4;
        // A reference with a background chunk loads composited over it, so
        // only our opaque pixels keep their colours there.
        const bool composited =
            getChannels(image.format) == 4 && readAll(pathOf(reference)).find("bKGD") != std::string::npos;
        const int tolerance = referenceTolerance(entry);
        auto near = [tolerance](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < ours.size(); i += 4) {
            if (composited && ours[i + 3] != 255) continue;
            bool same =
                near(ours[i], theirs[i]) && near(ours[i + 1], theirs[i + 1]) && near(ours[i + 2], theirs[i + 2]);
            same = same && (!alpha || near(ours[i + 3], theirs[i + 3]));
            if (!same && differing++ == 0) first = i / 4;
        }
        auto pixel = [](const Bytes& rgba, size_t i) {
            return std::to_string(rgba[4 * i]) + "," + std::to_string(rgba[4 * i + 1]) + "," +
                   std::to_string(rgba[4 * i + 2]) + "," + std::to_string(rgba[4 * i + 3]);
        };
        EXPECT_EQ(differing, 0u) << "pixels unlike " << reference << ", first at x " << first % image.width << ", y "
                                 << first / image.width << ": " << pixel(ours, first) << " against "
                                 << pixel(theirs, first);
    }

    TempDir scratch;
};

// A refusal names its kind: unsupported for a valid file of a kind the reader
// does not take, damaged for a broken file of a kind it takes.
void expectRefusalSays(const Expectation& expected, const LoadResult& result)
{
    EXPECT_FALSE(result.reason().empty());
    const LoadFailure failure = result.failure();
    if (expected.refusal == Refusal::Unsupported) {
        EXPECT_TRUE(failure == LoadFailure::UNSUPPORTED || failure == LoadFailure::TOO_LARGE) << result.reason();
    } else if (expected.refusal == Refusal::Damaged) {
        EXPECT_TRUE(failure == LoadFailure::DAMAGED || failure == LoadFailure::TOO_LARGE) << result.reason();
    }
}

TEST_P(CorpusFiles, LoadSaveAndCompare)
{
    const std::string kind = GetParam();
    std::map<std::string, std::pair<int, int>> loadedAndRefused;  // by what the suite says
    int files = 0, comparedWithReference = 0, comparedWithTwin = 0;
    for (const CorpusEntry& entry : corpusEntries()) {
        if (entry.format != kind) continue;
        ++files;
        const Expectation expected = expectationFor(entry);
        SCOPED_TRACE(entry.path + " [" + entry.sourceSays + ": " + entry.description + "]");
        const std::string file = pathOf(entry.path);

        Image levelZeroLoads[2];  // BGR, RGB
        for (ChannelOrder order : {RGB_ORDER, BGR_ORDER}) {
            for (MipMode mipMode : {MIPS_NONE, MIPS_BUILT}) {
                SCOPED_TRACE(std::string(order == RGB_ORDER ? "RGB" : "BGR") + ", mipMode " +
                             std::to_string(int(mipMode)));
                Image second;
                Image& image = mipMode == MIPS_NONE ? levelZeroLoads[order == RGB_ORDER] : second;
                const LoadResult result = loadImageFile(image, file.c_str(), order, mipMode);
                const bool loaded = bool(result);
                if (expected.outcome != Outcome::Either) {
                    EXPECT_EQ(loaded, expected.outcome == Outcome::Loads) << expected.why << "; " << result.reason();
                }
                if (!loaded) {
                    expectRefusalSays(expected, result);
                    EXPECT_EQ(image.pixels, nullptr);
                    continue;
                }
                expectSoundRecord(entry, image, mipMode);
                saveThroughWriters(image, order, mipMode != MIPS_NONE);
            }
        }

        const Image& rgb = levelZeroLoads[1];
        ++(rgb.pixels ? loadedAndRefused[entry.sourceSays].first : loadedAndRefused[entry.sourceSays].second);
        if (!rgb.pixels || !levelZeroLoads[0].pixels) continue;
        expectChannelOrdersAgree(rgb, levelZeroLoads[0]);
        if (rgb.format == FORMAT_NONE) continue;
        expectRoundTrips(rgb);

        const std::string reference = referenceDecodeFor(entry);
        if (entry.sourceSays == "valid" && !reference.empty() && promisesReferencePixels(entry))
            expectReferencePixels(entry, rgb, reference, comparedWithReference);
        const std::string twin = pngSuiteTwin(entry);
        if (!twin.empty() && fileExists(pathOf(twin))) {
            Image other;
            ++comparedWithTwin;
            ASSERT_TRUE(other.loadImage(pathOf(twin).c_str(), RGB_ORDER, MIPS_NONE)) << twin;
            EXPECT_EQ(other.format, rgb.format) << twin;
            EXPECT_TRUE(levelZero(other) == levelZero(rgb)) << "pixels unlike " << twin;
        }
    }

    EXPECT_GT(files, 0) << "no " << kind << " files in the corpus index";
    std::printf("%s: %d files; %d compared with a reference decode, %d with a PngSuite twin\n", kind.c_str(), files,
                comparedWithReference, comparedWithTwin);
    for (const auto& [says, counts] : loadedAndRefused)
        std::printf("  %-12s %4d load, %4d refused\n", says.c_str(), counts.first, counts.second);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFiles, testing::Values("bmp", "dds", "jpeg", "pcx", "png", "tga"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
