// The header checks the loader runs on a file's head before reading it
// whole: on every fixture and corpus file, cut to a head, a check either
// lets the decode go on or refuses with the decode's own reason and
// library messages; and a head of a file far larger than it claims to
// hold is refused from the head alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "image/FileKinds.h"
#include "image/formats/ImageBytes.h"
#include "image/formats/LibraryMessages.h"
#include "image/formats/PixelSink.h"
#include "tests/CorpusIndex.h"
#include "tests/SparseHeads.h"
#include "tests/TempDir.h"

namespace {

bool readable(const std::filesystem::path& path)
{
    for (const ImageFileKind& kind : readableFileKinds())
        for (const std::string& extension : kind.extensions)
            if (path.extension().string() == extension) return true;
    return false;
}

std::vector<std::string> filesUnder(const std::string& root)
{
    std::vector<std::string> files;
    if (root.empty() || !std::filesystem::is_directory(root)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && readable(entry.path())) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// What a load or check said, and what the libraries said meanwhile.
struct Outcome {
    LoadResult result;
    std::vector<std::string> said;
};

template <typename Run>
Outcome saying(Run run)
{
    Outcome outcome;
    const LibraryMessagesTo taker([&outcome](const std::string& line) { outcome.said.push_back(line); });
    outcome.result = run();
    return outcome;
}

const PixelLimit SMALL_LIMIT{64, "the test"};

}  // namespace

// A picture of every kind the library writes, large enough that its head is
// not the whole file, so the test judges heads with or without the corpus.
std::vector<std::string> writtenPictures(const TempDir& dir)
{
    std::vector<std::string> names;
    const int w = 97, h = 61;
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7 + i / 291);
    Image picture;
    picture.adoptPixels(rgb.data(), w, h, FORMAT_RGB8, Ownership::BORROWS, LEVEL_ZERO_ONLY);
    for (const ImageFileKind& written : writableFileKinds()) {
        const std::string& kind = written.extensions.front();
        names.push_back(dir.file("written" + kind));
        EXPECT_TRUE(picture.saveImage(names.back().c_str())) << kind;
    }
    return names;
}

TEST(HeaderCheck, RefusesOnlyAsTheDecodeDoes)
{
    const TempDir dir;
    std::vector<std::string> files = filesUnder(BUMPWELD_FIXTURES);
    const std::vector<std::string> corpus = filesUnder(corpusRoot());
    files.insert(files.end(), corpus.begin(), corpus.end());
    const std::vector<std::string> written = writtenPictures(dir);
    files.insert(files.end(), written.begin(), written.end());
    int judged = 0, refused = 0;
    for (const std::string& name : files) {
        const std::string file = readAll(name);
        const auto* data = reinterpret_cast<const uint8_t*>(file.data());
        for (const PixelLimit& limit : {PixelLimit(), SMALL_LIMIT}) {
            DecodeOptions options(RGB_ORDER);
            options.limit = limit;
            Image image;
            const Outcome decoded =
                saying([&] { return loadImageBytes(image, name.c_str(), data, file.size(), options); });
            for (const size_t headSize : {FILE_HEAD_LEAST_BYTES, FILE_HEAD_BYTES}) {
                if (headSize >= file.size()) continue;
                SCOPED_TRACE(name + ", head of " + std::to_string(headSize) + ", limit " + std::to_string(limit.most));
                const FileHead head{data, headSize, file.size()};
                const Outcome checked = saying([&] { return checkImageFileHead(name.c_str(), head, limit); });
                ++judged;
                if (checked.result) {
                    EXPECT_TRUE(checked.said.empty()) << "a check that lets the decode go on says nothing";
                    continue;
                }
                ++refused;
                EXPECT_FALSE(decoded.result) << checked.result.reason();
                EXPECT_EQ(checked.result.failure(), decoded.result.failure());
                EXPECT_EQ(checked.result.reason(), decoded.result.reason());
                EXPECT_EQ(checked.said, decoded.said);
            }
        }
    }
    std::printf("%d heads judged, %d refused\n", judged, refused);
    EXPECT_GT(judged, 0);
    EXPECT_GT(refused, 0) << "the small limit refuses files from their heads";
}

TEST(HeaderCheck, RefusesAHeadThatClaimsMorePixelsThanTheLimitWithoutTheRest)
{
    for (const SparseHead& sparse : sparseHeads(readAll(fixture("jpeg/colour.jpg")))) {
        SCOPED_TRACE(sparse.extension);
        const std::string name = std::string("sparse") + sparse.extension;
        const FileHead head{sparse.head.data(), sparse.head.size(), SPARSE_FILE_SIZE};
        const PixelLimit limit{1000000, "the test"};
        const LoadResult checked = checkImageFileHead(name.c_str(), head, limit);
        EXPECT_EQ(checked.failure(), LoadFailure::TOO_LARGE);
        EXPECT_EQ(checked.reason(), admitPixels(int(SPARSE_SIDE), int(SPARSE_SIDE), limit).reason());
        // Without a limit the header is a file's that may hold its pixels.
        const std::string unlimited = checkImageFileHead(name.c_str(), head, PixelLimit()).reason();
        EXPECT_EQ(unlimited.find("pixels;"), std::string::npos) << unlimited;
    }
}

// Markers or chunks that run past the head leave the file to its decode.
TEST(HeaderCheck, LeavesToTheDecodeWhatLiesPastTheHead)
{
    const Bytes png = sparsePng();
    const Bytes text = join({toBytes("tEXt"), Bytes(FILE_HEAD_BYTES, 'x')});
    const Bytes pngTextFirst = join({Bytes(png.begin(), png.begin() + 33), be32(uint32_t(text.size() - 4)), text,
                                     be32(pngCrc(text)), Bytes(png.begin() + 33, png.end())});
    Bytes jpeg = sparseJpeg(readAll(fixture("jpeg/colour.jpg")));
    const Bytes comment = join({{0xFF, 0xFE, 0xFF, 0xFF}, Bytes(0xFFFD, 'c')});
    jpeg.insert(jpeg.begin() + 2, comment.begin(), comment.end());
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {{"late.png", pngTextFirst}, {"late.jpg", jpeg}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.file.size(), FILE_HEAD_BYTES);
        const FileHead head{c.file.data(), FILE_HEAD_BYTES, SPARSE_FILE_SIZE};
        const Outcome checked = saying([&] { return checkImageFileHead(c.name, head, SMALL_LIMIT); });
        EXPECT_TRUE(checked.result) << checked.result.reason();
        EXPECT_TRUE(checked.said.empty());
        // The decode, given every byte, refuses the sides.
        Image image;
        DecodeOptions options(RGB_ORDER);
        options.limit = SMALL_LIMIT;
        const LoadResult decoded = loadImageBytes(image, c.name, c.file.data(), c.file.size(), options);
        EXPECT_EQ(decoded.reason(), admitPixels(int(SPARSE_SIDE), int(SPARSE_SIDE), SMALL_LIMIT).reason());
    }
}

// A file the loader reads: a head that passes, then the whole file.
TEST(HeaderCheck, TheLoaderReadsAFileWholeOnceItsHeadPasses)
{
    TempDir dir;
    Image image;
    const std::string big = dir.file("big.bmp");
    // A real BMP larger than the head: 200 x 200 24-bit.
    Bytes pixels(size_t(200) * 200 * 3, 0x40);
    const Bytes file = join({toBytes("BM"), le32(uint32_t(54 + pixels.size())), le32(0), le32(54), le32(40), le32(200),
                             le32(200), le16(1), le16(24), le32(0), le32(uint32_t(pixels.size())), le32(2835),
                             le32(2835), le32(0), le32(0), pixels});
    ASSERT_GT(file.size(), FILE_HEAD_BYTES);
    writeAll(big, toString(file));
    EXPECT_TRUE(loadImageFile(image, big.c_str(), RGB_ORDER));
    EXPECT_EQ(image.width, 200);
    DecodeOptions small(RGB_ORDER);
    small.limit = SMALL_LIMIT;
    const LoadResult refused = loadImageFile(image, big.c_str(), small);
    EXPECT_EQ(refused.reason(), admitPixels(200, 200, SMALL_LIMIT).reason());
    EXPECT_EQ(image.pixels, nullptr);
}
