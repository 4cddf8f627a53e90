// Loading and saving by file name: the extension picks the reader or writer.
#include "image/Image.h"

#include <cstring>
#include <vector>

#include "image/AsciiText.h"
#include "image/FileBytes.h"
#include "system/FileSystem.h"
#include "image/formats/BMP.h"
#include "image/formats/DDS.h"
#include "image/formats/JPEG.h"
#include "image/formats/PCX.h"
#include "image/formats/PNG.h"
#include "image/formats/TGA.h"

namespace {

using Decoder = LoadResult (*)(const uint8_t*, size_t, const DecodeOptions&, Image&);
using RowDecoder = LoadResult (*)(const uint8_t*, size_t, const DecodeOptions&, Image&, DecodedRows*);

struct FileKind {
    const char* extension;
    Decoder decode;
    Decoder decodeKeepingWideGrey;  // where it differs from decode
    RowDecoder decodeGreyHeights;   // where it differs from decodeKeepingWideGrey
    bool (Image::*save)(const char*, ChannelOrder) const;  // null for JPEG, which takes a quality
};

// Compared in this order, ignoring ASCII case. DDS files keep 16-bit grey anyway.
const FileKind FILE_KINDS[] = {
    {".dds", decodeDDS, nullptr, decodeDDSAsGreyHeights, &Image::saveDDS},
    {".jpg", decodeJPEG, nullptr, nullptr, nullptr},
    {".jpeg", decodeJPEG, nullptr, nullptr, nullptr},
    {".png", decodePNG, decodePNGKeepingWideGrey, decodePNGAsGreyHeights, &Image::savePNG},
    {".tga", decodeTGA, nullptr, decodeTGAAsGreyHeights, &Image::saveTGA},
    {".bmp", decodeBMP, nullptr, decodeBMPAsGreyHeights, &Image::saveBMP},
    {".pcx", decodePCX, nullptr, nullptr, &Image::savePCX},
};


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

LoadResult loadImageFile(Image& image, const char* fileName, const DecodeOptions& options, DecodedRows* rows)
{
    image.clear();
    const FileKind* kind = findKind(fileName);
    if (!kind) return LoadResult::unknownExtension();
    // Only regular files: a directory, FIFO or device has no size to check
    // a header against, and reading one may block or never end.
    if (!isRegularFile(fileName))
        return existsThroughLinks(fileName) ? LoadResult::notRegularFile() : LoadResult::notFound();
    FileByteBuffer bytes;
    switch (readFileBytes(fileName, bytes)) {
    case FileRead::READ: break;
    case FileRead::CANNOT_OPEN: return LoadResult::notFound();
    case FileRead::TOO_LARGE: return LoadResult::tooLarge("the file is too large to read");
    case FileRead::OUT_OF_MEMORY: return LoadResult::outOfMemory();
    }

    Decoder decode = kind->decode;
    if (options.grey != EIGHT_BIT_GREY && kind->decodeKeepingWideGrey) decode = kind->decodeKeepingWideGrey;
    const LoadResult decoded = options.grey == GREY_HEIGHTS && kind->decodeGreyHeights
                                   ? kind->decodeGreyHeights(bytes.data(), bytes.size(), options, image, rows)
                                   : decode(bytes.data(), bytes.size(), options, image);
    if (!decoded) {
        image.clear();
        return decoded;
    }
    if (levelsToRead(options.mips) == LEVEL_ZERO_ONLY) {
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
    if (!kind) return false;
    if (!kind->save) return saveJPEG(fileName, order, quality);
    return (this->*kind->save)(fileName, order);
}
