// Loading and saving by file name: the extension picks the reader or writer.
#include "image/Image.h"

#include <cstring>
#include <vector>

#include "bytes/AsciiText.h"
#include "image/FileKinds.h"
#include "image/formats/BMP.h"
#include "image/formats/ChannelHeightSink.h"
#include "image/formats/DDS.h"
#include "image/formats/Decoding.h"
#include "image/formats/ImageBytes.h"
#include "image/formats/JPEG.h"
#include "image/formats/KTX2.h"
#include "image/formats/PCX.h"
#include "image/formats/PNG.h"
#include "image/formats/PictureSides.h"
#include "image/formats/PixelSink.h"
#include "image/formats/TGA.h"
#include "system/FileBytes.h"
#include "system/FileSystem.h"

namespace {

// Writers by file kind; only JPEG takes the quality.
using Writer = bool (*)(const Image& image, const char* fileName, ChannelOrder order, int quality);
bool writeDDS(const Image& image, const char* name, ChannelOrder order, int) { return image.saveDDS(name, order); }
bool writeJPEG(const Image& image, const char* name, ChannelOrder order, int quality)
{
    return image.saveJPEG(name, order, quality);
}
bool writePNG(const Image& image, const char* name, ChannelOrder order, int) { return image.savePNG(name, order); }
bool writeTGA(const Image& image, const char* name, ChannelOrder order, int) { return image.saveTGA(name, order); }
bool writeBMP(const Image& image, const char* name, ChannelOrder order, int) { return image.saveBMP(name, order); }
bool writePCX(const Image& image, const char* name, ChannelOrder order, int) { return image.savePCX(name, order); }

struct FileKind {
    const char* extension;
    Reader read;
    Writer write;
};

// Compared ignoring ASCII case, and listed (in --help too) in this order.
// KTX2 files are read only: the tool writes its 3Dc ones through
// containers/Ktx2File.h, not from a record.
const FileKind FILE_KINDS[] = {
    {".dds", readDDS, writeDDS},   {".tga", readTGA, writeTGA},    {".png", readPNG, writePNG},
    {".jpg", readJPEG, writeJPEG}, {".jpeg", readJPEG, writeJPEG}, {".pcx", readPCX, writePCX},
    {".bmp", readBMP, writeBMP},   {".ktx2", readKTX2, nullptr},
};

// The rows that have a `part` (a reader or a writer), those that share one
// as one kind.
template <typename Part>
std::vector<ImageFileKind> kindsBy(Part FileKind::*part)
{
    std::vector<ImageFileKind> kinds;
    std::vector<Part> parts;
    for (const FileKind& row : FILE_KINDS) {
        if (!(row.*part)) continue;
        size_t kind = 0;
        while (kind < parts.size() && parts[kind] != row.*part) ++kind;
        if (kind == parts.size()) {
            parts.push_back(row.*part);
            kinds.emplace_back();
        }
        kinds[kind].extensions.push_back(row.extension);
    }
    return kinds;
}

// The extension is everything from the last dot, so a dot in a directory
// name counts when the file name has none.
const FileKind* findKind(const char* fileName)
{
    const char* dot = std::strrchr(fileName, '.');
    if (!dot) return nullptr;
    for (const FileKind& kind : FILE_KINDS)
        if (equalsIgnoringCase(dot, kind.extension)) return &kind;
    return nullptr;
}

constexpr int LARGEST_MIP_SIDE = 1 << 30;

}  // namespace

std::vector<ImageFileKind> readableFileKinds() { return kindsBy(&FileKind::read); }
std::vector<ImageFileKind> writableFileKinds() { return kindsBy(&FileKind::write); }

LoadResult readRegularFileBytes(const char* fileName, FileByteBuffer& bytes)
{
    if (!isRegularFile(fileName))
        return existsThroughLinks(fileName) ? LoadResult::notRegularFile() : LoadResult::notFound();
    switch (readFileBytes(fileName, bytes)) {
    case FileRead::READ: return LoadResult();
    case FileRead::CANNOT_OPEN: return LoadResult::notFound();
    case FileRead::TOO_LARGE: return LoadResult::tooLarge("the file is too large to read");
    case FileRead::OUT_OF_MEMORY: return LoadResult::outOfMemory();
    }
    return LoadResult::outOfMemory();
}

LoadResult loadImageFile(Image& image, const char* fileName, const DecodeOptions& options, DecodedRows* rows)
{
    image.clear();
    if (!findKind(fileName)) return LoadResult::unknownExtension();
    FileByteBuffer bytes;
    if (const LoadResult read = readRegularFileBytes(fileName, bytes); !read) return read;
    return loadImageBytes(image, fileName, bytes.data(), bytes.size(), options, rows);
}

LoadResult loadImageBytes(Image& image, const char* fileName, const uint8_t* data, size_t size,
                          const DecodeOptions& options, DecodedRows* rows)
{
    image.clear();
    const FileKind* kind = findKind(fileName);
    if (!kind) return LoadResult::unknownExtension();
    const Levels levels = levelsToRead(options.mips);
    LoadResult decoded;
    const auto decode = [&](PixelSink& sink) {
        sink.limitPixels(options.limit);
        sink.readSamples(options.samples);
        return sink.finish(kind->read(data, size, sink));
    };
    if (options.grey == GREY_HEIGHTS && options.height != HeightSource::LUMA) {
        ChannelHeightSink sink(image, options.order, levels, options.height, rows);
        decoded = decode(sink);
    } else if (options.grey == GREY_HEIGHTS) {
        GreyHeightSink sink(image, options.order, levels, rows);
        decoded = decode(sink);
    } else {
        PlainPixelSink sink(image, options.order, levels, options.grey == KEEP_16_BIT_GREY);
        decoded = decode(sink);
    }
    if (!decoded) {
        image.clear();
        return decoded;
    }
    if (levels == LEVEL_ZERO_ONLY) {
        image.levelCount = 1;
        return LoadResult();
    }
    if (image.width > LARGEST_MIP_SIDE || image.height > LARGEST_MIP_SIDE) {
        image.clear();
        return LoadResult::tooLarge("the picture is too large for a mip chain");
    }
    const int w2 = nearestPowerOfTwo(image.width);
    const int h2 = nearestPowerOfTwo(image.height);
    if (w2 != image.width || h2 != image.height) image.resize(w2, h2, FILTER_LINEAR);  // refusal keeps the size
    if (image.levelCount == 0) image.levelCount = image.getMipLevelCount();
    if (options.mips == MIPS_BUILT) image.createMipMaps();
    return LoadResult();
}

bool Image::loadImage(const char* fileName, ChannelOrder order, MipMode mips)
{
    return bool(loadImageFile(*this, fileName, order, mips));
}

bool Image::saveImage(const char* fileName, ChannelOrder order, int quality) const
{
    const FileKind* kind = findKind(fileName);
    return kind && kind->write && kind->write(*this, fileName, order, quality);
}

namespace {

// Takes the sides a reader finds and stops it there: at the check of the
// sides against the pixel limit, which readers make before their libraries
// allocate, or at the begin of the pixels for those that make none.
class SidesOnlySink : public PixelSink {
public:
    explicit SidesOnlySink(Image& image) : PixelSink(image, RGB_ORDER, LEVEL_ZERO_ONLY, false) {}
    LoadResult admits(int width, int height) const override { return stop(width, height); }
    LoadResult beginRows(int width, int height, PixelFormat) override { return stop(width, height); }
    LoadResult beginLevels(int width, int height, PixelFormat) override { return stop(width, height); }
    LoadResult finish(LoadResult result) override { return result; }
    bool found() const { return found_; }
    PictureSides sides() const { return sides_; }

private:
    LoadResult stop(int width, int height) const
    {
        found_ = true;
        sides_ = {width, height};
        return LoadResult::unsupported("the sides are read");
    }
    mutable bool found_ = false;
    mutable PictureSides sides_;
};

}  // namespace

LoadResult readPictureSides(const char* fileName, PictureSides& sides)
{
    const FileKind* kind = findKind(fileName);
    if (!kind) return LoadResult::unknownExtension();
    FileByteBuffer bytes;
    if (const LoadResult read = readRegularFileBytes(fileName, bytes); !read) return read;
    Image unused;
    SidesOnlySink sink(unused);
    const LoadResult decoded = kind->read(bytes.data(), bytes.size(), sink);
    if (!sink.found()) return decoded ? LoadResult::damaged("the file gives no sides") : decoded;
    sides = sink.sides();
    return LoadResult();
}
