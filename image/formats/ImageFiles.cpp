// Loading and saving by file name: the extension picks the reader or writer.
#include "image/Image.h"

#include <cstring>
#include <vector>

#include "bytes/AsciiText.h"
#include "image/FileKinds.h"
#include "image/formats/BMP.h"
#include "image/formats/ChannelHeightSink.h"
#include "image/formats/DDS.h"
#include "image/formats/Headerless.h"
#include "image/formats/EXR.h"
#include "image/formats/Decoding.h"
#include "image/formats/ImageBytes.h"
#include "image/formats/JPEG.h"
#include "image/formats/KTX2.h"
#include "image/formats/LibraryMessages.h"
#include "image/formats/PCX.h"
#include "image/formats/PNG.h"
#include "image/formats/PictureSides.h"
#include "image/formats/PixelSink.h"
#include "image/formats/TGA.h"
#include "image/formats/TIFF.h"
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

// A reader comes with the check of what the file's head settles, run
// before the whole file is read. A headerless kind's sides come from the
// file's size alone.
struct FileKind {
    const char* extension;
    Reader read;
    HeaderCheck checkHeader;
    Writer write;
    HeadlessSides sidesFromSize = nullptr;
};

// Compared ignoring ASCII case, and listed (in --help too) in this order.
// KTX2 files are read only: the tool writes its 3Dc ones through
// containers/Ktx2File.h, not from a record. OpenEXR and TIFF files are read
// only too, and only where their libraries are built in.
const FileKind FILE_KINDS[] = {
    {".dds", readDDS, checkDDSHeader, writeDDS},     {".tga", readTGA, checkTGAHeader, writeTGA},
    {".png", readPNG, checkPNGHeader, writePNG},     {".jpg", readJPEG, checkJPEGHeader, writeJPEG},
    {".jpeg", readJPEG, checkJPEGHeader, writeJPEG}, {".pcx", readPCX, checkPCXHeader, writePCX},
    {".bmp", readBMP, checkBMPHeader, writeBMP},     {".ktx2", readKTX2, checkKTX2Header, nullptr},
    {".r16", readR16, checkR16Header, nullptr, r16Sides}, {".raw", readR16, checkR16Header, nullptr, r16Sides},
    {".r32", readR32, checkR32Header, nullptr, r32Sides}, {".r8", readR8, checkR8Header, nullptr, r8Sides},
#ifdef BUMPWELD_WITH_OPENEXR
    {".exr", readEXR, checkEXRHeader, nullptr},
#endif
#ifdef BUMPWELD_WITH_TIFF
    {".tif", readTIFF, checkTIFFHeader, nullptr},    {".tiff", readTIFF, checkTIFFHeader, nullptr},
#endif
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

namespace {

LoadResult resultOfRead(FileRead read)
{
    switch (read) {
    case FileRead::READ: return LoadResult();
    case FileRead::CANNOT_OPEN: return LoadResult::notFound();
    case FileRead::TOO_LARGE: return LoadResult::tooLarge("the file is too large to read");
    case FileRead::OUT_OF_MEMORY: return LoadResult::outOfMemory();
    }
    return LoadResult::outOfMemory();
}

LoadResult whyNotRegular(const char* fileName)
{
    if (isRegularFile(fileName)) return LoadResult();
    return existsThroughLinks(fileName) ? LoadResult::notRegularFile() : LoadResult::notFound();
}

}  // namespace

LoadResult readRegularFileBytes(const char* fileName, FileByteBuffer& bytes)
{
    bytes.clear();
    if (const LoadResult regular = whyNotRegular(fileName); !regular) return regular;
    return resultOfRead(readFileBytes(fileName, bytes));
}

LoadResult readImageFileBytes(const char* fileName, const PixelLimit& limit, FileByteBuffer& bytes,
                              const std::optional<RawLayout>& raw)
{
    bytes.clear();
    const FileKind* kind = findKind(fileName);
    if (!kind || !kind->read) return LoadResult::unknownExtension();
    if (const LoadResult regular = whyNotRegular(fileName); !regular) return regular;
    FileInTwoReads file;
    if (const FileRead opened = file.open(fileName, FILE_HEAD_BYTES); opened != FileRead::READ)
        return resultOfRead(opened);
    // A file the head holds whole is judged by its decode alone.
    const FileHead head{file.head(), file.headSize(), file.size(), raw};
    if (!head.isWhole())
        if (const LoadResult judged = kind->checkHeader(head, limit); !judged) return judged;
    return resultOfRead(file.readWhole(bytes));
}

LoadResult checkImageFileHead(const char* fileName, const FileHead& head, const PixelLimit& limit)
{
    const FileKind* kind = findKind(fileName);
    return kind ? kind->checkHeader(head, limit) : LoadResult::unknownExtension();
}

LoadResult loadImageFile(Image& image, const char* fileName, const DecodeOptions& options, DecodedRows* rows)
{
    image.clear();
    FileByteBuffer bytes;
    if (const LoadResult read = readImageFileBytes(fileName, options.limit, bytes, options.raw); !read) return read;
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
        sink.layRaw(options.raw);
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

LoadResult readPictureSides(const char* fileName, PictureSides& sides, const std::optional<RawLayout>& raw)
{
    const FileKind* kind = findKind(fileName);
    if (!kind || !kind->read) return LoadResult::unknownExtension();
    if (const LoadResult regular = whyNotRegular(fileName); !regular) return regular;

    // What the libraries say of a file read only for its sides is no one's business.
    const LibraryMessagesTo quiet(nullptr);
    const auto sidesIn = [&](const uint8_t* data, size_t size) {
        Image unused;
        SidesOnlySink sink(unused);
        const LoadResult decoded = kind->read(data, size, sink);
        if (sink.found()) sides = sink.sides();
        return sink.found() ? LoadResult() : decoded ? LoadResult::damaged("the file gives no sides") : decoded;
    };
    // The head holds the sides of almost every file; the rest is read only
    // for a header that lies further in.
    FileInTwoReads file;
    if (const FileRead opened = file.open(fileName, FILE_HEAD_BYTES); opened != FileRead::READ)
        return resultOfRead(opened);
    if (kind->sidesFromSize) return kind->sidesFromSize(file.size(), raw, sides);
    const LoadResult inHead = sidesIn(file.head(), file.headSize());
    if (inHead || FileHead{file.head(), file.headSize(), file.size()}.isWhole()) return inHead;
    FileByteBuffer bytes;
    if (const LoadResult read = resultOfRead(file.readWhole(bytes)); !read) return read;
    return sidesIn(bytes.data(), bytes.size());
}
