// Table runners for the readers' tests. Every case is written to a file and
// loaded through loadImageFile with both channel orders, so a test sees what
// a caller sees: the record it gets, or the refusal and its kind.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "image/Image.h"
#include "tests/FormatFixtures.h"
#include "tests/TempDir.h"
#include "testsupport/ImageFromBytes.h"

// Failure kinds by name in test messages.
inline void PrintTo(LoadFailure failure, std::ostream* out)
{
    static const char* const NAMES[] = {"None",    "NotFound", "NotRegularFile", "UnknownExtension", "Unsupported",
                                        "Damaged", "TooLarge", "OutOfMemory",    "MissingChannel"};
    const size_t index = size_t(failure);
    *out << (index < sizeof NAMES / sizeof NAMES[0] ? NAMES[index] : "an unnamed failure");
}

// A file that loads, and the record it must give.
struct ReadCase {
    std::string what;
    Bytes file;
    PixelFormat format;
    int width, height;
    Bytes rgb;          // level 0 as RGB_ORDER loads it: red, green, blue(, alpha) for colour formats
    int tolerance = 0;  // per byte, for readers that correct gamma
};

// What a refusal puts on standard error.
enum class Printed {
    NOTHING,
    REASON_LINE,  // a library's message, printed as its own handler would, ends the output and is the reason
};

// A file that must be refused, and why.
struct RefusalCase {
    std::string what;
    Bytes file;
    LoadFailure failure;
    Printed printed = Printed::NOTHING;
};

inline bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

inline const char* orderName(ChannelOrder order) { return order == RGB_ORDER ? "RGB" : "BGR"; }

// Level 0 as BGR_ORDER holds it: red and blue trade places in formats of
// 8-bit colour channels; grey, packed and block formats stay as they are.
inline Bytes withRedAndBlueTraded(Bytes pixels, PixelFormat format)
{
    if (getChannels(format) < 3 || getBytesPerChannel(format) != 1) return pixels;
    const size_t step = size_t(getBytesPerPixel(format));
    for (size_t i = 0; i + 2 < pixels.size(); i += step) std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}

// Whether bytes agree within `tolerance` each, saying where they first differ.
inline testing::AssertionResult bytesMatch(const Bytes& actual, const Bytes& expected, int tolerance)
{
    if (actual.size() != expected.size())
        return testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size();
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::abs(int(actual[i]) - int(expected[i])) > tolerance && differing++ == 0) first = i;
    if (differing == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " of " << actual.size() << " bytes differ by more than "
                                       << tolerance << "; the first, byte " << first << ", is " << int(actual[first])
                                       << ", expected " << int(expected[first]);
}

// The record a refused load leaves: nothing of the picture held before.
inline void expectCleared(const Image& image)
{
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.format, FORMAT_NONE);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.levelCount, 0);
}

// A record holding a picture, so a load must replace or clear it.
inline void holdEarlierPicture(Image& image) { imageFromBytes(image, 2, 2, FORMAT_RGBA8, Bytes(16, 0xAA)); }

// Heights as the tool reads them (colour made grey as it comes, where the
// reader does that) are the bytes of reading whole and reducing afterwards.
inline void expectGreyHeightsAsReducedAfterwards(const std::string& path, ChannelOrder order)
{
    const auto reduced = [&](GreyReading reading) {
        Image image;
        EXPECT_TRUE(loadImageFile(image, path.c_str(), order, MIPS_NONE, reading));
        const bool grey = image.format == FORMAT_I8 || image.format == FORMAT_I16;
        EXPECT_TRUE(grey || image.toGrayScale(order, SHRINK_BUFFER));
        return std::make_pair(image.format, level0(image));
    };
    EXPECT_EQ(reduced(GREY_HEIGHTS), reduced(KEEP_16_BIT_GREY)) << "heights read as they come";
}

// Each case loads from a file named with `extension`, level 0 alone, without
// a word on standard error; read as heights, it gives the grey of the whole.
inline void expectReads(const std::string& extension, const std::vector<ReadCase>& cases)
{
    TempDir dir;
    const std::string path = dir.file("read" + extension);
    for (const ReadCase& c : cases) {
        writeAll(path, toString(c.file));
        for (ChannelOrder order : {RGB_ORDER, BGR_ORDER}) {
            SCOPED_TRACE(c.what + " (" + orderName(order) + ")");
            Image image;
            holdEarlierPicture(image);
            testing::internal::CaptureStderr();
            const LoadResult result = loadImageFile(image, path.c_str(), order, MIPS_NONE);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            ASSERT_TRUE(result) << result.reason();
            EXPECT_EQ(image.format, c.format);
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.height, c.height);
            EXPECT_EQ(image.levelCount, 1);
            const Bytes expected = order == RGB_ORDER ? c.rgb : withRedAndBlueTraded(c.rgb, c.format);
            EXPECT_TRUE(bytesMatch(level0(image), expected, c.tolerance));
            expectGreyHeightsAsReducedAfterwards(path, order);
        }
    }
}

// Each case is refused with its kind and a reason, in both channel orders and
// every listed mip mode, leaving the record cleared; so is a missing file.
inline void expectRefusals(const std::string& extension, const std::vector<RefusalCase>& cases,
                           std::initializer_list<MipMode> mipModes = {MIPS_NONE, MIPS_ROOM})
{
    TempDir dir;
    const std::string path = dir.file("refused" + extension);
    for (const RefusalCase& c : cases) {
        writeAll(path, toString(c.file));
        for (ChannelOrder order : {RGB_ORDER, BGR_ORDER}) {
            for (MipMode mipMode : mipModes) {
                SCOPED_TRACE(c.what + " (" + orderName(order) + ", mip mode " + std::to_string(int(mipMode)) + ")");
                Image image;
                holdEarlierPicture(image);
                testing::internal::CaptureStderr();
                const LoadResult result = loadImageFile(image, path.c_str(), order, mipMode);
                const std::string printed = testing::internal::GetCapturedStderr();
                EXPECT_FALSE(result);
                EXPECT_EQ(result.failure(), c.failure) << result.reason();
                EXPECT_FALSE(result.reason().empty());
                expectCleared(image);
                if (c.printed == Printed::NOTHING) {
                    EXPECT_EQ(printed, "");
                } else {
                    EXPECT_TRUE(endsWith(printed, result.reason() + "\n"))
                        << "standard error: \"" << printed << "\"; reason: \"" << result.reason() << "\"";
                }

                holdEarlierPicture(image);
                testing::internal::CaptureStderr();
                EXPECT_FALSE(image.loadImage(path.c_str(), order, mipMode));
                testing::internal::GetCapturedStderr();
                expectCleared(image);
            }
        }
    }
    Image image;
    const LoadResult missing =
        loadImageFile(image, ("/nonexistent-dir/missing" + extension).c_str(), RGB_ORDER, MIPS_NONE);
    EXPECT_EQ(missing.failure(), LoadFailure::NOT_FOUND) << "a missing file";
}
