// Checks every writer of level-0 formats must pass: a round trip through
// its own reader with either channel order, the file's channel order, and
// refusing what it cannot write before any file exists.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "image/Image.h"
#include "tests/FormatFixtures.h"
#include "tests/TempDir.h"
#include "testsupport/ImageFromBytes.h"

struct RoundTripRow {
    PixelFormat format;
    Bytes pixels;  // the record written, FIXTURE_WIDTH x FIXTURE_HEIGHT
    PixelFormat loadedAs;
    Bytes loaded;  // what reading the file back gives, in R, G, B order
};

// Saves each row under `fileName` with both channel orders and reads it back
// with the same order; the record written must stay as it was.
inline void expectRoundTrips(const std::string& fileName, const std::vector<RoundTripRow>& rows)
{
    for (const RoundTripRow& row : rows) {
        for (ChannelOrder order : {RGB_ORDER, BGR_ORDER}) {
            SCOPED_TRACE(std::to_string(row.format) + (order == RGB_ORDER ? " RGB" : " BGR"));
            Image image;
            imageFromBytes(image, FIXTURE_WIDTH, FIXTURE_HEIGHT, row.format, row.pixels);
            ASSERT_TRUE(image.saveImage(fileName.c_str(), order, 75));
            EXPECT_EQ(level0(image), row.pixels);
            Image back;
            ASSERT_TRUE(back.loadImage(fileName.c_str(), order, MIPS_NONE));
            EXPECT_EQ(back.format, row.loadedAs);
            EXPECT_EQ(back.width, FIXTURE_WIDTH);
            EXPECT_EQ(back.height, FIXTURE_HEIGHT);
            // Pixels read back with the order they were written in match the record's.
            EXPECT_EQ(level0(back), row.loaded);
        }
    }
}

// One pixel of red 10, green 20 and blue 30, held in either channel order,
// makes the same file, with `inFile` from `dataOffset` to its end.
inline void expectChannelOrderInFile(const std::string& fileName, size_t dataOffset, const Bytes& inFile)
{
    std::string files[2];
    for (ChannelOrder order : {RGB_ORDER, BGR_ORDER}) {
        SCOPED_TRACE(order == RGB_ORDER ? "RGB" : "BGR");
        Image image;
        imageFromBytes(image, 1, 1, FORMAT_RGB8, order == RGB_ORDER ? Bytes{10, 20, 30} : Bytes{30, 20, 10});
        ASSERT_TRUE(image.saveImage(fileName.c_str(), order, 75));
        const std::string file = readAll(fileName);
        ASSERT_GE(file.size(), dataOffset);
        EXPECT_EQ(toBytes(file.substr(dataOffset)), inFile);
        files[order == RGB_ORDER] = file;
    }
    EXPECT_TRUE(files[0] == files[1]) << "the two channel orders give different files";
}

// Every listed format, and an empty record, is refused without creating
// `fileName`; so is any picture where no folder is.
inline void expectFormatsRefused(const std::string& fileName, std::initializer_list<PixelFormat> formats)
{
    for (PixelFormat format : formats) {
        Image image;
        image.width = image.height = 4;
        image.format = format;
        imageFromBytes(image, 4, 4, format, Bytes(size_t(std::max(image.getMipMappedSize(0, 1), 0)), 1));
        EXPECT_FALSE(image.saveImage(fileName.c_str(), RGB_ORDER, 75)) << format;
        EXPECT_FALSE(fileExists(fileName)) << format;
    }
    Image empty;
    EXPECT_FALSE(empty.saveImage(fileName.c_str(), RGB_ORDER, 75));
    EXPECT_FALSE(fileExists(fileName));

    Image picture;
    imageFromBytes(picture, 2, 2, FORMAT_RGB8, Bytes(12, 1));  // a format every writer takes
    const std::string extension = fileName.substr(fileName.rfind('.'));
    EXPECT_FALSE(picture.saveImage(("/nonexistent-dir/out" + extension).c_str(), RGB_ORDER, 75));
}

// Formats with 16-bit header sides: 65536 is refused before a file exists, 65535 is written.
inline void expectSixteenBitSides(const std::string& fileName)
{
    for (const auto& size : {std::make_pair(65536, 1), std::make_pair(1, 65536)}) {
        Image image;
        imageFromBytes(image, size.first, size.second, FORMAT_I8, Bytes(65536, 1));
        EXPECT_FALSE(image.saveImage(fileName.c_str(), RGB_ORDER, 75));
        EXPECT_FALSE(fileExists(fileName));
    }
    Image image;
    imageFromBytes(image, 65535, 1, FORMAT_I8, Bytes(65535, 1));
    ASSERT_TRUE(image.saveImage(fileName.c_str(), RGB_ORDER, 75));
    Image back;
    ASSERT_TRUE(back.loadImage(fileName.c_str(), RGB_ORDER, MIPS_NONE));
    EXPECT_EQ(back.width, 65535);
}
