// Heights from one channel, through loadImageBytes as the tool reads them:
// the channel each source picks at the file's depth, the refusal of a file
// without it, rows told as they arrive, and samples read as stored.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/Image.h"
#include "image/formats/ImageBytes.h"
#include "tests/DdsBytes.h"
#include "tests/FormatFixtures.h"
#include "tests/PngBytes.h"
#include "tests/TempDir.h"

namespace {

using Samples = std::vector<unsigned>;

// 3 x 2, every channel of every pixel its own value, so a red/blue swap, a
// wrong channel or a flipped row shows. Blue makes each mean round a
// different way: 70.33, 80.67, 90, 100.33, 110.67, 120.
const Samples RED = {10, 20, 30, 40, 50, 60}, GREEN = {70, 80, 90, 100, 110, 120},
              BLUE = {131, 142, 150, 161, 172, 180}, ALPHA = {200, 210, 220, 230, 240, 250};

// 16-bit channels whose low bytes differ from their high ones.
Samples wide(const Samples& eight, unsigned low)
{
    // Puts the 8-bit value in the high byte: 10 with low byte 0x01 becomes 0x0A01, or 2561. Each
    // channel gets its own low byte, so a decoder that drops, swaps or mixes up low bytes gives
    // other samples.
    Samples samples;
    for (unsigned v : eight) samples.push_back(v << 8 | low);
    return samples;
}
// These are built from the 8-bit lists when the program starts, in order of definition within the
// file. They must stay below those lists, or they would be made from vectors not yet filled.
const Samples RED16 = wide(RED, 0x01), GREEN16 = wide(GREEN, 0x23), BLUE16 = wide(BLUE, 0x45),
              ALPHA16 = wide(ALPHA, 0x67);

// The order of the pointers is the order of the channels in the file: red, green, blue, alpha
// gives 10, 70, 131, 200 for the first pixel. The first channel sets the pixel count, so the
// others must be at least as long.
Samples interleaved(const std::vector<const Samples*>& channels)
{
    Samples samples;
    for (size_t i = 0; i < channels[0]->size(); ++i)
        for (const Samples* channel : channels) samples.push_back((*channel)[i]);
    return samples;
}

// The expected result of averaging, rounded to nearest: 10, 70 and 131 sum to 211 and give 70,
// while 20, 80 and 142 sum to 242 and give 81. A third never lands on a half, so the rounding has
// no ties.
Samples meanOf(const Samples& a, const Samples& b, const Samples& c)
{
    Samples mean;
    for (size_t i = 0; i < a.size(); ++i) mean.push_back(unsigned(std::lround((a[i] + b[i] + c[i]) / 3.0)));
    return mean;
}

// Builds an uncompressed 32-bit DDS from samples already in blue, green, red, alpha order. An
// alphaMask of 0 also clears the alpha flag, which leaves the fourth byte in the file but declares
// no alpha channel.
std::string bgraDds(int width, int height, const Samples& pixelsBgra, uint32_t alphaMask)
{
    DdsHeader h;
    h.width = uint32_t(width), h.height = uint32_t(height), h.bitCount = 32;
    // The masks apply to each pixel read as a little-endian 32-bit word, so 0xff0000 for red means
    // the third byte in the file and 0xff for blue the first.
    h.masks[0] = 0xff0000, h.masks[1] = 0xff00, h.masks[2] = 0xff, h.masks[3] = alphaMask;
    h.pixelFlags = 0x40 | (alphaMask ? 0x1 : 0);  // RGB, alpha pixels
    std::string file = ddsHeader(h);
    for (unsigned v : pixelsBgra) file += char(v);
    return file;
}

// One 16-bit channel under a single mask, written low byte first as DDS stores it: 0x0A01 goes out
// as 01 0A.
std::string l16Dds(int width, int height, const Samples& samples)
{
    DdsHeader h;
    h.width = uint32_t(width), h.height = uint32_t(height), h.bitCount = 16;
    h.masks[0] = 0xffff;
    h.pixelFlags = 0x20000;  // luminance
    std::string file = ddsHeader(h);
    for (unsigned v : samples) file += {char(v & 0xff), char(v >> 8)};
    return file;
}

// One 4 x 4 BC1 block between red (0xF800) and blue (0x001F), texel i
// taking index i % 4. Red first: four colours; blue first: three, and
// index 3 transparent.
std::string bc1Dds(bool redFirst)
{
    DdsHeader h;
    h.fourCC = fourCCOf("DXT1");
    // Marks the format as given by the fourCC rather than by bit masks. The sides stay at the
    // header's defaults.
    h.pixelFlags = 0x4;
    const uint16_t red = 0xF800, blue = 0x001F;
    // BC1 has no mode flag: the decoder compares the two endpoints as 16-bit numbers. 0xF800 is
    // greater than 0x001F, so red first selects four colours, and blue first selects three colours
    // plus transparent.
    const uint16_t c0 = redFirst ? red : blue, c1 = redFirst ? blue : red;
    std::string file = ddsHeader(h);
    file += {char(c0 & 0xff), char(c0 >> 8), char(c1 & 0xff), char(c1 >> 8)};
    // 0xE4 is 11 10 01 00 in binary, and BC1 takes the leftmost texel from the lowest two bits, so
    // the row reads 0, 1, 2, 3 from left to right.
    file += std::string(4, char(0xE4));  // indices 0, 1, 2, 3 in every row
    return file;
}

// A row of four texels, repeated down a 4 x 4 block.
Samples rowsOf4(const Samples& row)
{
    Samples samples;
    for (int y = 0; y < 4; ++y) samples.insert(samples.end(), row.begin(), row.end());
    return samples;
}

// Reads the first level back as one number per pixel, so 16-bit and 8-bit results compare against
// the same kind of list. FORMAT_I16 is put together low byte first; any other format is taken as
// one byte per pixel, so it suits single-channel images only.
Samples bytesAsSamples(const Image& image)
{
    Samples samples;
    const size_t count = size_t(image.width) * size_t(image.height);
    for (size_t i = 0; i < count; ++i)
        samples.push_back(image.format == FORMAT_I16 ? unsigned(image.pixels[2 * i] | image.pixels[2 * i + 1] << 8)
                                                     : image.pixels[i]);
    return samples;
}

// The options shared by these tests: grey heights from the given channel and no mipmaps. The
// channel order is a parameter so that a test can show it has no effect on the heights.
DecodeOptions heightsFrom(HeightSource source, ChannelOrder order = RGB_ORDER)
{
    DecodeOptions options(order, MIPS_NONE, GREY_HEIGHTS);
    options.height = source;
    return options;
}

// Passes the string's bytes to the loader without copying them. The last argument is needed only
// by tests that listen to the rows; the others leave it null.
LoadResult load(Image& image, const std::string& name, const std::string& file, const DecodeOptions& options,
                DecodedRows* rows = nullptr)
{
    return loadImageBytes(image, name.c_str(), reinterpret_cast<const uint8_t*>(file.data()), file.size(), options,
                          rows);
}

// One row of the table: the file, the channel asked for, and the format and heights it must give.
// The heights run row by row from the top left, as bytesAsSamples returns them.
struct ChannelCase {
    const char* what;
    std::string name, file;
    HeightSource source;
    PixelFormat format;
    Samples heights;
};

TEST(HeightSource, EachSourcePicksItsChannelAtTheFileDepth)
{
    const std::string rgba8 = pngBytes(3, 2, PNG_RGBA, 8, interleaved({&RED, &GREEN, &BLUE, &ALPHA}));
    const std::string rgb8 = pngBytes(3, 2, PNG_RGB, 8, interleaved({&RED, &GREEN, &BLUE}));
    const std::string rgba16 = pngBytes(3, 2, PNG_RGBA, 16, interleaved({&RED16, &GREEN16, &BLUE16, &ALPHA16}));
    const std::string rgb16 = pngBytes(3, 2, PNG_RGB, 16, interleaved({&RED16, &GREEN16, &BLUE16}));
    // The grey channel here is GREEN16, so a case that expects GREEN16 from red or GREEN from the
    // average shows that a grey file answers for each colour with its grey.
    const std::string greyAlpha16 = pngBytes(3, 2, PNG_GREY_ALPHA, 16, interleaved({&GREEN16, &ALPHA16}));
    const std::string greyAlpha8 = pngBytes(3, 2, PNG_GREY_ALPHA, 8, interleaved({&GREEN, &ALPHA}));
    const std::string grey16 = pngBytes(3, 2, PNG_GREY, 16, BLUE16);
    const std::string bgra = bgraDds(3, 2, interleaved({&BLUE, &GREEN, &RED, &ALPHA}), 0xff000000);
    // Indices 0 and 1 are the endpoints, 2 and 3 the mixes at one and two thirds of the way. From
    // red to blue, red runs 255, 0, 170, 85 and blue is its mirror: 0, 255, 85, 170.
    const Samples bc1Red = rowsOf4({255, 0, 170, 85}), bc1Blue = rowsOf4({0, 255, 85, 170});

    const std::vector<ChannelCase> cases = {
        {"8-bit RGBA, red", "m.png", rgba8, HeightSource::RED, FORMAT_I8, RED},
        {"8-bit RGBA, green", "m.png", rgba8, HeightSource::GREEN, FORMAT_I8, GREEN},
        {"8-bit RGBA, blue", "m.png", rgba8, HeightSource::BLUE, FORMAT_I8, BLUE},
        {"8-bit RGBA, alpha", "m.png", rgba8, HeightSource::ALPHA, FORMAT_I8, ALPHA},
        {"8-bit RGBA, average", "m.png", rgba8, HeightSource::AVERAGE, FORMAT_I8, meanOf(RED, GREEN, BLUE)},
        {"8-bit RGB, blue", "m.png", rgb8, HeightSource::BLUE, FORMAT_I8, BLUE},
        {"16-bit RGBA, red", "m.png", rgba16, HeightSource::RED, FORMAT_I16, RED16},
        {"16-bit RGBA, blue", "m.png", rgba16, HeightSource::BLUE, FORMAT_I16, BLUE16},
        {"16-bit RGBA, alpha", "m.png", rgba16, HeightSource::ALPHA, FORMAT_I16, ALPHA16},
        {"16-bit RGBA, average", "m.png", rgba16, HeightSource::AVERAGE, FORMAT_I16, meanOf(RED16, GREEN16, BLUE16)},
        {"16-bit RGB, green", "m.png", rgb16, HeightSource::GREEN, FORMAT_I16, GREEN16},
        {"16-bit grey and alpha, alpha", "m.png", greyAlpha16, HeightSource::ALPHA, FORMAT_I16, ALPHA16},
        {"16-bit grey and alpha, red is the grey", "m.png", greyAlpha16, HeightSource::RED, FORMAT_I16, GREEN16},
        {"8-bit grey and alpha, alpha", "m.png", greyAlpha8, HeightSource::ALPHA, FORMAT_I8, ALPHA},
        {"8-bit grey and alpha, average is the grey", "m.png", greyAlpha8, HeightSource::AVERAGE, FORMAT_I8, GREEN},
        {"16-bit grey, blue is the grey", "m.png", grey16, HeightSource::BLUE, FORMAT_I16, BLUE16},
        {"palette with tRNS, alpha",
         "m.png",
         readAll(fixture("png/palette-trns.png")),
         HeightSource::ALPHA,
         FORMAT_I8,
         {255, 0, 255, 255, 255, 255}},
        {"BGRA DDS, red", "m.dds", bgra, HeightSource::RED, FORMAT_I8, RED},
        {"BGRA DDS, blue", "m.dds", bgra, HeightSource::BLUE, FORMAT_I8, BLUE},
        {"BGRA DDS, alpha", "m.dds", bgra, HeightSource::ALPHA, FORMAT_I8, ALPHA},
        {"L16 DDS, red", "m.dds", l16Dds(3, 2, RED16), HeightSource::RED, FORMAT_I16, RED16},
        {"BC1, red", "m.dds", bc1Dds(true), HeightSource::RED, FORMAT_I8, bc1Red},
        {"BC1, blue", "m.dds", bc1Dds(true), HeightSource::BLUE, FORMAT_I8, bc1Blue},
        {"BC1, one-bit alpha", "m.dds", bc1Dds(false), HeightSource::ALPHA, FORMAT_I8, rowsOf4({255, 255, 255, 0})},
    };
    for (const ChannelCase& c : cases) {
        // A height source names a channel of the file, not a position in the output. Asking for
        // red must therefore give the same heights in both orders; a decoder that swaps first and
        // picks afterwards would return blue in one of them.
        for (const ChannelOrder order : {RGB_ORDER, BGR_ORDER}) {
            SCOPED_TRACE(std::string(c.what) + (order == RGB_ORDER ? ", RGB order" : ", BGR order"));
            Image image;
            const LoadResult loaded = load(image, c.name, c.file, heightsFrom(c.source, order));
            ASSERT_TRUE(loaded) << loaded.reason();
            EXPECT_EQ(image.format, c.format);
            // The level count confirms that no mipmaps were added, so the pixels compared next are
            // the whole image.
            EXPECT_EQ(image.levelCount, 1);
            EXPECT_EQ(bytesAsSamples(image), c.heights);
        }
    }
}

// Interlaced rows arrive in passes, so the picture is taken apart whole:
// the same heights as its twin read row by row.
TEST(HeightSource, InterlacedFileGivesTheHeightsOfItsTwin)
{
    for (const HeightSource source : {HeightSource::RED, HeightSource::BLUE, HeightSource::AVERAGE}) {
        Image plain, interlaced;
        const std::string twin = readAll(fixture("png/rgb-9x9.png"));
        // A failed load has to end the test here, because bytesAsSamples reads the pixels without
        // checking that there are any.
        ASSERT_TRUE(load(plain, "a.png", twin, heightsFrom(source)));
        ASSERT_TRUE(load(interlaced, "a.png", readAll(fixture("png/rgb-9x9-interlaced.png")), heightsFrom(source)));
        EXPECT_EQ(interlaced.format, FORMAT_I8);
        EXPECT_EQ(bytesAsSamples(interlaced), bytesAsSamples(plain));
    }
    // Pixel (x, y) of the twins is (28x, 28y, 3xy + 7).
    Image blue;
    // Comparing the twins can't catch an error they share, so this checks one pixel against its
    // known value. Index 2 * 9 + 5 is column 5 of row 2, where blue is 3 * 5 * 2 + 7 = 37.
    ASSERT_TRUE(load(blue, "a.png", readAll(fixture("png/rgb-9x9.png")), heightsFrom(HeightSource::BLUE)));
    EXPECT_EQ(blue.pixels[2 * 9 + 5], 3 * 5 * 2 + 7);
}

TEST(HeightSource, FileWithoutTheChannelIsRefusedNamingIt)
{
    const std::string rgb8 = pngBytes(3, 2, PNG_RGB, 8, interleaved({&RED, &GREEN, &BLUE}));
    // A BC5 file holds two channels, red and green, which makes it the case of a file with colour
    // but no blue.
    std::string ati2 = ddsHeader([] {
        DdsHeader h;
        h.fourCC = fourCCOf("ATI2");
        h.pixelFlags = 0x4;
        return h;
    }());
    // One 4 x 4 BC5 block takes 16 bytes, two 8-byte halves with one channel each. Its values
    // don't matter, since the load is refused.
    ati2 += std::string(16, '\0');
    // The average needs all three colours, so for BC5 the reason names the missing blue rather
    // than the average. The X8R8G8B8 file does carry varied bytes in its fourth position, but
    // without a mask they must not be taken for alpha.
    const struct {
        const char* what;
        std::string name, file;
        HeightSource source;
        const char* reason;
    } cases[] = {
        {"RGB PNG", "m.png", rgb8, HeightSource::ALPHA, "has no alpha channel"},
        {"grey PNG", "m.png", pngBytes(3, 2, PNG_GREY, 8, RED), HeightSource::ALPHA, "has no alpha channel"},
        {"16-bit grey PNG", "m.png", pngBytes(3, 2, PNG_GREY, 16, RED16), HeightSource::ALPHA, "has no alpha channel"},
        {"palette PNG without tRNS", "m.png", readAll(fixture("png/palette.png")), HeightSource::ALPHA,
         "has no alpha channel"},
        {"X8R8G8B8 DDS", "m.dds", bgraDds(3, 2, interleaved({&BLUE, &GREEN, &RED, &ALPHA}), 0), HeightSource::ALPHA,
         "has no alpha channel"},
        {"BC5 DDS, blue", "m.dds", ati2, HeightSource::BLUE, "has no blue channel"},
        {"BC5 DDS, average", "m.dds", ati2, HeightSource::AVERAGE, "has no blue channel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        const LoadResult loaded = load(image, c.name, c.file, heightsFrom(c.source));
        // The refusal has a failure kind of its own, so a caller can tell a missing channel from a
        // damaged or unsupported file without reading the text.
        EXPECT_EQ(loaded.failure(), LoadFailure::MISSING_CHANNEL);
        EXPECT_EQ(loaded.reason(), c.reason);
        EXPECT_EQ(image.pixels, nullptr);
    }
}

// Whoever derives the normals as rows arrive sees heights, row by row.
class RowLog : public DecodedRows {
public:
    // The count is the total of rows ready so far, not the number added, so a picture of two rows
    // logs 1 and then 2. The format is logged with each call, to show what the listener would find
    // in the image at that moment.
    void ready(const Image& image, int rows) override
    {
        told.push_back(rows);
        formats.push_back(image.format);
    }
    void abandon() override { abandoned = true; }
    std::vector<int> told;
    std::vector<PixelFormat> formats;
    bool abandoned = false;
};

TEST(HeightSource, RowsAreToldAsHeightsAsTheyArrive)
{
    RowLog rows;
    Image image;
    const std::string rgba16 = pngBytes(3, 2, PNG_RGBA, 16, interleaved({&RED16, &GREEN16, &BLUE16, &ALPHA16}));
    ASSERT_TRUE(load(image, "m.png", rgba16, heightsFrom(HeightSource::ALPHA), &rows));
    EXPECT_EQ(rows.told, std::vector<int>({1, 2}));
    // Both calls must already see FORMAT_I16. If the channel were picked only after the last row,
    // the listener would have met four-channel pixels on the way.
    EXPECT_EQ(rows.formats, std::vector<PixelFormat>({FORMAT_I16, FORMAT_I16}));
    EXPECT_FALSE(rows.abandoned);

    // A new log, so that nothing from the successful load can count here. The missing channel has
    // to be noticed before any row is told, and the listener must still hear that the load was
    // given up.
    RowLog refused;
    EXPECT_FALSE(load(image, "m.png", pngBytes(3, 2, PNG_RGB, 8, interleaved({&RED, &GREEN, &BLUE})),
                      heightsFrom(HeightSource::ALPHA), &refused));
    EXPECT_TRUE(refused.told.empty());
    EXPECT_TRUE(refused.abandoned);
}

TEST(HeightSource, SamplesAsStoredSkipGammaAndBackground)
{
    // A grey file has one channel, so luma and red both stand for its samples and the loop can
    // expect RED from either source.
    const std::string linear = pngBytes(3, 2, PNG_GREY, 8, RED, {gammaChunk(1.0)});
    const std::string background = [] {
        std::string colour;
        // For an RGBA file bKGD holds three 16-bit samples, high byte first, so each channel is 00
        // 80, or 128. The braces build the text from a list of characters, which keeps the zero
        // byte; a string literal would end at it.
        for (int channel = 0; channel < 3; ++channel) colour += {'\0', char(0x80)};
        return pngBytes(3, 2, PNG_RGBA, 8, interleaved({&RED, &GREEN, &BLUE, &ALPHA}), {{"bKGD", colour}});
    }();
    const std::string plain = pngBytes(3, 2, PNG_RGBA, 8, interleaved({&RED, &GREEN, &BLUE, &ALPHA}));
    for (const HeightSource source : {HeightSource::LUMA, HeightSource::RED}) {
        SCOPED_TRACE(heightSourceName(source));
        // Differs from the default options in the samples setting alone, so any difference between
        // shown and stored comes from that setting.
        DecodeOptions asStored = heightsFrom(source);
        asStored.samples = SAMPLES_AS_STORED;
        Image shown, stored, reference;
        ASSERT_TRUE(load(shown, "m.png", linear, heightsFrom(source)));
        ASSERT_TRUE(load(stored, "m.png", linear, asStored));
        EXPECT_NE(bytesAsSamples(shown), RED);  // bent for a 2.2 screen
        EXPECT_EQ(bytesAsSamples(stored), RED);

        // The file with a background, read as stored, must match the same pixels without a bKGD
        // chunk. The reference uses the default options, as it has neither gamma nor background to
        // apply.
        ASSERT_TRUE(load(stored, "m.png", background, asStored));
        ASSERT_TRUE(load(reference, "m.png", plain, heightsFrom(source)));
        EXPECT_EQ(bytesAsSamples(stored), bytesAsSamples(reference));
    }
    // By default luma heights see the colour composited over the background.
    Image shown, reference;
    ASSERT_TRUE(load(shown, "m.png", background, heightsFrom(HeightSource::LUMA)));
    ASSERT_TRUE(load(reference, "m.png", plain, heightsFrom(HeightSource::LUMA)));
    // This shows that the background does change the heights by default; without it, the equality
    // in the loop would also hold if bKGD were ignored altogether.
    EXPECT_NE(bytesAsSamples(shown), bytesAsSamples(reference));
}

}  // namespace
