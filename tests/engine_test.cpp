// The engine as a library: every kind of input gives the same file, into
// memory or to a file; every failure says at which step, of what kind and
// about which file; the tables of containers and block formats agree with
// what the writers put in the headers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bytes/ByteOrder.h"
#include "engine/Engine.h"
#include "image/Image.h"
#include "tests/TempDir.h"

namespace {

// A small asymmetric slope, so a flip or a swap of the sides shows.
constexpr int W = 7, H = 5;
// Heights rise with the square of x and evenly with y, plus a bump of 90 at x = 2, y = 1, which
// becomes 20 + 23 + 90 = 133. Only the far corner overflows the byte: 180 + 92 = 272 is stored as
// 16.
std::vector<uint8_t> greyHeights()
{
    std::vector<uint8_t> heights(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) heights[y * W + x] = uint8_t(x * x * 5 + y * 23 + (x == 2 && y == 1 ? 90 : 0));
    return heights;
}

// The heights in a file of `name`'s kind, written by the image library.
std::string savedHeights(const TempDir& dir, const std::string& name)
{
    Image image;
    std::vector<uint8_t> grey = greyHeights();
    // The image only borrows the vector's memory, so grey has to stay alive and unchanged until
    // saveImage has returned.
    image.adoptPixels(grey.data(), W, H, FORMAT_I8, Ownership::BORROWS, LEVEL_ZERO_ONLY);
    const std::string path = dir.file(name);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns a string.
    EXPECT_TRUE(image.saveImage(path.c_str()));
    return path;
}

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The pixel conversion is the reference: for each container the encoded PNG from memory and the
// same PNG from disk must give its bytes exactly. This also needs the PNG round trip to keep every
// height unchanged.
TEST(Engine, PixelsBytesAndFileGiveOneFileIntoMemoryOrToAFile)
{
    const TempDir dir;
    const std::string png = savedHeights(dir, "slope.png");
    for (Container container : everyContainer()) {
        EngineSettings settings;
        settings.container = container;
        const std::vector<uint8_t> grey = greyHeights();

        std::vector<Output> fromPixels = outputsInMemory(settings);
        // The fourth value is the length of a row in bytes; with one byte to a pixel it equals W.
        ASSERT_TRUE(convertPixels({grey.data(), W, H, W, HeightLayout::GREY8, "slope"}, fromPixels, settings));
        // The size is checked with ASSERT because the lines after it index the first output.
        ASSERT_EQ(fromPixels.size(), 1u);
        ASSERT_FALSE(fromPixels[0].bytes.empty());

        const std::vector<uint8_t> file = bytesOf(readAll(png));
        std::vector<Output> fromBytes = outputsInMemory(settings);
        ASSERT_TRUE(convertBytes({file.data(), file.size(), "slope.png"}, fromBytes, settings));
        EXPECT_EQ(fromBytes[0].bytes, fromPixels[0].bytes);

        // outputsBeside chooses the path from the input's name, so the test reads the result back
        // from the file member and not from a name of its own.
        std::vector<Output> toFile = outputsBeside(png, settings);
        ASSERT_TRUE(convertFile(png, toFile, settings));
        EXPECT_EQ(bytesOf(readAll(toFile[0].file)), fromPixels[0].bytes) << toFile[0].file;
    }
}

TEST(Engine, ColourPixelsGiveTheHeightsOfTheChannelAsked)
{
    const std::vector<uint8_t> grey = greyHeights();
    // Green carries the grey heights, while red is their inverse and blue an unrelated ramp, so
    // taking the wrong channel would change the normals.
    std::vector<uint8_t> rgb(W * H * 3);
    for (int i = 0; i < W * H; ++i) {
        rgb[i * 3 + 0] = uint8_t(255 - grey[i]);  // only red is read
        rgb[i * 3 + 1] = grey[i];
        rgb[i * 3 + 2] = uint8_t(i * 7);
    }
    EngineSettings settings;
    settings.height = HeightSource::GREEN;
    std::vector<Output> fromGreen = outputsInMemory(settings), fromGrey = outputsInMemory(settings);
    // Three bytes to a pixel make a row of 21 bytes. The grey picture goes through the same
    // settings, so the source of the heights is the only difference between the two runs.
    ASSERT_TRUE(convertPixels({rgb.data(), W, H, W * 3, HeightLayout::RGB8}, fromGreen, settings));
    ASSERT_TRUE(convertPixels({grey.data(), W, H, W, HeightLayout::GREY8}, fromGrey, settings));
    EXPECT_EQ(fromGreen[0].bytes, fromGrey[0].bytes);
}

// Float heights where 1.0 is the whole range make the file 16-bit ones make
// (the derivation's own tests hold their slopes to each other); a height
// that is no number is refused.
TEST(Engine, FloatPixelsAreHeightsAndNonFiniteOnesAreRefused)
{
    const std::vector<uint8_t> grey = greyHeights();
    std::vector<uint16_t> wide(grey.size());
    std::vector<float> real(grey.size());
    for (size_t i = 0; i < grey.size(); ++i) {
        // 257 spreads a byte over the whole 16-bit range: 255 * 257 = 65535 and 133 * 257 = 34181.
        // Dividing by 65535 then puts the float heights in 0 to 1.
        wide[i] = uint16_t(grey[i] * 257);
        real[i] = float(wide[i]) / 65535.0f;
    }
    const EngineSettings settings;
    std::vector<Output> fromWide = outputsInMemory(settings), fromReal = outputsInMemory(settings);
    ASSERT_TRUE(convertPixels({wide.data(), W, H, W * 2, HeightLayout::GREY16}, fromWide, settings));
    ASSERT_TRUE(convertPixels({real.data(), W, H, W * 4, HeightLayout::GREY_FLOAT32}, fromReal, settings));
    ASSERT_EQ(fromReal[0].bytes.size(), fromWide[0].bytes.size());
    // Beyond the equal sizes only the first 128 bytes are compared; the blocks after them are left
    // out because float and 16-bit heights may round differently.
    EXPECT_EQ(std::memcmp(fromReal[0].bytes.data(), fromWide[0].bytes.data(), 128), 0);  // the same header

    // Index W + 3 = 10 is the pixel at x = 3, y = 1. One such height among good ones must be
    // enough to refuse the picture.
    real[W + 3] = std::numeric_limits<float>::quiet_NaN();
    std::vector<Output> refused = outputsInMemory(settings);
    // The name given with the pixels stands where a file name would, so the message begins with it
    // although no file exists.
    const ConversionResult noNumber =
        convertPixels({real.data(), W, H, W * 4, HeightLayout::GREY_FLOAT32, "terrain"}, refused, settings);
    EXPECT_EQ(noNumber.step(), ConversionStep::DERIVING);
    EXPECT_EQ(noNumber.kind(), FailureKind::REFUSED);
    EXPECT_EQ(noNumber.fragment(), "terrain: has heights that are not finite numbers");
    EXPECT_TRUE(refused[0].bytes.empty());
}

// Each row makes the conversion stop at a different point, and the result must name the file at
// fault: the input when reading or naming fails, the output when it cannot be written.
TEST(Engine, EachFailureSaysItsStepKindAndFile)
{
    const TempDir dir;
    const std::string png = savedHeights(dir, "slope.png");
    const std::string broken = dir.file("broken.png");
    // The PNG signature is whole, but plain text follows where the first chunk belongs. The file
    // is therefore taken for a PNG and fails as DAMAGED and not as UNKNOWN_KIND.
    writeAll(broken, "\x89PNG\r\n\x1a\n cut short");
    const EngineSettings settings;
    struct Case {
        const char* what;
        std::string input;
        std::string output;
        ConversionStep step;
        FailureKind kind;
        std::string file;
    } cases[] = {
        {"missing input", dir.file("none.png"), dir.file("a.dds"), ConversionStep::READING,
         FailureKind::INPUT_NOT_FOUND, dir.file("none.png")},
        {"no reader", dir.file("slope.xyz"), dir.file("a.dds"), ConversionStep::READING, FailureKind::UNKNOWN_KIND,
         dir.file("slope.xyz")},
        {"damaged", broken, dir.file("a.dds"), ConversionStep::READING, FailureKind::DAMAGED, broken},
        {"output is the input", png, png, ConversionStep::NAMING, FailureKind::REFUSED, png},
        {"no such folder", png, dir.file("none/a.dds"), ConversionStep::WRITING, FailureKind::SYSTEM_ERROR,
         dir.file("none/a.dds")},
    };
    // Read before the loop because one case names the input as its own output; the comparison
    // after the loop shows that the refusal came before the file was opened for writing.
    const std::string before = readAll(png);
    for (const Case& c : cases) {
        // A fresh list for each case, so nothing left by an earlier failure can affect the next.
        std::vector<Output> outputs{{OutputRole::NORMAL_MAP, c.output, {}}};
        const ConversionResult result = convertFile(c.input, outputs, settings);
        EXPECT_FALSE(result) << c.what;
        EXPECT_EQ(result.step(), c.step) << c.what;
        EXPECT_EQ(result.kind(), c.kind) << c.what;
        EXPECT_EQ(result.file(), c.file) << c.what;
        EXPECT_FALSE(result.reason().empty()) << c.what;
        EXPECT_EQ(result.fragment(), c.file + ": " + result.reason()) << c.what;
    }
    EXPECT_EQ(readAll(png), before);  // never overwritten

    // Each output's blocks are made once, so a role asked for twice is refused before anything is read.
    const std::vector<uint8_t> file = bytesOf(before);
    // The two requests are an empty list and the same role twice. The loop variable is a copy
    // because the elements of an initializer list are const, while the conversion writes into the
    // outputs it is given.
    for (std::vector<Output> asked : {std::vector<Output>{}, std::vector<Output>{{OutputRole::NORMAL_MAP, "", {}},
                                                                                 {OutputRole::NORMAL_MAP, "", {}}}}) {
        const ConversionResult refused = convertBytes({file.data(), file.size(), "slope.png"}, asked, settings);
        EXPECT_EQ(refused.step(), ConversionStep::NAMING);
        EXPECT_EQ(refused.kind(), FailureKind::REFUSED);
        EXPECT_EQ(refused.file(), "slope.png");
        for (const Output& output : asked) EXPECT_TRUE(output.bytes.empty());
    }

    std::vector<Output> outputs = outputsInMemory(settings);
    const uint8_t pixel = 0;
    // Rows of 2 bytes cannot hold 4 grey pixels. Only one byte really exists behind the pointer,
    // so the refusal must come from the numbers alone, before any pixel is read.
    const ConversionResult shortRows = convertPixels({&pixel, 4, 4, 2, HeightLayout::GREY8}, outputs, settings);
    EXPECT_EQ(shortRows.step(), ConversionStep::READING);
    EXPECT_EQ(shortRows.kind(), FailureKind::REFUSED);
    EXPECT_TRUE(outputs[0].bytes.empty());
}

// The library prints nothing: what libpng says goes to the caller's progress.
TEST(Engine, WhatThePictureLibrariesSayGoesToTheCallerNotToStandardError)
{
    // Lines are joined without a separator, which is enough here since only the beginning of the
    // text is checked.
    struct Lines : ConversionProgress {
        std::string said;
        void libraryMessage(const std::string& line) override { said += line; }
    } progress;
    const TempDir dir;
    const std::string broken = dir.file("broken.png");
    writeAll(broken, "\x89PNG\r\n\x1a\n cut short");
    const EngineSettings settings;
    std::vector<Output> outputs = outputsInMemory(settings);
    // Both streams are captured before the first conversion and read after the second, so the two
    // empty strings cover the run with a progress and the run without.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(convertFile(broken, outputs, settings, &progress));
    EXPECT_FALSE(convertFile(broken, outputs, settings));  // and nowhere without a progress
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // rfind with position 0 can only match at the start, so a result of 0 means the text begins
    // with the prefix.
    EXPECT_EQ(progress.said.rfind("libpng error: ", 0), 0u) << progress.said;
}

TEST(EngineTables, EveryContainerIsFoundByItsNameAndNamesItsFiles)
{
    for (Container container : everyContainer()) {
        const ContainerRow& row = containerRow(container);
        EXPECT_EQ(row.container, container);
        // containerNamed returns null for a name it does not know, as the foo check below shows,
        // so this must be fatal before the pointer is used.
        ASSERT_NE(containerNamed(row.name), nullptr) << row.name;
        EXPECT_EQ(containerNamed(row.name)->container, container);
        EXPECT_NE(containerNames().find(row.name), std::string::npos);
        // Only the last extension is replaced: maps/rock.v2.png keeps its folder and the .v2, then
        // gets 3Dc and the container's extension.
        EXPECT_EQ(defaultOutputName("maps/rock.v2.png", OutputRole::NORMAL_MAP, container),
                  std::string("maps/rock.v23Dc") + row.extension);
        // An empty string means the container can hold the format; otherwise the text is expected
        // to be the objection.
        EXPECT_EQ(cannotHold(container, BlockFormat::BC5_UNORM), "");
    }
    EXPECT_EQ(containerNamed("foo"), nullptr);
    // KTX2 turns a request for Y_FIRST into X_FIRST, while DDS keeps the order asked for.
    EXPECT_EQ(blockOrderIn(Container::KTX2, BlockOrder::Y_FIRST), BlockOrder::X_FIRST);
    EXPECT_EQ(blockOrderIn(Container::DDS, BlockOrder::Y_FIRST), BlockOrder::Y_FIRST);
}

// The codes of the block format's row are the ones each container's header carries.
TEST(EngineTables, TheBlockFormatsCodesAreTheOnesTheHeadersCarry)
{
    const BlockFormatRow& bc5 = blockFormatRow(BlockFormat::BC5_UNORM);
    const std::vector<uint8_t> grey = greyHeights();
    // Converts the small slope into the given container and returns the bytes by value. Each call
    // below uses them as a temporary, which lives until its comparison is finished, so the pointer
    // into it stays valid.
    const auto header = [&](Container container) {
        EngineSettings settings;
        settings.container = container;
        std::vector<Output> outputs = outputsInMemory(settings);
        EXPECT_TRUE(convertPixels({grey.data(), W, H, W, HeightLayout::GREY8}, outputs, settings));
        return outputs[0].bytes;
    };
    // The FourCC lies at 84: 4 bytes of magic, 72 of header fields before the pixel format, and 8
    // for that structure's size and flags.
    EXPECT_EQ(u32le(header(Container::DDS).data() + 84), bc5.ddsFourCC);
    // The extended header follows the magic and the 124-byte header, 4 + 124 = 128, and begins
    // with the DXGI format.
    EXPECT_EQ(u32le(header(Container::DDS_DX10).data() + 128), bc5.dxgiFormat);
    // A KTX2 file opens with a 12-byte identifier, and the Vulkan format is the first field after
    // it.
    EXPECT_EQ(u32le(header(Container::KTX2).data() + 12), bc5.vulkanFormat);
    EXPECT_EQ(blockBytes(bc5.decoding), bc5.blockBytes);
}

// The DDS writer's header for blocks by their codes is the one the layout
// table gives the record format of the same blocks, with every mark.
TEST(EngineTables, AHeaderFromTheBlockCodesIsTheLayoutTablesHeader)
{
    // All eight combinations of header kind, order tag and normal flag are built twice, once from
    // the record format and once from the codes.
    const BlockFormatRow& bc5 = blockFormatRow(BlockFormat::BC5_UNORM);
    for (DdsHeaderKind kind : {DdsHeaderKind::LEGACY, DdsHeaderKind::DX10})
        for (DdsOrderTag tag : {DdsOrderTag::NONE, DdsOrderTag::A2XY})
            for (DdsNormalFlag flag : {DdsNormalFlag::ABSENT, DdsNormalFlag::PRESENT}) {
                DdsHeaderRequest fromTable;
                fromTable.width = 13;
                fromTable.height = 6;
                fromTable.levelCount = 4;
                fromTable.format = FORMAT_ATI2;
                fromTable.kind = kind;
                fromTable.orderTag = tag;
                fromTable.normalFlag = flag;
                // Copied after every other field is set, so the two requests differ only in how
                // the blocks are described: here the format is cleared and the codes from the
                // table's row take its place.
                DdsHeaderRequest fromCodes = fromTable;
                fromCodes.format = FORMAT_NONE;
                fromCodes.blocks = DdsBlockCodes{bc5.ddsFourCC, bc5.dxgiFormat, bc5.blockBytes, bc5.channels};
                const DdsHeaderBytes a = buildDDSHeader(fromTable), b = buildDDSHeader(fromCodes);
                // The sizes must agree first, since the comparison below reads a.size bytes from
                // both headers.
                ASSERT_EQ(a.size, b.size);
                EXPECT_EQ(std::memcmp(a.bytes, b.bytes, a.size), 0);
            }
}

// --container's values are the table's rows, so the manual and the README name each.
TEST(EngineTables, TheManualAndTheReadmeNameEveryContainer)
{
    const std::string source = BUMPWELD_SOURCE_DIR;
    const std::string manual = readAll(source + "/man/bumpweld.1"), readme = readAll(source + "/README.md");
    // Manual pages write a literal hyphen as a backslash and a hyphen, and each backslash is
    // doubled again for C++.
    const size_t entry = manual.find(".BI \\-\\-container");
    ASSERT_NE(entry, std::string::npos);
    // The entry runs to the next .TP. If there is none, the length becomes a huge number and
    // substr stops at the end of the text.
    const std::string described = manual.substr(entry, manual.find("\n.TP", entry) - entry);
    for (Container container : everyContainer()) {
        const std::string name = containerRow(container).name;
        // The newline on both sides asks for the name on a line of its own, so a longer name that
        // begins with it does not count.
        EXPECT_NE(described.find("\n.B " + name + "\n"), std::string::npos) << name;
        EXPECT_NE(readme.find("--container " + name), std::string::npos) << name;
    }
}

}  // namespace
