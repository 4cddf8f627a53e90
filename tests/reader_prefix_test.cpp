// Every reader on every prefix of every small fixture, through the
// in-memory load path: a file cut short is refused with a reason and leaves
// no pixels, unless the bytes cut off are ones the reader never needs (a
// footer, the last row's padding, levels past level 0), in which case it
// gives the whole file's picture. A headerless file cut short is only a
// smaller file (a prefix of 4 samples is a 2 x 2 square), so every prefix
// is read with the whole picture's sides given, as --raw-size gives them:
// then a cut is a size that does not match and is refused, while files of
// other kinds ignore the sides. Run under the sanitizers, this is also
// the check that no cut makes a reader read past its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "image/FileKinds.h"
#include "image/formats/ImageBytes.h"
#include "tests/FormatFixtures.h"
#include "tests/TempDir.h"

namespace {

// Files above this size are cut at a stride that keeps each to about this many prefixes.
constexpr size_t PREFIXES_A_FILE = 4096;

// Files a cut inside whose pixels may still load, with the whole file's
// sides and format but other pixels: JPEG and run-length BMP readers show
// what decoded when the data stops short, as other viewers do, and an 8-bit
// PCX file's palette is taken from its last 768 bytes, whatever they hold.
const char* const CUT_PIXELS_MAY_LOAD[] = {".jpg", "-rle.bmp", "indexed8.pcx"};

bool cutPixelsMayLoad(const std::string& name)
{
    for (const char* end : CUT_PIXELS_MAY_LOAD) {
        const size_t length = std::strlen(end);
        if (name.size() >= length && name.compare(name.size() - length, length, end) == 0) return true;
    }
    return false;
}

// The fixtures of one kind of file a reader takes.
std::vector<std::string> fixturesOf(const ImageFileKind& kind)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(BUMPWELD_FIXTURES)) {
        const std::string extension = entry.path().extension().string();
        for (const std::string& readable : kind.extensions)
            if (entry.is_regular_file() && extension == readable) files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> fixtureFiles()
{
    std::vector<std::string> files;
    for (const ImageFileKind& kind : readableFileKinds()) {
        const std::vector<std::string> ofKind = fixturesOf(kind);
        files.insert(files.end(), ofKind.begin(), ofKind.end());
    }
    return files;
}

// Counts what a reader tells of its rows, and whether a failed decode let go of them.
struct RowCount : DecodedRows {
    int told = 0, abandoned = 0;
    void ready(const Image&, int) override { ++told; }
    void abandon() override { ++abandoned; }
};

struct Picture {
    LoadResult result;
    PixelFormat format = FORMAT_NONE;
    int width = 0, height = 0;
    Bytes pixels;
};

Picture load(const std::string& name, const Bytes& file, size_t length, GreyReading reading,
             const std::optional<RawLayout>& raw = std::nullopt)
{
    Image image;
    RowCount rows;
    Picture picture;
    DecodeOptions options{RGB_ORDER, MIPS_NONE, reading};
    options.raw = raw;
    picture.result = loadImageBytes(image, name.c_str(), file.data(), length, options, &rows);
    if (!picture.result) {
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_FALSE(picture.result.reason().empty());
        EXPECT_EQ(rows.abandoned, reading == GREY_HEIGHTS ? 1 : 0) << "rows told: " << rows.told;
        return picture;
    }
    picture.format = image.format;
    picture.width = image.width;
    picture.height = image.height;
    picture.pixels = level0(image);
    return picture;
}

// A reader added to the table is swept too, once it has fixtures.
TEST(ReaderPrefixes, EveryKindOfFileTheLoaderReadsHasFixtures)
{
    for (const ImageFileKind& kind : readableFileKinds())
        EXPECT_FALSE(fixturesOf(kind).empty()) << "no fixture in " << BUMPWELD_FIXTURES << " ends in "
                                               << kind.extensions.front();
}

TEST(ReaderPrefixes, ACutFileIsRefusedWithAReasonOrGivesTheWholePicture)
{
    const std::vector<std::string> files = fixtureFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& name : files) {
        const std::string text = readAll(name);
        const Bytes file(text.begin(), text.end());
        const size_t stride = std::max<size_t>(1, file.size() / PREFIXES_A_FILE);
        for (const GreyReading reading : {EIGHT_BIT_GREY, GREY_HEIGHTS}) {
            SCOPED_TRACE(name + (reading == GREY_HEIGHTS ? ", grey heights" : ", plain pixels"));
            const Picture whole = load(name, file, file.size(), reading);
            const RawLayout wholeSides{whole.width, whole.height, ByteOrder::LITTLE};
            const bool otherPixelsAllowed = cutPixelsMayLoad(name);
            bool loadedShorter = false;
            for (size_t length = 0; length < file.size(); length += stride) {
                const Picture cut = load(name, file, length, reading, wholeSides);
                if (cut.result) {
                    ASSERT_TRUE(whole.result) << "a prefix of " << length << " bytes loads, the whole file not";
                    EXPECT_EQ(cut.format, whole.format) << length << " bytes";
                    EXPECT_EQ(cut.width, whole.width) << length << " bytes";
                    EXPECT_EQ(cut.height, whole.height) << length << " bytes";
                    EXPECT_TRUE(otherPixelsAllowed || cut.pixels == whole.pixels)
                        << length << " bytes give other pixels";
                    loadedShorter = true;
                } else {
                    // Once a prefix holds all a reader needs, longer ones do too.
                    EXPECT_FALSE(loadedShorter)
                        << length << " bytes refused after a shorter prefix loaded: " << cut.result.reason();
                }
            }
        }
    }
}

}  // namespace
