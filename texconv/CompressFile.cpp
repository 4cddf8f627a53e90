#include "texconv/CompressFile.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "containers/DdsView.h"
#include "image/Image.h"
#include "image/formats/PixelSink.h"
#include "system/FileBytes.h"
#include "system/FileSystem.h"
#include "system/HugePages.h"
#include "system/MappedFile.h"
#include "system/ReplaceFile.h"
#include "system/StageTimer.h"
#include "texconv/CompressorContract.h"
#include "texconv/Dxt5File.h"

namespace {

// Widens 24-bit pixels to four bytes with opaque alpha, so there is one encoding path.
bool widenToRgba(Image& image)
{
    const int count = image.getPixelCount(0, 1);
    auto* widened = static_cast<unsigned char*>(allocateLarge(size_t(count) * 4));
    if (!widened) return false;
    for (int i = 0; i < count; ++i) {
        widened[i * 4 + 0] = image.pixels[i * 3 + 0];
        widened[i * 4 + 1] = image.pixels[i * 3 + 1];
        widened[i * 4 + 2] = image.pixels[i * 3 + 2];
        widened[i * 4 + 3] = 255;
    }
    image.adoptPixels(widened, image.width, image.height, FORMAT_RGBA8, OWNS_PIXELS, LEVEL_ZERO_ONLY);
    return true;
}

// The size of level 0 of a 32-bit file whose pixels are B, G, R, A as they
// stand (as the tool writes them), all of it present in the file; 0 for any
// other file and for anything unusual about this one, which the DDS reader
// then takes and says why.
size_t plainLevelZeroBytes(const DdsView& view)
{
    const bool plain = view.readable() && view.layout.source == DdsSource::COPY && view.layout.format == FORMAT_RGBA8;
    return plain ? view.levels[0].size : 0;
}

// Such a level 0 mapped from the file where the system allows: no copy, and
// the cached file's pages mapped at once.
bool mapPlainLevelZero(const std::string& fileName, MappedFile& mapped, BorrowedLevelZero& level)
{
    if (!mapped.open(fileName.c_str())) return false;
    const DdsView view = parseDds(mapped.data(), mapped.size());
    if (plainLevelZeroBytes(view) == 0) {
        mapped.close();
        return false;
    }
    level = {mapped.data() + view.levels[0].offset, view.width, view.height, [&mapped] { mapped.close(); }};
    return true;
}

// Or read from the file straight into the record: no copy of the whole file
// in between. False, with the record empty, when the file is not plain.
bool readPlainLevelZero(const std::string& fileName, Image& image)
{
    FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file) return false;
    const int64_t size = openFileSize(file);
    uint8_t head[DDS_MAGIC_AND_HEADER_SIZE + DDS_EXTENSION_SIZE];
    const size_t got = size > 0 ? std::fread(head, 1, sizeof head, file) : 0;
    const DdsView view = parseDds(head, got, size > 0 ? uint64_t(size) : 0);
    const size_t levelBytes = plainLevelZeroBytes(view);
    auto* pixels = levelBytes > 0 ? static_cast<unsigned char*>(allocateLarge(levelBytes)) : nullptr;
    const bool read = pixels && seekFileTo(file, int64_t(view.levels[0].offset)) &&
                      std::fread(pixels, 1, levelBytes, file) == levelBytes;
    std::fclose(file);
    if (!read) {
        std::free(pixels);
        return false;
    }
    image.adoptPixels(pixels, view.width, view.height, FORMAT_RGBA8, OWNS_PIXELS, LEVEL_ZERO_ONLY);
    return true;
}

// Every channel file the tool writes is within the bound, and so is every
// level the DDS reader takes at four bytes a pixel.
static_assert(COMPRESSOR_MOST_PIXELS * CHANNEL_FILE_BYTES_PER_PIXEL <= DDS_MOST_LEVEL_BYTES,
              "a channel file of the most pixels is a level the DDS reader takes");
constexpr PixelLimit COMPRESSOR_LIMIT{COMPRESSOR_MOST_PIXELS, "the compressor"};

// Refuses a file of more pixels than the compressor takes from its header
// alone, before anything of the size of the picture is read or held.
LoadResult admitFromHeader(const std::string& fileName)
{
    FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file) return LoadResult();  // the readers below say why
    // The sides are read whether or not the levels are all there, and
    // whatever size the system can give for a large file.
    uint8_t head[DDS_MAGIC_AND_HEADER_SIZE + DDS_EXTENSION_SIZE];
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    const DdsView view = parseDds(head, got, got);
    return admitPixels(view.width, view.height, COMPRESSOR_LIMIT);
}

}  // namespace

bool compressorTakes(const DdsLayout& layout)
{
    if (layout.format != FORMAT_RGB8 && layout.format != FORMAT_RGBA8) return false;
    switch (layout.source) {
    case DdsSource::COPY:
    case DdsSource::COPY_RED_FIRST: return true;
    case DdsSource::MASKED: return !layout.grey && layout.fileBytesPerPixel >= 3;
    default: return false;
    }
}

std::string compressFileInPlace(const std::string& fileName, int threads)
{
    const std::string quoted = "\"" + fileName + "\"";
    switch (entryKindOf(fileName.c_str())) {
    case EntryKind::MISSING: return "cannot read " + quoted;
    case EntryKind::REGULAR_FILE: break;
    default: return quoted + " is not a regular file";  // a link is not followed to be replaced
    }
    // The DDS reader whatever the name says: a picture of another kind is
    // never replaced, even under a .dds name. Pixels stay in the file's
    // B, G, R(, A) order: nothing to reorder.
    StageTimer timer;
    if (const LoadResult admitted = admitFromHeader(fileName); !admitted) return quoted + ": " + admitted.reason();
    MappedFile mapped;
    BorrowedLevelZero mappedLevel{};
    Image image;
    if (!mapPlainLevelZero(fileName, mapped, mappedLevel) && !readPlainLevelZero(fileName, image)) {
        FileByteBuffer bytes;
        if (const FileReadResult read = readFileBytes(fileName.c_str(), bytes); !read)
            return read == FileRead::OUT_OF_MEMORY ? "out of memory" : "cannot read " + quoted;
        if (!compressorTakes(parseDds(bytes.data(), bytes.size()).layout))
            return quoted + " is not an uncompressed 24- or 32-bit DDS file";
        if (const LoadResult loaded =
                decodeDDS(bytes.data(), bytes.size(), {BGR_ORDER, MIPS_NONE, EIGHT_BIT_GREY, COMPRESSOR_LIMIT}, image);
            !loaded)
            return quoted + ": " + loaded.reason();
    }
    if (image.format == FORMAT_RGB8 && !widenToRgba(image)) return "out of memory";

    // Written beside the file and renamed over it, as the tool's output is:
    // the file keeps its permission bits, and one it may not write is
    // refused. A stale partial file of an earlier run, or a link planted in
    // its place, goes; a directory stays and stops the run.
    timer.lap("compressor: file read");
    const auto writeNew = [&](const std::string& partial) {
        return mappedLevel.pixels ? writeDxt5File(std::move(mappedLevel), partial.c_str(), threads)
                                  : writeDxt5File(image, partial.c_str(), threads);
    };
    const ReplaceResult replaced =
        replaceFile(fileName, writeNew, COMPRESSOR_PARTIAL_NAME, ExistingName::FOLLOWED_TO_A_WRITABLE_FILE);
    timer.lap("compressor: levels encoded and written");
    if (replaced) return std::string();
    if (replaced.status.kind() == StatusKind::OUT_OF_MEMORY) return replaced.status.message();
    return quoted + ": " + replaced.status.message();
}
