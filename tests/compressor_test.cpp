// The DXT5 compressor through its real executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "image/Image.h"
#include "tests/DdsBytes.h"
#include "tests/ProcessRunner.h"
#include "tests/TempDir.h"
#include "testsupport/AlphaBlockDecoding.h"
#include "testsupport/BlockQuality.h"
#include "testsupport/ImageFromBytes.h"
#include "testsupport/MinMaxAlphaEncoder.h"

namespace {

// Runs the compressor as a child process in a temporary folder and judges it from outside: by its
// exit status, what it prints, and the files it leaves. A test writes an input, starts the program
// through a shell and reads the same path back, because the program replaces its input in place.
// The new content first goes to the input's name plus .partial, so several tests check that this
// name is gone after a success, a failure or a signal. A finished run leaves a DXT5 file, which
// the program refuses as input, so the input is written afresh before another run.
const std::string COMPRESSOR_PATH = TEXCONV_BIN;

// An RGBA image whose alpha holds a pattern with edges and ramps; colour white.
std::vector<unsigned char> channelImage(int w, int h)
{
    // Filling with 0xFF makes the colour white and leaves only the alpha byte, the fourth of each
    // pixel, to be set by the loop.
    std::vector<unsigned char> rgba(size_t(w) * h * 4, 0xFF);
    // The remainder is taken before the exclusive or, and columns right of the middle have bit
    // 0x40 flipped, which makes the edge. With w = 8, the pixel at x = 5, y = 1 gives 185 + 11 =
    // 196, then 196 ^ 0x40 = 132; x = 4 is not past the middle and keeps its 159.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgba[(size_t(y) * w + x) * 4 + 3] = (unsigned char)((x * 37 + y * 11) % 256 ^ (x > w / 2 ? 0x40 : 0));
    return rgba;
}

std::string writeChannelFile(const TempDir& dir, int w, int h)
{
    // The name is fixed, so a second call in the same folder puts uncompressed pixels back over
    // the result of an earlier run.
    Image image;
    imageFromBytes(image, w, h, FORMAT_RGBA8, channelImage(w, h));
    const std::string path = dir.file("channel.dds");
    EXPECT_TRUE(image.saveImage(path.c_str(), RGB_ORDER, 75));
    return path;
}

RunResult compress(const TempDir& dir, const std::string& arguments)
{
    // Only the program's path is quoted. The arguments go to the shell as one string and are split
    // there, so a file name with blanks would need its own quotes.
    return runIn(dir.path(), shellQuote(COMPRESSOR_PATH) + " " + arguments);
}

TEST(Compressor, RefusesWhatItDoesNotSupportAndLeavesTheFileAlone)
{
    TempDir dir;
    const std::string path = writeChannelFile(dir, 8, 8);
    const std::string before = readAll(path);
    // Sixteen bytes are the one DXT5 block a 4 x 4 picture needs, so this file is complete and is
    // refused for being compressed already.
    writeAll(dir.file("blocks.dds"), ddsHeader({4, 4, 0, fourCCOf("DXT5"), 0}) + std::string(16, '\x11'));
    writeAll(dir.file("junk.dds"), "not a DDS file");
    // DDS files the reader widens to 32 bits, but not 24- or 32-bit colour.
    writeAll(dir.file("grey.dds"), ddsHeader({4, 4, 0, 0, 8, {0xff, 0, 0, 0}, 0x20000}) + std::string(16, '\x40'));
    // Two bytes a pixel, with 5-5-5-1 masks: 4 x 4 pixels make the 32 bytes that follow the
    // header.
    writeAll(dir.file("packed.dds"),
             ddsHeader({4, 4, 0, 0, 16, {0x7c00, 0x3e0, 0x1f, 0x8000}, 0x41}) + std::string(32, '\x40'));
    // Pictures of other kinds, under their own names and under a DDS name:
    // the content decides, and they are never replaced.
    Image picture;
    imageFromBytes(picture, 4, 4, FORMAT_RGBA8, channelImage(4, 4));
    for (const char* name : {"picture.png", "picture.tga", "picture.bmp"})
        ASSERT_TRUE(picture.saveImage(dir.file(name).c_str(), RGB_ORDER, 75));
    std::filesystem::copy_file(dir.file("picture.png"), dir.file("png-inside.dds"));
    // Names that are not regular files: a link to a file it could
    // compress, a FIFO (which must not block the compressor) and a folder.
    std::filesystem::create_symlink("channel.dds", dir.file("link.dds"));
    // Opening a FIFO for reading waits for a writer, and none ever comes here, so a compressor
    // that opened it in the ordinary way would hang the test.
    ASSERT_EQ(mkfifo(dir.file("fifo.dds").c_str(), 0666), 0);
    std::filesystem::create_directory(dir.file("folder.dds"));
    // The check for a regular file follows links, so link.dds is recorded with the content of
    // channel.dds, while the FIFO and the folder are left out; reading the FIFO here would block.
    std::map<std::string, std::string> untouched;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.is_regular_file()) untouched[entry.path().string()] = readAll(entry.path().string());

    // The first seven vary the command line, mostly around a channel.dds that other tests compress
    // successfully; the rest keep good options and vary the file. Leaving out -mf is no reason for
    // refusal, as other tests succeed without it.
    const char* commands[] = {
        "-f DXT1 -mf BOX -nologo channel.dds",
        "-f DXT5 -mf POINT -nologo channel.dds",
        "-f DXT5 -mf BOX -nologo -srgb channel.dds",
        "-f DXT5 -mf BOX -nologo channel.dds other.dds",
        "-mf BOX -nologo channel.dds",
        "-f DXT5 -nologo",
        "-f DXT5 -j 0 channel.dds",
        "-f DXT5 -nologo blocks.dds",
        "-f DXT5 -nologo junk.dds",
        "-f DXT5 -nologo missing.dds",
        "-f DXT5 -nologo picture.png",
        "-f DXT5 -nologo picture.tga",
        "-f DXT5 -nologo picture.bmp",
        "-f DXT5 -nologo png-inside.dds",
        "-f DXT5 -nologo link.dds",
        "-f DXT5 -nologo fifo.dds",
        "-f DXT5 -nologo folder.dds",
        "-f DXT5 -nologo grey.dds",
        "-f DXT5 -nologo packed.dds",
    };
    for (const char* command : commands) {
        const RunResult result = compress(dir, command);
        EXPECT_NE(result.exitCode, 0) << command;
        // The program's own message is required as well, so a crash with a non-zero status and no
        // message does not pass as a refusal.
        EXPECT_NE(result.err.find("texconv.exe: "), std::string::npos) << command;
    }
    for (const auto& file : untouched) EXPECT_EQ(readAll(file.first), file.second) << file.first;
    // The comparison above reads through the link and would miss its being replaced by a regular
    // file of the same content.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.dds")));
    EXPECT_FALSE(fileExists(dir.file("channel.dds.partial")));
}

TEST(Compressor, RefusesMorePixelsThanAChannelFileHoldsFromTheHeader)
{
    // Headers of 32-bit files past the bound, with a few bytes of pixels:
    // the sides alone refuse them, before any pixel is read.
    TempDir dir;
    // The first case is the smallest excess: 16384 x 32768 is 2^29, one pixel more than the limit
    // of 536,870,911. The second is past it with sides that are no powers of two.
    const struct {
        uint32_t width, height;
        const char* sizes;
    } cases[] = {
        {16384, 32768, "16384 x 32768 is 536,870,912 pixels"},
        {24000, 24000, "24000 x 24000 is 576,000,000 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizes);
        // The 64 bytes are only 16 pixels, so a program that went on to read the picture would
        // find it cut short and could not give the message expected below.
        const std::string file =
            ddsHeader({c.width, c.height, 0, 0, 32, {0xff0000, 0xff00, 0xff, 0xff000000}, 0x41}) + std::string(64, 'a');
        writeAll(dir.file("huge.dds"), file);
        const RunResult result = compress(dir, "-f DXT5 -nologo huge.dds");
        EXPECT_NE(result.exitCode, 0);
        EXPECT_EQ(result.err, std::string("texconv.exe: \"huge.dds\": ") + c.sizes +
                                  "; the compressor takes at most 536,870,911\n");
        EXPECT_EQ(readAll(dir.file("huge.dds")), file);
    }
}

TEST(Compressor, ALinkOrStaleFileAtThePartialNameIsReplacedNeverWrittenThrough)
{
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "link" : "stale file");
        TempDir dir;
        // Opening the partial name for writing in the ordinary way would follow the link and
        // overwrite this file.
        writeAll(dir.file("victim"), "another user's file");
        if (link) std::filesystem::create_symlink(dir.file("victim"), dir.file("channel.dds.partial"));
        else writeAll(dir.file("channel.dds.partial"), "left by a run that was killed");
        writeChannelFile(dir, 8, 8);
        EXPECT_EQ(compress(dir, "-f DXT5 -nologo channel.dds").exitCode, 0);
        EXPECT_EQ(readAll(dir.file("victim")), "another user's file");
        // A DDS file's four-character format code is at byte 84: 4 bytes of magic, then 80 into
        // the header.
        EXPECT_EQ(readAll(dir.file("channel.dds")).substr(84, 4), "DXT5");
        EXPECT_FALSE(fileExists(dir.file("channel.dds.partial")));
    }
}

// The file keeps its permission bits; one without write permission is
// refused, even for root; a link is refused, not followed.
TEST(Compressor, KeepsTheFilesPermissionsAndRefusesAReadOnlyFile)
{
    TempDir dir;
    const std::string path = writeChannelFile(dir, 8, 8);
    // The result is a new file put in the old one's place, so the mode has to be carried over.
    // 0600 is narrower than the usual default for new files, which makes a lost mode show.
    std::filesystem::permissions(path, std::filesystem::perms(0600));
    RunResult result = compress(dir, "-f DXT5 -nologo channel.dds");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readAll(path).substr(84, 4), "DXT5");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));

    // This is the same path as before, written again because the first run left DXT5 blocks in it.
    const std::string readOnly = writeChannelFile(dir, 8, 8);
    const std::string before = readAll(readOnly);
    // Root may write to a file whatever its mode, so trying to open it would not reveal this; the
    // permission bits themselves must be looked at.
    std::filesystem::permissions(readOnly, std::filesystem::perms(0444));
    result = compress(dir, "-f DXT5 -nologo channel.dds");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "texconv.exe: \"channel.dds\": is read-only\n");
    EXPECT_TRUE(readAll(readOnly) == before);
    EXPECT_EQ(std::filesystem::status(readOnly).permissions(), std::filesystem::perms(0444));
    EXPECT_FALSE(fileExists(dir.file("channel.dds.partial")));
}

TEST(Compressor, AnInterruptionRemovesThePartialFileAndLeavesTheOriginal)
{
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        TempDir dir;
        // A large picture and a single thread keep the encoding going long enough for the signal
        // to arrive in the middle of it.
        const std::string path = writeChannelFile(dir, 4096, 1024);
        const std::string before = readAll(path);
        // With exec the compressor takes over the shell's process, so the signal reaches it
        // directly and the status waited for is its own.
        const int pid =
            startIn(dir.path(), "exec " + shellQuote(COMPRESSOR_PATH) + " -f DXT5 -nologo -j 1 channel.dds");
        // The partial file appears when the header is written, long before the chain is encoded.
        bool seen = false;
        // Up to 20000 waits of half a millisecond give the partial file at least ten seconds to
        // appear.
        for (int tries = 0; tries < 20000 && !seen; ++tries) {
            seen = fileExists(path + ".partial");
            if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ASSERT_TRUE(seen);
        kill(pid, signalNumber);
        const int status = waitForStatus(pid);
        // The process must end by the signal itself, so that its parent sees an interruption;
        // cleaning up and then exiting with an ordinary status fails here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_FALSE(fileExists(path + ".partial"));
        EXPECT_TRUE(readAll(path) == before);
    }
}

TEST(Compressor, AWriteThatFailsLeavesTheFileAsItWasAndNoPartialFile)
{
    TempDir dir;
    // Level 0 alone is 16 x 16 blocks of 16 bytes, 4096 in all, so with the 128-byte header it
    // already passes the 4 KB limit set below.
    const std::string path = writeChannelFile(dir, 64, 64);
    const std::string before = readAll(path);

    // Files limited to 4 KB, the signal for going past that ignored: the
    // encoded chain fails part-way.
    RunResult result =
        runIn(dir.path(), "trap '' XFSZ; ulimit -f 8; " + shellQuote(COMPRESSOR_PATH) + " -f DXT5 channel.dds");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "texconv.exe: \"channel.dds\": cannot write: File too large\n");
    EXPECT_EQ(readAll(path), before);
    EXPECT_FALSE(fileExists(dir.file("channel.dds.partial")));

    // The temporary name taken by a directory: nothing can be written there.
    std::filesystem::create_directory(dir.file("channel.dds.partial"));
    result = compress(dir, "-f DXT5 channel.dds");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readAll(path), before);
    // Cleaning up after the failure must not remove a directory that the compressor did not make.
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("channel.dds.partial")));
}

TEST(Compressor, BannerUnlessNoLogoAndOptionsInAnyOrder)
{
    TempDir dir;
    writeChannelFile(dir, 8, 8);
    const RunResult withBanner = compress(dir, "channel.dds -mf BOX -f DXT5");
    EXPECT_EQ(withBanner.exitCode, 0);
    EXPECT_EQ(std::count(withBanner.out.begin(), withBanner.out.end(), '\n'), 1);

    // The run above has compressed the file, so it needs its pixels back. The next command also
    // gives the option values in lower case.
    writeChannelFile(dir, 8, 8);
    const RunResult quiet = compress(dir, "-nologo channel.dds -f dxt5 -mf box");
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
}

// Sum of squared errors of the plain min/max encoding of a block (8 levels).
double minMaxError(const unsigned char values[16])
{
    // Eight bytes are the alpha half of a DXT5 block. Its error is the bar that the compressor's
    // own block must not exceed.
    unsigned char plain[8];
    baseline::encodeMinMax(values, plain);
    return blockSquaredError(plain, values);
}

TEST(Compressor, EncodesTheWholeBoxFilteredChain)
{
    // The sizes cover whole blocks, odd sides, a single level, and a side that stays at 1 while
    // the other shrinks: 13 x 7 goes on to 6 x 3, 3 x 1 and 1 x 1.
    for (const auto& size : std::vector<std::pair<int, int>>{{64, 64}, {13, 7}, {1, 1}, {6, 1}}) {
        const int w = size.first, h = size.second;
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        TempDir dir;
        const std::string path = writeChannelFile(dir, w, h);
        ASSERT_EQ(compress(dir, "-f DXT5 -mf BOX -nologo channel.dds").exitCode, 0);
        EXPECT_FALSE(fileExists(path + ".partial"));

        const std::string file = readAll(path);
        ASSERT_GE(file.size(), 128u);
        EXPECT_EQ(file.substr(84, 4), "DXT5");
        Image source;
        imageFromBytes(source, w, h, FORMAT_RGBA8, channelImage(w, h));
        // The reference chain is built here from the same pixels, so each compressed level is
        // compared with its uncompressed counterpart.
        ASSERT_TRUE(source.createMipMaps());
        const int levels = source.getMipLevelCount();
        // The mip count is at byte 28 of the file. A chain of one level is written as 0, not 1,
        // which is the 1 x 1 case.
        EXPECT_EQ(u32le(reinterpret_cast<const uint8_t*>(file.data()) + 28), levels > 1 ? uint32_t(levels) : 0u);

        Image compressed;
        ASSERT_TRUE(compressed.loadImage(path.c_str(), RGB_ORDER, MIPS_ROOM));
        ASSERT_EQ(compressed.format, FORMAT_DXT5);
        ASSERT_EQ(compressed.levelCount, levels);
        for (int level = 0; level < levels; ++level) {
            const int lw = source.getWidth(level), lh = source.getHeight(level);
            const unsigned char* pixels = source.getPixels(level);
            const unsigned char* block = compressed.getPixels(level);
            // Partial blocks count as whole ones: a width of 13 gives (13 + 3) / 4 = 4 blocks. The
            // block pointer moves on 16 bytes each time, row after row, without gaps.
            for (int by = 0; by < (lh + 3) / 4; ++by)
                for (int bx = 0; bx < (lw + 3) / 4; ++bx, block += 16) {
                    unsigned char values[16];
                    for (int t = 0; t < 16; ++t) {
                        // Texels past the picture repeat its last column or row. At a width of 13,
                        // the fourth block's columns 12 to 15 all read column 12.
                        const int x = std::min(bx * 4 + t % 4, lw - 1), y = std::min(by * 4 + t / 4, lh - 1);
                        values[t] = pixels[(size_t(y) * lw + x) * 4 + 3];
                    }
                    // The encoder may choose its endpoints freely as long as it does no worse than
                    // plain min/max; the small margin only absorbs rounding.
                    EXPECT_LE(blockSquaredError(block, values), minMaxError(values) + 1e-9)
                        << "level " << level << " block " << bx << "," << by;
                    // The colour half starts at byte 8 with its first 5-6-5 endpoint, and white is
                    // 0xFFFF.
                    EXPECT_EQ(block[8], 0xFF);  // white colour endpoints
                    EXPECT_EQ(block[9], 0xFF);
                }
        }
    }
}

TEST(Compressor, OutputDoesNotDependOnTheThreadCount)
{
    TempDir dir;
    std::string outputs[3];
    const char* threads[3] = {"1", "2", "5"};
    for (int i = 0; i < 3; ++i) {
        // The size gives 18 x 12 blocks with partial ones at both edges, and neither count divides
        // evenly among five threads. The input is rewritten with the same pixels for each run.
        const std::string path = writeChannelFile(dir, 70, 45);
        ASSERT_EQ(compress(dir, std::string("-f DXT5 -nologo -j ") + threads[i] + " channel.dds").exitCode, 0);
        outputs[i] = readAll(path);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
}

TEST(Compressor, ColourHalfKeepsRedAndBlueApart)
{
    TempDir dir;
    for (const bool red : {true, false}) {
        Image image;
        const unsigned char r = red ? 255 : 0, b = red ? 0 : 255;
        imageFromBytes(image, 4, 4, FORMAT_RGBA8,
                       {r, 0,   b, 255, r, 0,   b, 255, r, 0,   b, 255, r, 0,   b, 255, r, 0,   b, 255, r, 0,
                        b, 255, r, 0,   b, 255, r, 0,   b, 255, r, 0,   b, 255, r, 0,   b, 255, r, 0,   b, 255,
                        r, 0,   b, 255, r, 0,   b, 255, r, 0,   b, 255, r, 0,   b, 255, r, 0,   b, 255});
        ASSERT_TRUE(image.saveImage(dir.file("colour.dds").c_str(), RGB_ORDER, 75));
        ASSERT_EQ(compress(dir, "-f DXT5 -nologo colour.dds").exitCode, 0);
        const std::string file = readAll(dir.file("colour.dds"));
        // The levels 4 x 4, 2 x 2 and 1 x 1 take one block each, so the file is 128 + 48 = 176
        // bytes.
        ASSERT_EQ(file.size(), 128u + 16u * 3);
        // Both 5-6-5 endpoints of the single colour: red 0xf800, blue 0x001f.
        const uint16_t expected = red ? 0xf800 : 0x001f;
        // Skips the header and the first block's alpha half. Exchanged channels would give the
        // other case's value.
        EXPECT_EQ(u16le(reinterpret_cast<const uint8_t*>(file.data()) + 128 + 8), expected);
    }
}

TEST(Compressor, ReadsTwentyFourBitFiles)
{
    TempDir dir;
    Image image;
    // Three bytes for each of 16 pixels make 48. The grey value 0x80 differs from the opaque alpha
    // expected below, so a colour byte taken for alpha would show.
    imageFromBytes(image, 4, 4, FORMAT_RGB8, std::vector<unsigned char>(48, 0x80));
    ASSERT_TRUE(image.saveImage(dir.file("rgb.dds").c_str(), RGB_ORDER, 75));
    ASSERT_EQ(compress(dir, "-f DXT5 -nologo rgb.dds").exitCode, 0);
    Image compressed;
    ASSERT_TRUE(compressed.loadImage(dir.file("rgb.dds").c_str(), RGB_ORDER, MIPS_ROOM));
    EXPECT_EQ(compressed.format, FORMAT_DXT5);
    double decoded[16];
    // The pixels start with level 0's first block, whose first eight bytes are the alpha half
    // decoded here.
    decodeAlphaBlockExact(compressed.pixels, decoded);
    EXPECT_EQ(decoded[0], 255.0);  // no alpha in the file: opaque
}

}  // namespace
