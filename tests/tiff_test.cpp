// The TIFF reader: the fixtures' layouts and sample types to heights, the
// refusals, each with its kind and words, libtiff's messages kept off
// standard error, and 16-bit and float files against the 16-bit PNG of the
// same heights through the engine.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <tiffio.h>

#include "image/Image.h"
#include "image/formats/ImageBytes.h"
#include "image/formats/LibraryMessages.h"
#include "tests/HeightsAgainstPng.h"
#include "tests/TempDir.h"

namespace {

// The fixtures' pictures (tests/fixtures/make-exr-tiff-fixtures.sh), 7 x 3.
const int GREY[] = {0, 0, 0, 200, 201, 202, 203, 10, 20, 30, 40, 50, 60, 70, 255, 255, 255, 7, 8, 9, 128};
// Laid out like GREY, row by row, so pixel (x, y) is entry y * 7 + x. Entry 9 is column 2 of row
// 1, with alpha 3 here and 250 in GREEN.
const int ALPHA[] = {255, 255, 255, 0, 128, 64, 32, 1, 2, 3, 4, 5, 6, 7, 200, 200, 200, 100, 50, 25, 12};
const int GREEN[] = {0, 0, 0, 128, 20, 100, 85, 0, 200, 250, 0, 64, 0, 77, 120, 120, 120, 255, 66, 15, 140};

std::string fixture(const std::string& name) { return std::string(BUMPWELD_FIXTURES) + "/tiff/" + name; }

LoadResult loadHeights(Image& image, const std::string& file, HeightSource source)
{
    // GREY_HEIGHTS asks for one value a pixel, and the source says which channel, or the luma,
    // that value is taken from.
    DecodeOptions options(RGB_ORDER, MIPS_NONE, GREY_HEIGHTS);
    options.height = source;
    return loadImageFile(image, file.c_str(), options);
}

// The heights as 8-bit values (16-bit ones over 257, floats times 255).
std::vector<double> eightBitValues(const Image& image)
{
    // A format outside the three below adds nothing, so it shows up as a list that is too short
    // rather than as wrong numbers.
    std::vector<double> values;
    for (int i = 0; i < image.width * image.height; ++i) {
        if (image.format == FORMAT_I8) values.push_back(image.pixels[i]);
        // The low byte comes first. 257 is 65535 / 255, so an 8-bit 200 widened to 51400 (bytes C8
        // C8) comes back as exactly 200.
        if (image.format == FORMAT_I16) values.push_back((image.pixels[2 * i] | image.pixels[2 * i + 1] << 8) / 257.0);
        if (image.format == FORMAT_I32F) {
            float v;
            // The pixels are a plain byte buffer, so the float is copied out instead of being read
            // through a cast pointer, which would break the aliasing rules.
            std::memcpy(&v, image.pixels + 4 * i, 4);
            values.push_back(v * 255.0);
        }
    }
    return values;
}

// Files with different storage are held against the same three tables. greya-half.tif is read once
// for red and once for alpha, so a reader that ignored the source would fail one of the two.
TEST(TiffReader, EachFixtureGivesTheChannelAskedForAtItsDepth)
{
    const struct {
        const char* file;
        HeightSource source;
        PixelFormat format;
        const int* expected;
    } cases[] = {
        {"grey8-lzw.tif", HeightSource::LUMA, FORMAT_I8, GREY},
        {"grey8-from-white.tif", HeightSource::LUMA, FORMAT_I8, GREY},
        {"grey16-deflate-tiled.tiff", HeightSource::LUMA, FORMAT_I16, GREY},
        {"rgba8-separate-packbits.tif", HeightSource::GREEN, FORMAT_I8, GREEN},
        {"rgba8-separate-packbits.tif", HeightSource::ALPHA, FORMAT_I8, ALPHA},
        {"rgb16-tiled.tif", HeightSource::GREEN, FORMAT_I16, GREEN},
        {"grey-float32-predictor.tif", HeightSource::LUMA, FORMAT_I32F, GREY},
        {"greya-half.tif", HeightSource::RED, FORMAT_I32F, GREY},
        {"greya-half.tif", HeightSource::ALPHA, FORMAT_I32F, ALPHA},
        {"rgb-uint32-lzw.tif", HeightSource::GREEN, FORMAT_I32F, GREEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + heightSourceName(c.source));
        Image image;
        const LoadResult loaded = loadHeights(image, fixture(c.file), c.source);
        // A failed load ends the whole test here, before the checks below look at a picture that
        // was never made.
        ASSERT_TRUE(loaded) << loaded.reason();
        EXPECT_EQ(image.format, c.format);
        ASSERT_EQ(image.width, 7);
        ASSERT_EQ(image.height, 3);
        const std::vector<double> values = eightBitValues(image);
        ASSERT_EQ(values.size(), 21u);
        // Neighbouring table values such as 200 and 201 differ by 1, so 0.15 leaves room for the
        // rounding of float samples but not for a wrong level.
        for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], c.expected[i], 0.15) << i;
    }
}

TEST(TiffReader, SixteenBitColourGivesSixteenBitLumaAndComesInTheOrderAsked)
{
    Image luma;
    ASSERT_TRUE(loadHeights(luma, fixture("rgb16-tiled.tif"), HeightSource::LUMA));
    EXPECT_EQ(luma.format, FORMAT_I16);
    // Two bytes a pixel put pixel 9 at bytes 18 and 19, low byte first. 8-bit 250 widened to 16
    // bits is 250 * 257 = 64250.
    EXPECT_EQ(luma.pixels[18] | luma.pixels[19] << 8, 250 * 257);  // pixel 9, grey 250

    Image rgb, bgr;
    ASSERT_TRUE(loadImageFile(rgb, fixture("rgba8-separate-packbits.tif").c_str(), RGB_ORDER));
    ASSERT_TRUE(loadImageFile(bgr, fixture("rgba8-separate-packbits.tif").c_str(), BGR_ORDER));
    ASSERT_EQ(rgb.format, FORMAT_RGB8);  // alpha is for taking channels apart
    // Three bytes a pixel put pixel 3 at bytes 9 to 11. Green 128 stays in the middle in both
    // orders, and only red 0 and blue 255 change places.
    EXPECT_EQ(std::vector<int>(rgb.pixels + 9, rgb.pixels + 12), std::vector<int>({0, 128, 255}));
    EXPECT_EQ(std::vector<int>(bgr.pixels + 9, bgr.pixels + 12), std::vector<int>({255, 128, 0}));
}

// A 7 x 3 file of `bits`-bit samples written by libtiff, with `tags` set.
std::string writtenTiff(const TempDir& dir, int bits, const std::function<void(TIFF*)>& tags)
{
    // Calls with the same folder write over the same name. That works because the bytes are
    // returned before the next call starts.
    const std::string name = dir.file("written.tif");
    TIFF* tiff = TIFFOpen(name.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 7);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 3);
    // The caller's tags come after the defaults, so they can replace them, and before the strip
    // size is asked for, because that size depends on them.
    tags(tiff);
    // The strip holds the whole picture: 3 rows of 7 samples are 21 bytes at 8 bits and 42 at 16,
    // while at 1 bit a row is padded to a byte, giving 3.
    std::vector<uint8_t> strip(size_t(TIFFStripSize(tiff)), 7);
    TIFFWriteEncodedStrip(tiff, 0, strip.data(), tmsize_t(strip.size()));
    // Closing writes the directory and flushes the file, so the bytes can be read back only after
    // it.
    TIFFClose(tiff);
    return readAll(name);
}

TEST(TiffReader, RefusesWhatItDoesNotTakeSayingWhy)
{
    const TempDir dir;
    // The last two cases are cut from this good file. "PK" takes the place of its two byte-order
    // bytes, and the first 20 bytes keep the 8-byte header whole while the directory it points to
    // is gone.
    const std::string grey8 = readAll(fixture("grey8-lzw.tif"));
    const struct {
        const char* what;
        std::string bytes;
        LoadFailure failure;
        std::string reason;
    } cases[] = {
        {"palette", writtenTiff(dir, 8, [](TIFF* t) {
             // libtiff wants 2^bits entries for each of the three colours, which is 256 at 8 bits.
             // One map of zeros serves for all three.
             std::vector<uint16_t> map(256);
             TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
             TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
         }), LoadFailure::UNSUPPORTED, "TIFF files of palette colour are not supported"},
        {"signed", writtenTiff(dir, 16, [](TIFF* t) { TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT); }),
         LoadFailure::UNSUPPORTED, "TIFF files of 16-bit signed integer samples are not supported"},
        {"one bit", writtenTiff(dir, 1, [](TIFF*) {}), LoadFailure::UNSUPPORTED,
         "TIFF files of 1-bit unsigned samples are not supported"},
        {"CMYK", writtenTiff(dir, 8, [](TIFF* t) {
             // Replaces the MINISBLACK and the single sample that writtenTiff has already set.
             TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
             TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
         }), LoadFailure::UNSUPPORTED, "TIFF files of CMYK colour are not supported"},
        {"many samples", writtenTiff(dir, 8, [](TIFF* t) { TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 17); }),
         LoadFailure::UNSUPPORTED, "TIFF files of more than 16 samples a pixel are not supported"},
        {"no signature", "PK" + grey8.substr(2), LoadFailure::DAMAGED, "not a TIFF file (no TIFF signature)"},
        {"directory past the end", grey8.substr(0, 20), LoadFailure::DAMAGED,
         "the first TIFF directory lies past the end of the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const LoadResult result =
            loadImageBytes(image, "file.tif", data, c.bytes.size(), DecodeOptions(RGB_ORDER, MIPS_NONE, GREY_HEIGHTS));
        EXPECT_EQ(result.failure(), c.failure);
        EXPECT_EQ(result.reason(), c.reason);
        // A refused file must leave the image without a pixel buffer, not with a half-filled one.
        EXPECT_EQ(image.pixels, nullptr);
    }
}

TEST(TiffReader, LibtiffsErrorsAreTheReasonAndItsWarningsAreSaidNotPrinted)
{
    // LZW data of nothing but ones: an error, the reason.
    std::string bytes = readAll(fixture("grey8-lzw.tif"));
    // Bytes 4 to 7 of a TIFF header hold the offset of the first directory. Only the lower two are
    // read, so the fixture has to be little-endian with its directory below 65536.
    const uint32_t directory = uint32_t(uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8);
    std::vector<std::string> said;
    // Stays in place for both loads below. It is declared after the list it fills, so it is
    // destroyed first.
    const LibraryMessagesTo taker([&said](const std::string& line) { said.push_back(line); });
    Image image;
    // The 8-byte header and the directory are kept and only what lies between is overwritten. The
    // length stays the same, so the offset in the header still finds the directory.
    const std::string broken = bytes.substr(0, 8) + std::string(directory - 8, '\xff') + bytes.substr(directory);
    LoadResult result = loadImageBytes(image, "broken.tif", reinterpret_cast<const uint8_t*>(broken.data()),
                                       broken.size(), DecodeOptions(RGB_ORDER));
    EXPECT_EQ(result.failure(), LoadFailure::DAMAGED);
    // rfind with position 0 can match only at the start, so this tests for the prefix.
    EXPECT_EQ(result.reason().rfind("libtiff: ", 0), 0u) << result.reason();
    // The error is given once, as the reason, and not repeated as a message. front() is evaluated
    // only if the check fails, when the list has an entry.
    EXPECT_TRUE(said.empty()) << said.front();

    // An unknown tag in place of the last one is passed over with a warning.
    const unsigned entries = uint8_t(bytes[directory]) | uint8_t(bytes[directory + 1]) << 8;
    // A directory is a 2-byte count followed by 12-byte entries, so with 10 entries the last
    // starts 2 + 12 * 9 = 110 bytes in. Taking the last one keeps the tags in ascending order,
    // since 65000 is a high number.
    const size_t lastTag = directory + 2 + 12 * (entries - 1);
    bytes[lastTag] = char(0xe8), bytes[lastTag + 1] = char(0xfd);  // 65000
    result = loadImageBytes(image, "unknown.tif", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                            DecodeOptions(RGB_ORDER));
    EXPECT_TRUE(result) << result.reason();
    // Must stop the test when nothing was said, because front() of an empty list is undefined.
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front().rfind("libtiff warning: ", 0), 0u) << said.front();
}

// sixteenBitHeights() as 16-bit samples v, or as floats v / 65535.
std::string savedTiff(const TempDir& dir, bool floats)
{
    const std::string name = dir.file(floats ? "float.tif" : "sixteen.tif");
    TIFF* tiff = TIFFOpen(name.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, HEIGHTS_W);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, HEIGHTS_H);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, floats ? 32 : 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, floats ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 5);
    const std::vector<unsigned> heights = sixteenBitHeights();
    for (int y = 0; y < HEIGHTS_H; ++y) {
        std::vector<uint16_t> wide;
        std::vector<float> single;
        for (int x = 0; x < HEIGHTS_W; ++x) {
            const unsigned v = heights[size_t(y * HEIGHTS_W + x)];
            wide.push_back(uint16_t(v));
            // The division is done in double and rounded to float once. 65535 becomes exactly 1.0.
            single.push_back(float(v / 65535.0));
        }
        TIFFWriteScanline(tiff, floats ? static_cast<void*>(single.data()) : static_cast<void*>(wide.data()),
                          uint32_t(y), 0);
    }
    // The file is complete only after the close, so the name is returned after it.
    TIFFClose(tiff);
    return name;
}

TEST(TiffReader, SixteenBitHeightsGiveThePngsBytesAndFloatsOfVOver65535TheyWithinOne)
{
    const TempDir dir;
    const std::string png = savedSixteenBitPng(dir);
    const std::vector<uint8_t> pngMap = normalMapBytes(png);
    // Without this, two conversions that both gave nothing would compare as equal below.
    ASSERT_FALSE(pngMap.empty());
    EXPECT_EQ(normalMapBytes(savedTiff(dir, false)), pngMap);
    const std::string floats = savedTiff(dir, true);
    // v / 65535 is rounded when stored as a float, so a component of a normal may round to the
    // neighbouring byte. The 16-bit samples above carry the same integers as the PNG and must
    // match exactly.
    EXPECT_LE(largestDifference(normalsOfHeights(floats), normalsOfHeights(png)), 1);
    EXPECT_EQ(normalMapBytes(floats).size(), pngMap.size());
}

}  // namespace
